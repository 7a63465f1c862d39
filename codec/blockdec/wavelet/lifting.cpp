// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/wavelet/lifting.h"

#include <cmath>

#include "codec/blockdec/wavelet/wavelet_forms.h"

namespace txw2 {
namespace {

// Computes the constants of a lifting step and applies the step to spans of samples.
// MakeLiftingStep fills either the integer or the fractional parameters, and LiftSpan picks a
// kernel by line format and passes it the parameters it reads. Float lines run the loop here,
// while the other formats go through the table from WaveletFormsInUse. The scalar loops also
// finish the tails of the SSE2 forms, so their rounding, wrapping and clipping must stay identical
// to the vector code.
int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Splits c into whole units and a remainder in [-0.5, 0.5); a small step
// (no whole units, |r| < 0.2501) doubles its remainder until |r| >= 0.25 and
// divides by 2^j again after the product.
void FillSaturatingParameters(LiftingStep& step, float c) {
  float r = c;
  int32_t w = 0;
  // For c = -1.586134 the second loop runs twice and leaves w = -2, r = 0.413866; c = 0.882911
  // gives w = 1, r = -0.117089.
  while (r >= 0.5f) {
    r -= 1.0f;
    ++w;
  }
  while (r < -0.5f) {
    r += 1.0f;
    --w;
  }
  step.whole = w;
  step.small = w == 0 && r > -0.2501f && r < 0.2501f;
  int32_t j = 0;
  if (step.small) {
    // Doubling keeps more significant bits of a small factor in R: c = -0.052980 becomes r =
    // -0.423841 with j = 3 and R = -27777. Without the test for zero the loop would never end.
    while (r != 0.0f && std::fabs(r) < 0.25f) {
      r *= 2.0f;
      ++j;
    }
  }
  step.remainder = r;
  step.doublings = j;
  step.vectorR = Low16(static_cast<int32_t>(std::floor(r * 65536.0f + 0.5f)));
  // C times R is roughly 32768, half a unit of the high product, so adding C before the multiply
  // rounds the result.
  step.vectorC = r == 0.0f ? 0 : Low16(static_cast<int32_t>(std::floor(0.5f / r + 0.5f)));
}

}  // namespace

LiftingStep MakeLiftingStep(int32_t k, float coefficient, int32_t integerShift) {
  LiftingStep step;
  step.targetParity = (k + 1) % 2;
  step.coefficient = coefficient;
  if (integerShift > 0) {
    step.shift = integerShift;
    // -0.5 with shift 1 gives -1, and 0.25 with shift 2 gives 1.
    step.multiplier = static_cast<int32_t>(std::floor(std::ldexp(coefficient, integerShift) + 0.5f));
    return step;
  }
  step.q16 = static_cast<int32_t>(std::floor(coefficient * 65536.0f + 0.5f));
  FillSaturatingParameters(step, coefficient);
  return step;
}

void LiftFloat(float* x, const float* a, const float* b, int32_t count, float c) {
  for (int32_t i = 0; i < count; ++i) x[i] -= (a[i] + b[i]) * c;
}

void LiftInt32(int32_t* x, const int32_t* a, const int32_t* b, int32_t count, int32_t multiplier, int32_t shift) {
  const int64_t half = shift > 0 ? int64_t{1} << (shift - 1) : 0;
  if (multiplier == 1) {
    for (int32_t i = 0; i < count; ++i) x[i] = static_cast<int32_t>(x[i] - ((int64_t{a[i]} + b[i] + half) >> shift));
  } else if (multiplier == -1) {
    // The rounding term is not negated: a + b = 7 with shift 1 gives (1 - 7) >> 1 = -3, whereas
    // negating the rounded sum would give -4.
    for (int32_t i = 0; i < count; ++i) x[i] = static_cast<int32_t>(x[i] - ((half - a[i] - b[i]) >> shift));
  } else {
    for (int32_t i = 0; i < count; ++i)
      x[i] = static_cast<int32_t>(x[i] - (((int64_t{a[i]} + b[i]) * multiplier + half) >> shift));
  }
}

void LiftInt16(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier, int32_t shift) {
  const int32_t half = shift > 0 ? 1 << (shift - 1) : 0;
  if (multiplier == 1) {
    for (int32_t i = 0; i < count; ++i) x[i] = Low16(x[i] - ((a[i] + b[i] + half) >> shift));
  } else if (multiplier == -1) {
    for (int32_t i = 0; i < count; ++i) x[i] = Low16(x[i] - ((half - a[i] - b[i]) >> shift));
  } else {
    for (int32_t i = 0; i < count; ++i) x[i] = Low16(x[i] - (((a[i] + b[i]) * multiplier + half) >> shift));
  }
}

void LiftFixed16(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t q16) {
  // The product may leave 32 bits for large sums: it wraps as 32-bit hardware does.
  const uint32_t q = static_cast<uint32_t>(q16);
  // With Q = -3472 and a + b = 150, (-520800 + 32768) >> 16 = -8, so x grows by 8.
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t sum = static_cast<uint32_t>(a[i] + b[i]);
    const int32_t product = static_cast<int32_t>(sum * q + 32768u);
    x[i] = Low16(x[i] - Low16(product >> 16));
  }
}

namespace {

int16_t Sat(int32_t value) { return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value)); }

// Signed high half of the 16 x 16 product.
int16_t HighProduct(int16_t x, int16_t r) { return static_cast<int16_t>((x * r) >> 16); }

}  // namespace

void LiftSaturating16Model(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, const LiftingStep& step) {
  const int16_t r = step.vectorR;
  const int16_t c = step.vectorC;
  for (int32_t i = 0; i < count; ++i) {
    const int16_t t = Sat(a[i] + b[i]);
    int16_t v = x[i];
    if (step.small) {
      const int32_t j = step.doublings;
      const int16_t q = static_cast<int16_t>(j == 0 ? 0 : (1 << j) >> 1);
      // Separate products keep a + b from clipping. The second one takes -b, so subtracting it
      // adds b's share. With R = -27777, C = -1, j = 3, a = 100 and b = 50, d = -42 - 21 = -63 and
      // (-63 + 4) >> 3 = -8.
      const int16_t d = Sat(HighProduct(Sat(c + a[i]), r) - HighProduct(Sat(c - b[i]), r));
      v = Sat(v - (Sat(d + q) >> j));
    } else {
      const int16_t p = HighProduct(Sat(t + c), r);
      if (step.whole == -2) {
        // Adding t twice differs from adding a clipped 2t: v = -30000 and t = 20000 reach 10000
        // here, but 2767 the other way. The vector forms clip in this same order.
        v = Sat(Sat(Sat(v + t) + t) - p);
      } else if (step.whole == 1) {
        v = Sat(Sat(v - t) - p);
      } else {
        v = Sat(v - p);
      }
    }
    x[i] = v;
  }
}

void LiftSpan(const LiftingStep& step, LineFormat format, Arithmetic arithmetic, void* x, const void* a, const void* b,
              int32_t count) {
  switch (format) {
    case LineFormat::kFloat:
      LiftFloat(static_cast<float*>(x), static_cast<const float*>(a), static_cast<const float*>(b), count,
                step.coefficient);
      break;
    case LineFormat::kInt32:
      LiftInt32Span(static_cast<int32_t*>(x), static_cast<const int32_t*>(a), static_cast<const int32_t*>(b), count,
                    step.multiplier, step.shift);
      break;
    case LineFormat::kInt16:
      LiftInt16Span(static_cast<int16_t*>(x), static_cast<const int16_t*>(a), static_cast<const int16_t*>(b), count,
                    step.multiplier, step.shift);
      break;
    case LineFormat::kFixed16:
      // The two forms can differ in rounding and on overflow, so the requested arithmetic decides
      // between them, not the processor.
      if (SaturatesLifting(arithmetic)) {
        LiftSaturating16(static_cast<int16_t*>(x), static_cast<const int16_t*>(a), static_cast<const int16_t*>(b),
                         count, step);
      } else {
        WaveletFormsInUse().liftFixed16(static_cast<int16_t*>(x), static_cast<const int16_t*>(a),
                                        static_cast<const int16_t*>(b), count, step.q16);
      }
      break;
  }
}

void Interleave16Model(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs, int32_t shift) {
  // A shift of 16 already clears the 16 bits kept, so larger counts are capped there; shifting a
  // 32-bit value by 32 or more is undefined.
  const int32_t s = shift < 16 ? shift : 16;
  for (int32_t i = 0; i < pairs; ++i) {
    out[2 * i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(first[i]) << s));
    out[2 * i + 1] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(second[i]) << s));
  }
}

void LiftSaturating16(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, const LiftingStep& step) {
  WaveletFormsInUse().liftSaturating16(x, a, b, count, step);
}

void LiftInt16Span(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier, int32_t shift) {
  WaveletFormsInUse().liftInt16(x, a, b, count, multiplier, shift);
}

void LiftInt32Span(int32_t* x, const int32_t* a, const int32_t* b, int32_t count, int32_t multiplier, int32_t shift) {
  WaveletFormsInUse().liftInt32(x, a, b, count, multiplier, shift);
}

void Interleave16(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs, int32_t shift) {
  WaveletFormsInUse().interleave16(out, first, second, pairs, shift);
}

}  // namespace txw2
