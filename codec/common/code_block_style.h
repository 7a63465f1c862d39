// SPDX-License-Identifier: BSD-2-Clause
// The code-block style bits (COD/COC code-block style byte) and the codeword
// segment rule they imply, shared by the packet header step, which reads one
// length per segment, and block decoding, which starts a decoder per segment.
#pragma once

#include <cstdint>

namespace txw2 {

enum : uint32_t {
  kStyleBypass = 0x01,
  kStyleReset = 0x02,
  kStyleTermAll = 0x04,
  kStyleVCausal = 0x08,
  kStylePTerm = 0x10,
  kStyleSegMark = 0x20,
};

// No termination: one segment runs to the block's last pass.
inline constexpr int32_t kSegmentRunsToLastPass = INT32_MAX;

// Passes are counted from 0, the first cleanup pass; then significance,
// refinement and cleanup repeat. The segment that starts at pass `first` ends
// before the returned pass: with TERMALL after every pass; with BYPASS the
// first ten passes form one MQ segment, then each significance + refinement
// pair a raw segment and each cleanup pass an MQ segment; otherwise it runs to
// the last pass.
constexpr int32_t SegmentEnd(uint32_t style, int32_t first) {
  if ((style & kStyleTermAll) != 0) return first + 1;
  if ((style & kStyleBypass) != 0) {
    if (first < 10) return 10;
    return (first - 10) % 3 == 0 ? first + 2 : first + 1;
  }
  return kSegmentRunsToLastPass;
}

// True when the segment that starts at pass `first` is raw (not MQ coded):
// with BYPASS, from pass 10 on, the significance and refinement passes.
constexpr bool SegmentIsRaw(uint32_t style, int32_t first) {
  return (style & kStyleBypass) != 0 && first >= 10 && (first - 10) % 3 != 2;
}

}  // namespace txw2
