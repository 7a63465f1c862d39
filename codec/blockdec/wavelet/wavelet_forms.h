// SPDX-License-Identifier: BSD-2-Clause
// The wavelet stage's table of vector forms: the lifting steps of the 16- and
// 32-bit line formats and the 16-bit interleave. InitWaveletForms fills a
// table for a set of processor features (kSimd* bits): the per-sample models
// of lifting.cpp first, then the x86 forms (x86/) the features allow. Every
// form of an entry gives its model's samples, so the table picks
// instructions, never arithmetic.
#pragma once

#include <cstdint>

namespace txw2 {

struct LiftingStep;

struct WaveletForms {
  // The saturating 16-bit arithmetic of the fixed-point kernel (SIMD level 2).
  void (*liftSaturating16)(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, const LiftingStep& step);
  // The integer steps of the 5/3 kernel in 16- and 32-bit lines.
  void (*liftInt16)(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier, int32_t shift);
  void (*liftInt32)(int32_t* x, const int32_t* a, const int32_t* b, int32_t count, int32_t multiplier, int32_t shift);
  // The 16-bit fixed-point arithmetic (SIMD levels 0 and 1).
  void (*liftFixed16)(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t q16);
  void (*interleave16)(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs, int32_t shift);
};

WaveletForms InitWaveletForms(uint32_t features);

// The table of the process's features (ActiveSimdFeatures). Cheap enough to
// call per span.
const WaveletForms& WaveletFormsInUse();

}  // namespace txw2
