// SPDX-License-Identifier: BSD-2-Clause
// Quantisation steps of the irreversible path: the (epsilon, mu) form of a
// step (ISO/IEC 15444-1 E.1.1.1) and the steps of every subband derived from
// one base step by the norms of the synthesis basis functions.
#pragma once

#include <cstdint>

#include "codec/common/wavelet_kernel.h"

namespace txw2 {

struct ParamGroup;

struct StepExponents {
  int32_t epsilon = 0;
  int32_t mu = 0;
};

// The exponent and mantissa that represent `step`, clamped to epsilon 0..31.
StepExponents ConvertStep(float step);
// (1 + mu / 2^11) / 2^epsilon in single precision.
float StepValue(StepExponents exponents);

// Energy (sum of squared taps) of the one-dimensional synthesis basis vector
// at level `level` of the kernel (ParamKey::SPcod_Wavelet: 1 = 5/3, else 9/7), low-
// or high-pass, computed in single precision.
float SubbandEnergy(Wavelet wavelet, int32_t level, bool highPass);

// Writes ParamKey::Sqcd_S rows of `group` from base step `delta`: the LL row, and when
// not llOnly the HL, LH and HH rows of levels L down to 1.
void DeriveSteps(ParamGroup* group, float delta, bool llOnly, int32_t levels, Wavelet wavelet);

}  // namespace txw2
