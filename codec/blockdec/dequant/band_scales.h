// SPDX-License-Identifier: BSD-2-Clause
// Band scale factors of one resolution level: they take the place of the
// wavelet's normalisation and, for irreversible levels, keep 16-bit
// fixed-point samples in range through a per-level output shift.
#pragma once

#include <cstdint>

namespace txw2 {

// What the scale rule needs of a kernel.
struct ScaleKernel {
  int32_t stepCount = 0;
  const float* coefficients = nullptr;
  float nl = 1.0f;
  float nh = 1.0f;
};

struct LevelScales {
  float scales[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // LL side, HL, LH, HH
  int32_t outputShift = 0;
  double estimate = 0.0;  // gain estimate E before halving
};

// Whether a lifting coefficient needs no whole units to lie in [-0.5, 0.5)
// and lies strictly between -0.2501 and 0.2501.
bool SmallStep(float coefficient);

// Scales of the four subbands and output shift of a level at decomposition
// level `level` (1 at the full resolution) with parent scale `parent`. A level
// of one row has no vertical transform, one of one column no horizontal one.
// Reversible levels take the parent scale everywhere and shift 0.
LevelScales BandScales(const ScaleKernel& kernel, bool reversible, int32_t level, float parent, int32_t rowCount,
                       int32_t columnCount);

}  // namespace txw2
