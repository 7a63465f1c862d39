// SPDX-License-Identifier: BSD-2-Clause
// How a fuzz input of the scoped decode is laid out: an 8-byte scope header
// (reduction, layer limit, threads, region), then an input of the frame decode
// target as fuzz_input.h lays it out, declared-geometry mode included. The
// fuzz target and the seed maker read and write inputs through this layout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/frontend/api/decode_options.h"
#include "tests/support/fuzz_input.h"

namespace txw2::fuzz {

inline constexpr size_t kScopeBytes = 8;
inline constexpr int32_t kMaxFuzzThreads = 4;

// Byte 0: reduction, modulo 34 (33 lies outside what any frame takes).
// Byte 1: layer limit: 0 every layer, 255 a limit of 0 (refused), else itself.
// Byte 2: threads, 1 + the byte modulo 4; more than one lends the decode a pool.
// Byte 3, modulo 4: no region; a region inside the picture from bytes 4-7
//         (x and y as fractions of the picture's width and height in 256ths,
//         width and height as fractions of what is left in 255ths, at least
//         1); the same region one pixel wider than what is left (reaching
//         outside); or bytes 4-7 as x, y, width and height in pixels.
struct ScopedFuzzFrame {
  FuzzFrame frame;
  DecodeScope scope;
  int32_t threads = 1;
};

inline int32_t Fraction(int64_t whole, uint8_t part, int64_t parts) {
  return static_cast<int32_t>(std::clamp<int64_t>(whole * part / parts, INT32_MIN, INT32_MAX));
}

// False when the input is too short for the headers.
inline bool ParseScopedInput(const uint8_t* data, size_t size, ScopedFuzzFrame* out) {
  if (size < kScopeBytes || !ParseFuzzInput(data + kScopeBytes, size - kScopeBytes, &out->frame)) return false;
  DecodeScope& scope = out->scope;
  scope = DecodeScope{};
  scope.reduction = data[0] % 34;
  scope.layerLimit = data[1] == 0 ? kAllLayers : data[1] == 255 ? 0 : data[1];
  out->threads = 1 + data[2] % kMaxFuzzThreads;
  const FrameDescriptor& d = out->frame.descriptor;
  const int64_t width = d.width, height = d.height;
  switch (data[3] % 4) {
    case 0:
      break;
    case 1:
    case 2: {
      PictureRegion r;
      r.x = Fraction(width, data[4], 256);
      r.y = Fraction(height, data[5], 256);
      r.width = std::max(1, Fraction(width - r.x, data[6], 255));
      r.height = std::max(1, Fraction(height - r.y, data[7], 255));
      if (data[3] % 4 == 2) r.width = Fraction(width - r.x + 1, 1, 1);
      scope.region = r;
      break;
    }
    default:
      scope.region = PictureRegion{data[4], data[5], data[6], data[7]};
  }
  return true;
}

// The scope header before an input of the frame decode target.
inline std::vector<uint8_t> MakeScopedInput(const uint8_t scopeHeader[kScopeBytes],
                                            const std::vector<uint8_t>& frameInput) {
  std::vector<uint8_t> input(scopeHeader, scopeHeader + kScopeBytes);
  input.insert(input.end(), frameInput.begin(), frameInput.end());
  return input;
}

}  // namespace txw2::fuzz
