// SPDX-License-Identifier: BSD-2-Clause
// SSE2 forms of the 16-bit lifting arithmetic, of the reversible 32-bit
// lifting step and of the 16-bit interleave. SSE2 is the x86-64 baseline; the
// wavelet table (wavelet_forms.h) takes the AVX2 forms (lifting_avx2.cpp) over
// these when the processor has them, and the per-sample models without SSE2.
// Each loop covers whole groups (eight 16-bit or four 32-bit samples) and
// leaves the tail to the model, so no sample outside the span is read or
// written.
#include "codec/blockdec/wavelet/x86/wavelet_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <emmintrin.h>

namespace txw2 {
namespace {

__m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void LiftSaturating16Sse2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, const LiftingStep& step) {
  const __m128i r = _mm_set1_epi16(step.vectorR);
  const __m128i c = _mm_set1_epi16(step.vectorC);
  int32_t i = 0;
  if (step.small) {
    const int32_t j = step.doublings;
    const __m128i q = _mm_set1_epi16(static_cast<int16_t>(j == 0 ? 0 : (1 << j) >> 1));
    const __m128i shift = _mm_cvtsi32_si128(j);
    for (; i + 8 <= count; i += 8) {
      const __m128i va = Load(a + i);
      const __m128i vb = Load(b + i);
      const __m128i d =
          _mm_subs_epi16(_mm_mulhi_epi16(_mm_adds_epi16(c, va), r), _mm_mulhi_epi16(_mm_subs_epi16(c, vb), r));
      const __m128i v = _mm_subs_epi16(Load(x + i), _mm_sra_epi16(_mm_adds_epi16(d, q), shift));
      Store(x + i, v);
    }
  } else {
    for (; i + 8 <= count; i += 8) {
      const __m128i t = _mm_adds_epi16(Load(a + i), Load(b + i));
      const __m128i p = _mm_mulhi_epi16(_mm_adds_epi16(t, c), r);
      __m128i v = Load(x + i);
      if (step.whole == -2) {
        v = _mm_adds_epi16(_mm_adds_epi16(v, t), t);
      } else if (step.whole == 1) {
        v = _mm_subs_epi16(v, t);
      }
      Store(x + i, _mm_subs_epi16(v, p));
    }
  }
  LiftSaturating16Model(x + i, a + i, b + i, count - i, step);
}

// Eight samples per step in 32-bit lanes: the sums, the rounding and the
// shift are exact there, and the difference is cut to its low 16 bits, so
// every sample equals LiftInt16. Multipliers other than +-1 take the model.
void LiftInt16Sse2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier, int32_t shift) {
  int32_t i = 0;
  if ((multiplier == 1 || multiplier == -1) && shift >= 0 && shift <= 31) {
    const __m128i half = _mm_set1_epi32(shift > 0 ? 1 << (shift - 1) : 0);
    const __m128i amount = _mm_cvtsi32_si128(shift);
    const __m128i negate = _mm_set1_epi32(multiplier == -1 ? -1 : 0);
    auto widenLow = [](__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); };
    auto widenHigh = [](__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); };
    auto lift = [&](__m128i x32, __m128i a32, __m128i b32) {
      const __m128i sum = _mm_add_epi32(a32, b32);
      const __m128i signedSum = _mm_sub_epi32(_mm_xor_si128(sum, negate), negate);
      const __m128i t = _mm_sra_epi32(_mm_add_epi32(signedSum, half), amount);
      // Low 16 bits of the difference, sign-extended so that the pack is exact.
      return _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(x32, t), 16), 16);
    };
    for (; i + 8 <= count; i += 8) {
      const __m128i va = Load(a + i), vb = Load(b + i), vx = Load(x + i);
      const __m128i low = lift(widenLow(vx), widenLow(va), widenLow(vb));
      const __m128i high = lift(widenHigh(vx), widenHigh(va), widenHigh(vb));
      Store(x + i, _mm_packs_epi32(low, high));
    }
  }
  LiftInt16(x + i, a + i, b + i, count - i, multiplier, shift);
}

// LiftInt32 in 32-bit lanes, four samples at a time, for the multipliers 1
// and -1 and shifts up to 29. With a >> s the floor and r_a = a & (2^s - 1),
//   floor((a + b + h) / 2^s) = (a >> s) + (b >> s) + ((r_a + r_b + h) >> s)
// exactly, and no term overflows; for -1, h - a - b = ~a + ~b + (h + 2), so the
// same sum over the complements gives the model's 64-bit quotient. The
// difference x - quotient wraps in 32 bits as the model's result does.
void LiftInt32Sse2(int32_t* x, const int32_t* a, const int32_t* b, int32_t count, int32_t multiplier, int32_t shift) {
  int32_t i = 0;
  if ((multiplier == 1 || multiplier == -1) && shift >= 0 && shift <= 29) {
    const int32_t half = shift > 0 ? 1 << (shift - 1) : 0;
    const __m128i offset = _mm_set1_epi32(multiplier == 1 ? half : half + 2);
    const __m128i complement = _mm_set1_epi32(multiplier == 1 ? 0 : -1);
    const __m128i low = _mm_set1_epi32((1 << shift) - 1);
    const __m128i amount = _mm_cvtsi32_si128(shift);
    auto load = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (; i + 4 <= count; i += 4) {
      const __m128i va = _mm_xor_si128(load(a + i), complement);
      const __m128i vb = _mm_xor_si128(load(b + i), complement);
      const __m128i rest = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(va, low), _mm_and_si128(vb, low)), offset);
      const __m128i quotient = _mm_add_epi32(_mm_add_epi32(_mm_sra_epi32(va, amount), _mm_sra_epi32(vb, amount)),
                                             _mm_sra_epi32(rest, amount));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), _mm_sub_epi32(load(x + i), quotient));
    }
  }
  LiftInt32(x + i, a + i, b + i, count - i, multiplier, shift);
}

// The fixed-point step exactly as LiftFixed16 computes it, eight samples at a
// time. With Q = 2^15 h + l, l in [0, 2^15), one multiply-add per pair (a, b)
// gives (a + b) l and another (a + b) h, each exact or wrapped modulo 2^32;
// 2^15 (a + b) h + (a + b) l + 32768 then wraps in 32 bits exactly as the
// model's (a + b) Q + 32768 does, and its arithmetic shift by 16 fits 16 bits.
// Multipliers whose h leaves 16 bits take the model.
void LiftFixed16Sse2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t q16) {
  int32_t i = 0;
  const int32_t high = q16 >> 15;
  if (high >= -32768 && high <= 32767) {
    const __m128i l = _mm_set1_epi16(static_cast<int16_t>(q16 & 0x7FFF));
    const __m128i h = _mm_set1_epi16(static_cast<int16_t>(high));
    const __m128i half = _mm_set1_epi32(32768);
    auto four = [&](__m128i pairs) {
      const __m128i sum = _mm_add_epi32(_mm_madd_epi16(pairs, l), _mm_slli_epi32(_mm_madd_epi16(pairs, h), 15));
      return _mm_srai_epi32(_mm_add_epi32(sum, half), 16);
    };
    for (; i + 8 <= count; i += 8) {
      const __m128i va = Load(a + i);
      const __m128i vb = Load(b + i);
      const __m128i d = _mm_packs_epi32(four(_mm_unpacklo_epi16(va, vb)), four(_mm_unpackhi_epi16(va, vb)));
      Store(x + i, _mm_sub_epi16(Load(x + i), d));
    }
  }
  LiftFixed16(x + i, a + i, b + i, count - i, q16);
}

void Interleave16Sse2(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs, int32_t shift) {
  const __m128i amount = _mm_cvtsi32_si128(shift);
  int32_t i = 0;
  for (; i + 8 <= pairs; i += 8) {
    const __m128i f = Load(first + i);
    const __m128i s = Load(second + i);
    Store(out + 2 * i, _mm_sll_epi16(_mm_unpacklo_epi16(f, s), amount));
    Store(out + 2 * i + 8, _mm_sll_epi16(_mm_unpackhi_epi16(f, s), amount));
  }
  Interleave16Model(out + 2 * i, first + i, second + i, pairs - i, shift);
}

}  // namespace txw2

#endif
