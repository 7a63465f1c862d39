// SPDX-License-Identifier: BSD-2-Clause
// Band scales, gain estimate and output shift of a level.
#include <gtest/gtest.h>

#include "codec/blockdec/dequant/band_scales.h"
#include "codec/common/wavelet_kernel.h"

namespace txw2 {
namespace {

ScaleKernel ScaleKernelOf(const WaveletKernel& k) { return ScaleKernel{k.stepCount, k.coefficients, k.nl, k.nh}; }

TEST(BandScales, NineSevenFullResolution) {
  const WaveletKernel kernel = MakeKernel(Wavelet::k97, false);
  EXPECT_FLOAT_EQ(kernel.nl, 0.8128930f);
  EXPECT_FLOAT_EQ(kernel.nh, 0.6150872f);
  const LevelScales s = BandScales(ScaleKernelOf(kernel), false, 1, 1.0f, 64, 64);
  EXPECT_NEAR(s.estimate, 8.9, 0.05);
  EXPECT_EQ(s.outputShift, 1);
  EXPECT_NEAR(s.scales[0], 0.7567, 1e-4);
  EXPECT_NEAR(s.scales[1], 1.0, 1e-4);
  EXPECT_NEAR(s.scales[2], 1.0, 1e-4);
  EXPECT_NEAR(s.scales[3], 1.3216, 1e-4);
}

TEST(BandScales, SmallFlagsOfNineSeven) {
  const WaveletKernel kernel = MakeKernel(Wavelet::k97, false);
  const bool expected[4] = {false, true, false, false};
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(SmallStep(kernel.coefficients[k]), expected[k]) << k;
}

TEST(BandScales, ReversibleKeepsTheParentScale) {
  const WaveletKernel kernel = MakeKernel(Wavelet::k53, true);
  for (int32_t level : {1, 2, 5}) {
    const LevelScales s = BandScales(ScaleKernelOf(kernel), true, level, 0.5f, 9, 1);
    EXPECT_EQ(s.outputShift, 0);
    for (float v : s.scales) EXPECT_EQ(v, 0.5f);
  }
}

// The table rows: both directions, one row (horizontal only), one column
// (vertical only) and a single sample; before halving by the output shift.
TEST(BandScales, DirectionRows) {
  const WaveletKernel kernel = MakeKernel(Wavelet::k97, false);
  const float nl = kernel.nl, nh = kernel.nh;
  struct Row {
    int32_t rows, columns;
    float expected[4];
  } const rows[] = {
      {1, 8, {1 / nl, 1 / nh, 1 / nl, 1 / nh}},
      {8, 1, {1 / nl, 1 / nl, 1 / nh, 1 / nh}},
      {1, 1, {1, 1, 1, 1}},
      {8, 8, {1 / (nl * nl), 1 / (nl * nh), 1 / (nh * nl), 1 / (nh * nh)}},
  };
  for (const Row& row : rows) {
    const LevelScales s = BandScales(ScaleKernelOf(kernel), false, 2, 1.0f, row.rows, row.columns);
    const float undo = static_cast<float>(1 << s.outputShift);
    for (int32_t b = 0; b < 4; ++b)
      EXPECT_NEAR(s.scales[b] * undo, row.expected[b], 1e-5) << row.rows << "x" << row.columns;
  }
  // A single sample has no transform: no gain and no shift.
  EXPECT_EQ(BandScales(ScaleKernelOf(kernel), false, 1, 1.0f, 1, 1).outputShift, 0);
}

}  // namespace
}  // namespace txw2
