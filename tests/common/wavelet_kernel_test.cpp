// SPDX-License-Identifier: BSD-2-Clause
#include "codec/common/wavelet_kernel.h"

#include <gtest/gtest.h>

#include <bit>

namespace txw2 {
namespace {

TEST(WaveletKernel, ReversibleFiveThree) {
  const WaveletKernel k = MakeKernel(Wavelet::k53, true);
  EXPECT_EQ(k.stepCount, 2);
  // The integer shifts restate the magnitudes of these coefficients: 0.5 is a shift by 1 and 0.25
  // a shift by 2.
  EXPECT_EQ(k.coefficients[0], -0.5f);
  EXPECT_EQ(k.coefficients[1], 0.25f);
  EXPECT_EQ(k.integerShifts[0], 1);
  EXPECT_EQ(k.integerShifts[1], 2);
  EXPECT_EQ(k.nl, 1.0f);
  EXPECT_EQ(k.nh, 1.0f);
  EXPECT_EQ(k.eLow, 1);
  EXPECT_EQ(k.eHigh, 2);
  const SynthesisTaps taps = SynthesisFilters(k);
  // The counts follow the extents on both sides of the centre tap: 2 * eLow + 1 = 3 and 2 * eHigh
  // + 1 = 5.
  ASSERT_EQ(taps.lowCount, 3);
  ASSERT_EQ(taps.highCount, 5);
  const float g0[] = {0.5f, 1.0f, 0.5f};
  const float g1[] = {-0.125f, -0.25f, 0.75f, -0.25f, -0.125f};
  // Exact comparison works here because these taps are sums of powers of two, which a float holds
  // without rounding.
  for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(taps.low[j], g0[j]) << j;
  for (int32_t j = 0; j < 5; ++j) EXPECT_EQ(taps.high[j], g1[j]) << j;
}

TEST(WaveletKernel, IrreversibleFiveThreeIsNormalisedWithoutIntegerSteps) {
  const WaveletKernel k = MakeKernel(Wavelet::k53, false);
  EXPECT_EQ(k.integerShifts[0], 0);
  EXPECT_EQ(k.integerShifts[1], 0);
  EXPECT_EQ(k.nh, 0.5f);  // 1 / (0.5 + 1 + 0.5)
  EXPECT_EQ(k.nl, 1.0f);  // 0.75 + 0.25 + 0.25 - 0.125 - 0.125
}

TEST(WaveletKernel, NineSeven) {
  const WaveletKernel k = MakeKernel(Wavelet::k97, false);
  EXPECT_EQ(k.stepCount, 4);
  const uint32_t bits[] = {0xBFCB0673u, 0xBD5901AEu, 0x3F620676u, 0x3EE31355u};
  // Comparing bit patterns pins each coefficient to one exact float, where a decimal comparison
  // would let neighbouring values pass.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(k.coefficients[i]), bits[i]) << i;
  // The OR is zero only if no shift has a bit set, so one check covers all four steps.
  EXPECT_EQ(k.integerShifts[0] | k.integerShifts[1] | k.integerShifts[2] | k.integerShifts[3], 0);
  EXPECT_EQ(k.eLow, 3);
  EXPECT_EQ(k.eHigh, 4);
  EXPECT_FLOAT_EQ(k.nl, 0.8128930f);
  EXPECT_FLOAT_EQ(k.nh, 0.6150872f);
  // This is twice nl, so nl * nh is about 0.5, the same product as the irreversible 5/3 kernel
  // gives with 1 * 0.5.
  EXPECT_FLOAT_EQ(1.0f / k.nh, 1.6257859f);
  const SynthesisTaps taps = SynthesisFilters(k);
  EXPECT_EQ(taps.lowCount, 7);
  EXPECT_EQ(taps.highCount, 9);
  // Symmetric filters with taps at both ends.
  for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(taps.low[j], taps.low[6 - j]) << j;
  for (int32_t j = 0; j < 4; ++j) EXPECT_EQ(taps.high[j], taps.high[8 - j]) << j;
  // Nonzero end taps show that the counts 7 and 9 are the true lengths, not padded ones.
  EXPECT_NE(taps.low[0], 0.0f);
  EXPECT_NE(taps.high[0], 0.0f);

  // Asking for a reversible 9/7 kernel drops the normalisation but does not bring in integer
  // steps.
  const WaveletKernel reversible = MakeKernel(Wavelet::k97, true);
  EXPECT_EQ(reversible.nl, 1.0f);
  EXPECT_EQ(reversible.nh, 1.0f);
  EXPECT_EQ(reversible.integerShifts[0], 0) << "integer steps belong to the 5/3 kernel only";
}

}  // namespace
}  // namespace txw2
