// SPDX-License-Identifier: BSD-2-Clause
// The stripe-column state word: one 32-bit word per column of a four-row
// stripe holds the significance of the column's four samples and of their
// neighbours, so that a sample's neighbourhood is one shift and one mask.
//
//   bits 0-2      row -1 (the stripe above): left, here, right significant
//   bits 3+3r..   row r (0..3): left, here, right significant
//   bits 15-17    row 4 (the stripe below): left, here, right significant
//   bit 18        sign of row -1 here
//   bit 19+3r     refine: row r was significant at the end of the last cleanup
//   bit 20+3r     visited: row r was coded in this bit-plane's significance pass
//   bit 21+3r     sign of row r if significant, else outside (below the block)
//   bit 31        sign of row 4 here
//
// The state buffer has S + 2 rows of width + 3 words: a guard row above and
// below the S stripe rows; in each row a left guard, the columns, and two
// words that with the next row's first word form the right guard (all four
// rows outside, so never 0: look-ahead runs end there).
#pragma once

#include <cstdint>

namespace txw2 {

constexpr uint32_t SigBit(int32_t r) { return 1u << (4 + 3 * r); }
constexpr uint32_t LeftSigBit(int32_t r) { return 1u << (3 + 3 * r); }
constexpr uint32_t RightSigBit(int32_t r) { return 1u << (5 + 3 * r); }
constexpr uint32_t RefineBit(int32_t r) { return 1u << (19 + 3 * r); }
constexpr uint32_t VisitedBit(int32_t r) { return 1u << (20 + 3 * r); }
constexpr uint32_t SignOrOutsideBit(int32_t r) { return 1u << (21 + 3 * r); }

inline constexpr uint32_t kSigMask = SigBit(0) | SigBit(1) | SigBit(2) | SigBit(3);
inline constexpr uint32_t kRefineMask = kSigMask << 15;
inline constexpr uint32_t kVisitedMask = kRefineMask << 1;
inline constexpr int32_t kAboveSignShift = 18;         // sign of row -1 here
inline constexpr int32_t kBelowSignShift = 31;         // sign of row 4 here
inline constexpr uint32_t kNeighbourhoodMask = 0x1EF;  // 9 bits less the sample itself
inline constexpr uint32_t kGuardWord = 0x49200000;     // rows 0..3 outside

// Outside bits of the last stripe's columns for height % 4 = 1, 2, 3.
inline constexpr uint32_t kPartialStripe[4] = {0, 0x49000000, 0x48000000, 0x40000000};

}  // namespace txw2
