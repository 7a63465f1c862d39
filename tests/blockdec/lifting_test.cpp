// SPDX-License-Identifier: BSD-2-Clause
// Lifting step parameters and the per-sample integer, fixed-point and
// saturating forms against hand-worked values (the vector forms are checked
// against these models in wavelet_forms_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "codec/blockdec/wavelet/lifting.h"
#include "codec/common/int_math.h"
#include "codec/common/wavelet_kernel.h"

namespace txw2 {
namespace {

TEST(LiftingStep, NineSevenParameters) {
  const WaveletKernel kernel = MakeKernel(Wavelet::k97, false);
  struct Expected {
    int32_t q16, whole;
    bool small;
    int32_t j, r, c;
  };
  const Expected expected[4] = {
      {-103949, -2, false, 0, 27123, 1},
      {-3472, 0, true, 3, -27777, -1},
      {57862, 1, false, 0, -7674, -4},
      {29066, 0, false, 0, 29066, 1},
  };
  for (int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const LiftingStep step = MakeLiftingStep(k, kernel.coefficients[k], kernel.integerShifts[k]);
    EXPECT_EQ(step.targetParity, (k + 1) % 2);
    EXPECT_EQ(step.q16, expected[k].q16);
    EXPECT_EQ(step.whole, expected[k].whole);
    EXPECT_EQ(step.small, expected[k].small);
    EXPECT_EQ(step.doublings, expected[k].j);
    EXPECT_EQ(step.vectorR, expected[k].r);
    EXPECT_EQ(step.vectorC, expected[k].c);
    EXPECT_EQ(step.multiplier, 0);
    EXPECT_EQ(step.shift, 0);
  }
}

TEST(LiftingStep, FiveThreeIntegerSteps) {
  const WaveletKernel kernel = MakeKernel(Wavelet::k53, true);
  const LiftingStep step0 = MakeLiftingStep(0, kernel.coefficients[0], kernel.integerShifts[0]);
  const LiftingStep step1 = MakeLiftingStep(1, kernel.coefficients[1], kernel.integerShifts[1]);
  EXPECT_EQ(step0.multiplier, -1);
  EXPECT_EQ(step0.shift, 1);
  EXPECT_EQ(step1.multiplier, 1);
  EXPECT_EQ(step1.shift, 2);
}

// The integer forms are the reversible lifting of ISO/IEC 15444-1 F.3.8:
// step 1: x - floor((a + b + 2) / 4); step 0: x + floor((a + b) / 2).
TEST(LiftingForms, IntegerFormsAreAnnexFloors) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> value(-20000, 20000);
  for (int32_t i = 0; i < 2000; ++i) {
    const int32_t x = value(rng), a = value(rng), b = value(rng);
    int32_t x32 = x;
    LiftInt32(&x32, &a, &b, 1, 1, 2);
    EXPECT_EQ(x32, x - FloorDiv(int64_t{a} + b + 2, 4));
    x32 = x;
    LiftInt32(&x32, &a, &b, 1, -1, 1);
    EXPECT_EQ(x32, x + FloorDiv(int64_t{a} + b, 2));
    int16_t x16 = static_cast<int16_t>(x / 2);
    const int16_t a16 = static_cast<int16_t>(a / 2), b16 = static_cast<int16_t>(b / 2);
    LiftInt16(&x16, &a16, &b16, 1, -1, 1);
    EXPECT_EQ(x16, static_cast<int16_t>(x / 2 + FloorDiv(a16 + b16, 2)));
  }
  // Extremes wrap to 32 bits instead of overflowing.
  int32_t x = INT32_MIN;
  const int32_t a = INT32_MAX, b = INT32_MAX;
  LiftInt32(&x, &a, &b, 1, 1, 2);
  EXPECT_EQ(x, static_cast<int32_t>(static_cast<int64_t>(INT32_MIN) - ((int64_t{INT32_MAX} * 2 + 2) >> 2)));
}

TEST(LiftingForms, FixedPointRoundsTheQ16Product) {
  // x - ((a + b) Q + 32768) >> 16 with Q = -103949: 100 + 100 gives -317.
  int16_t x = 0;
  const int16_t a = 100, b = 100;
  LiftFixed16(&x, &a, &b, 1, -103949);
  // 200 * -103949 + 32768 = -20757032, which is about -316.7 in units of 65536; the arithmetic
  // shift floors it to -317, and subtracting that from 0 leaves 317.
  EXPECT_EQ(x, 317);
  // A sum whose product leaves 32 bits wraps as 32-bit hardware does.
  const int16_t big = 32767;
  x = 0;
  LiftFixed16(&x, &big, &big, 1, -103949);
  // Unsigned arithmetic wraps modulo 2^32 by definition, where the same signed product would be
  // undefined behaviour. Here wrapped is 1777773594, its upper half is 27126, and x is expected to
  // be -27126.
  const uint32_t wrapped = static_cast<uint32_t>(65534) * static_cast<uint32_t>(-103949) + 32768u;
  EXPECT_EQ(x, static_cast<int16_t>(-static_cast<int16_t>(static_cast<int32_t>(wrapped) >> 16)));
}

TEST(LiftingVector, SaturatesAtBothEnds) {
  const LiftingStep step0 = MakeLiftingStep(0, MakeKernel(Wavelet::k97, false).coefficients[0], 0);
  // w = -2: sat(sat(sat(x + t) + t) - hm(sat(t + C), R)). At the top end every
  // partial sum pins at 32767 and hm(32767, 27123) = 13561; at the bottom end
  // they pin at -32768 and hm(-32767, 27123) = -13562.
  int16_t x[2] = {32767, -32768};
  const int16_t a[2] = {32767, -32768};
  LiftSaturating16Model(x, a, a, 2, step0);
  EXPECT_EQ(x[0], 32767 - 13561);
  EXPECT_EQ(x[1], -32768 + 13562);
}

}  // namespace
}  // namespace txw2
