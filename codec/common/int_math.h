// SPDX-License-Identifier: BSD-2-Clause
// Integer helpers of the geometry rules: floor and ceiling division for a
// positive divisor (the dividend may be negative: grid origins and anchors
// lie anywhere), and the floor of a base-2 logarithm.
#pragma once

#include <cstdint>

namespace txw2 {

constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
constexpr int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// floor(log2 value) for value >= 1; 0 for anything smaller.
constexpr int32_t FloorLog2(int64_t value) {
  int32_t log = 0;
  while (value > 1) {
    value >>= 1;
    ++log;
  }
  return log;
}

static_assert(CeilDiv(7, 2) == 4 && CeilDiv(8, 2) == 4 && CeilDiv(1, 4) == 1);
static_assert(CeilDiv(0, 4) == 0 && CeilDiv(-1, 4) == 0 && CeilDiv(-7, 2) == -3 && CeilDiv(-8, 4) == -2);
static_assert(FloorDiv(-1, 4) == -1 && FloorDiv(-8, 4) == -2 && FloorDiv(7, 2) == 3);
static_assert(FloorLog2(1) == 0 && FloorLog2(2) == 1 && FloorLog2(3) == 1 && FloorLog2(164) == 7);

}  // namespace txw2
