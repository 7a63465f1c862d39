// SPDX-License-Identifier: BSD-2-Clause
#include "codec/common/code_block_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace txw2 {
namespace {

// The segments of 20 passes, one letter per pass: M for an MQ segment's pass,
// R for a raw one, upper case where a segment starts.
std::string Segments(uint32_t style) {
  std::string out;
  for (int32_t first = 0; first < 20;) {
    const int32_t end = std::min(SegmentEnd(style, first), 20);
    EXPECT_GT(end, first);
    const char letter = SegmentIsRaw(style, first) ? 'r' : 'm';
    for (int32_t p = first; p < end; ++p) out += p == first ? static_cast<char>(letter - 32) : letter;
    first = end;
  }
  return out;
}

TEST(CodeBlockStyle, CodewordSegmentsOfEachTermination) {
  EXPECT_EQ(Segments(0), "Mmmmmmmmmmmmmmmmmmmm");
  EXPECT_EQ(Segments(kStyleReset | kStyleVCausal | kStylePTerm | kStyleSegMark), "Mmmmmmmmmmmmmmmmmmmm");
  EXPECT_EQ(Segments(kStyleBypass), "MmmmmmmmmmRrMRrMRrMR");
  EXPECT_EQ(Segments(kStyleTermAll), "MMMMMMMMMMMMMMMMMMMM");
  EXPECT_EQ(Segments(kStyleTermAll | kStyleBypass), "MMMMMMMMMMRRMRRMRRMR");
}

}  // namespace
}  // namespace txw2
