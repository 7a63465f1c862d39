// SPDX-License-Identifier: BSD-2-Clause
#include "bench/harness/digest.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "codec/frontend/api/decode_frame.h"
#include "tools/mux/frame_mux.h"

namespace txw2::bench {
namespace {

// Decodes each codestream at three SIMD levels and prints a hash of every output, so that builds
// or levels can be compared by their text. A file passes through the muxer once, and the resulting
// frame and descriptor are reused for all levels with only the level changed.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

int32_t StrideOf(const FrameDescriptor& d) {
  const int64_t bits = d.bitsPerPixel == 24 ? 24 : d.bitsPerPixel <= 8 ? 8 : d.bitsPerPixel == 12 ? 12 : 16;
  return static_cast<int32_t>(((d.width * bits + 31) >> 3) & ~int64_t{3});
}

}  // namespace

int PrintDigests(const std::vector<std::string>& codestreams) {
  int status = 0;
  for (const std::string& path : codestreams) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    mux::MuxOutput muxed;
    std::string error;
    if (bytes.empty()) {
      std::printf("%s unreadable\n", path.c_str());
      status = 1;
      continue;
    }
    if (!mux::MuxCodestream(bytes.data(), bytes.size(), 0, &muxed, &error)) {
      // A refused stream is reported but leaves the status alone; only an unreadable file turns it
      // to 1.
      std::printf("%s refused by txw2mux\n", path.c_str());
      continue;
    }
    FrameDescriptor d = muxed.descriptor;
    d.stride = StrideOf(d);
    d.inputLength = static_cast<uint32_t>(muxed.frame.size());
    for (int32_t level = 0; level <= 2; ++level) {
      d.simdLevel = level;
      // A fresh buffer with a fixed fill makes bytes the decoder leaves unwritten hash the same on
      // every run. The hash is printed whatever the result code is.
      std::vector<uint8_t> output(static_cast<size_t>(d.stride) * static_cast<size_t>(d.height), 0xA5);
      const int32_t result = DecodeFrame(muxed.frame.data(), output.data(), &d);
      std::printf("%s simd %d result %d digest %016llx\n", path.c_str(), level, result,
                  static_cast<unsigned long long>(Fnv1a(output)));
    }
  }
  return status;
}

}  // namespace txw2::bench
