// SPDX-License-Identifier: BSD-2-Clause
// Lifting steps of the inverse wavelet transform (ISO/IEC 15444-1 Annex F) in
// the four line formats, and the row pair the transform works on.
//
// A step updates each target sample x from its two source neighbours a and b:
// x := x - c (a + b), the inverse of the forward x := x + c (a + b).
#pragma once

#include <cstdint>

#include "codec/common/arithmetic.h"
#include "codec/common/line_format.h"
#include "codec/common/line_pool.h"

namespace txw2 {

// One row of a resolution level held as its two halves: the samples at even
// (low-pass) and at odd (high-pass) interleaved columns.
struct RowPair {
  LineRecord low;
  LineRecord high;
  int32_t row = 0;    // interleaved row index held
  bool empty = true;  // holds no row (above the top or below the bottom edge)
};

// Per-step parameters of one lifting step of a level, with the row that the
// vertical pipeline keeps for it.
struct LiftingStep {
  RowPair stored;            // the last source row this step has seen
  int32_t targetParity = 0;  // (k + 1) mod 2: step 0 updates the odd samples
  float coefficient = 0.0f;  // c_k
  int32_t multiplier = 0;    // integer steps: floor(2^shift c_k + 0.5); else 0
  int32_t shift = 0;         // integer steps: 1 for step 0, 2 for step 1; else 0
  int32_t q16 = 0;           // fixed point: floor(c_k 65536 + 0.5)
  // Parameters of the saturating 16-bit arithmetic (vectorised form).
  int32_t whole = 0;       // w: c_k = w + r with r in [-0.5, 0.5)
  float remainder = 0.0f;  // r, doubled j times when the step is small
  int32_t doublings = 0;   // j
  int16_t vectorR = 0;     // R = floor(r 65536 + 0.5)
  int16_t vectorC = 0;     // C = floor(0.5 / r + 0.5)
  bool small = false;      // w = 0 and -0.2501 < r < 0.2501
};

// Fills the parameters of step k with coefficient c. integerShift > 0 makes it
// an integer step of the reversible 5/3 kernel (shift 1 for step 0, 2 for step 1).
LiftingStep MakeLiftingStep(int32_t k, float coefficient, int32_t integerShift);

// The per-sample forms. x, a and b run over `count` samples; x never aliases
// a or b, while a and b may overlap each other.

// 32-bit float, irreversible: x := x - (a + b) c.
void LiftFloat(float* x, const float* a, const float* b, int32_t count, float c);
// 32-bit integer, reversible: the three integer forms of the step's multiplier;
// intermediates are 64-bit and the result wraps to 32 bits.
void LiftInt32(int32_t* x, const int32_t* a, const int32_t* b, int32_t count, int32_t multiplier, int32_t shift);
// LiftInt32 with vector instructions where the processor has them (exact: the
// same samples at every SIMD level).
void LiftInt32Span(int32_t* x, const int32_t* a, const int32_t* b, int32_t count, int32_t multiplier, int32_t shift);
// 16-bit integer, reversible: the integer forms in 32-bit arithmetic, the result
// truncated to 16 bits.
void LiftInt16(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier, int32_t shift);
// LiftInt16 with vector instructions where the processor has them (exact
// integer arithmetic: the same samples at every SIMD level).
void LiftInt16Span(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier, int32_t shift);
// 16-bit fixed point, irreversible, scalar:
// x := x - low16(((a + b) Q + 32768) >> 16) in wrapping 32-bit arithmetic.
void LiftFixed16(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t q16);

// 16-bit fixed point, irreversible, the saturating arithmetic of the
// vectorised form. LiftSaturating16Model is its plain per-sample model;
// LiftSaturating16 runs the vector instructions where the processor has them
// and gives the same result for every sample.
void LiftSaturating16Model(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, const LiftingStep& step);
void LiftSaturating16(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, const LiftingStep& step);

// One step over raw sample pointers in the given format, choosing the
// saturating form for 16-bit fixed point when the arithmetic saturates.
void LiftSpan(const LiftingStep& step, LineFormat format, Arithmetic arithmetic, void* x, const void* a, const void* b,
              int32_t count);

// Writes out[2i] = first[i] << shift and out[2i + 1] = second[i] << shift for
// i < pairs, keeping the low 16 bits. Interleave16 is the vector form.
void Interleave16Model(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs, int32_t shift);
void Interleave16(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs, int32_t shift);

}  // namespace txw2
