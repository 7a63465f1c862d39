// SPDX-License-Identifier: BSD-2-Clause
// A frame cut at every byte offset: decoding never crashes, never reads past
// the cut (each prefix lies in an exactly sized buffer, so ASan sees any
// over-read) and ends with a code of the result table.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "codec/frontend/api/decode_frame.h"
#include "tests/codestream/siz_store.h"
#include "tests/tools/frame_maker.h"

namespace txw2::test {
namespace {

void DecodeEveryPrefix(const MadeFrame& made, int32_t width, int32_t height, int32_t bitsPerPixel) {
  FrameDescriptor d = Descriptor(width, height, bitsPerPixel);
  std::vector<uint8_t> output(static_cast<size_t>(d.stride) * static_cast<size_t>(height));
  const std::set<int32_t> table = {DEC_OK, DEC_ERR_SAMPLING, DEC_ERR_DATA, DEC_ERR_PARAM, DEC_ERR_MARKER};
  for (size_t n = 0; n <= made.frame.size(); ++n) {
    auto prefix = std::make_unique<uint8_t[]>(n);
    std::copy(made.frame.begin(), made.frame.begin() + static_cast<std::ptrdiff_t>(n), prefix.get());
    d.inputLength = static_cast<uint32_t>(n);
    int32_t result = DecodeFrame(prefix.get(), output.data(), &d);
    EXPECT_TRUE(table.count(result)) << n << " bytes: " << result;
  }
}

TEST(TruncatedFrames, EveryPrefixEndsWithATableCode) {
  if (OpjCompress().empty()) TXW2_MISSING_INPUT("opj_compress not installed");
  MadeFrame rgb = MakeFrame("truncate_rgb", 13, 11, 3, "-n 2 -SOP -EPH -b 4,4 -r 8,2");
  ASSERT_TRUE(rgb.ok()) << rgb.error;
  DecodeEveryPrefix(rgb, 13, 11, 24);
  MadeFrame grey = MakeFrame("truncate_grey", 12, 9, 1, "-n 2 -I -M 1 -TP R");
  ASSERT_TRUE(grey.ok()) << grey.error;
  DecodeEveryPrefix(grey, 12, 9, 8);
}

}  // namespace
}  // namespace txw2::test
