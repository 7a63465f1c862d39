// SPDX-License-Identifier: BSD-2-Clause
// The codec core as built for Windows (this program links the same library
// the module does): the lossless fixture frame decodes to its picture at every
// SIMD level the processor offers.
#include <vector>

#include "codec/common/result_codes.h"
#include "codec/frontend/api/decode_frame.h"
#include "tests/windows/host_checks.h"
#include "tests/windows/lossless_frame.h"

namespace txw2::wintest {

bool MatchesLosslessPicture(const BYTE* output, DWORD stride) {
  for (int y = 0; y < kLosslessHeight; ++y) {
    for (int x = 0; x < kLosslessWidth; ++x) {
      uint8_t expected[3];
      LosslessPixel(x, y, expected);
      const BYTE* pixel = output + y * stride + x * 3;
      if (pixel[0] != expected[0] || pixel[1] != expected[1] || pixel[2] != expected[2]) return false;
    }
  }
  return true;
}

void CheckCodec() {
  BeginSection("codec core");
  constexpr DWORD kStride = 52;
  for (int32_t simdLevel = 0; simdLevel <= 2; ++simdLevel) {
    FrameDescriptor descriptor{};
    descriptor.size = sizeof descriptor;
    descriptor.inputLength = sizeof kLosslessFrame;
    descriptor.stride = kStride;
    descriptor.bitsPerPixel = 24;
    descriptor.samplingCode = 111111;
    descriptor.width = kLosslessWidth;
    descriptor.height = kLosslessHeight;
    descriptor.simdLevel = simdLevel;
    std::vector<BYTE> output(kStride * kLosslessHeight, 0xA5);
    TXW2_CHECK(DecodeFrame(kLosslessFrame, output.data(), &descriptor) == DEC_OK);
    if (!TXW2_CHECK(MatchesLosslessPicture(output.data(), kStride))) Note("   at SIMD level %d\n", simdLevel);
  }
}

}  // namespace txw2::wintest
