// SPDX-License-Identifier: BSD-2-Clause
// AVX2 forms of the 16-bit lifting steps and of the 16-bit interleave: sixteen
// samples per instruction where the SSE2 forms take eight, the same per-sample
// results. Each loop covers whole groups of sixteen and hands the rest of the
// span to the SSE2 form, so no sample outside the span is read or written.
// Only these functions carry the AVX2 target; the wavelet table
// (wavelet_forms.h) holds them when the processor reports AVX2.
#include "codec/blockdec/wavelet/x86/wavelet_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <immintrin.h>

namespace txw2 {
namespace {

TXW2_TARGET_AVX2 inline __m256i Load(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TXW2_TARGET_AVX2 inline void Store(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// floor((a + b) / 2) for 16-bit a and b, exact in 16 bits:
// (a >> 1) + (b >> 1) + (a & b & 1).
TXW2_TARGET_AVX2 inline __m256i HalfSum(__m256i a, __m256i b) {
  const __m256i carry = _mm256_and_si256(_mm256_and_si256(a, b), _mm256_set1_epi16(1));
  return _mm256_add_epi16(_mm256_add_epi16(_mm256_srai_epi16(a, 1), _mm256_srai_epi16(b, 1)), carry);
}

}  // namespace

// The same operation sequence as the SSE2 form on sixteen lanes.
TXW2_TARGET_AVX2 void LiftSaturating16Avx2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count,
                                           const LiftingStep& step) {
  const __m256i r = _mm256_set1_epi16(step.vectorR);
  const __m256i c = _mm256_set1_epi16(step.vectorC);
  int32_t i = 0;
  if (step.small) {
    const int32_t j = step.doublings;
    const __m256i q = _mm256_set1_epi16(static_cast<int16_t>(j == 0 ? 0 : (1 << j) >> 1));
    const __m128i shift = _mm_cvtsi32_si128(j);
    for (; i + 16 <= count; i += 16) {
      const __m256i d = _mm256_subs_epi16(_mm256_mulhi_epi16(_mm256_adds_epi16(c, Load(a + i)), r),
                                          _mm256_mulhi_epi16(_mm256_subs_epi16(c, Load(b + i)), r));
      Store(x + i, _mm256_subs_epi16(Load(x + i), _mm256_sra_epi16(_mm256_adds_epi16(d, q), shift)));
    }
  } else if (step.whole == -2) {
    for (; i + 16 <= count; i += 16) {
      const __m256i t = _mm256_adds_epi16(Load(a + i), Load(b + i));
      const __m256i p = _mm256_mulhi_epi16(_mm256_adds_epi16(t, c), r);
      const __m256i v = _mm256_adds_epi16(_mm256_adds_epi16(Load(x + i), t), t);
      Store(x + i, _mm256_subs_epi16(v, p));
    }
  } else if (step.whole == 1) {
    for (; i + 16 <= count; i += 16) {
      const __m256i t = _mm256_adds_epi16(Load(a + i), Load(b + i));
      const __m256i p = _mm256_mulhi_epi16(_mm256_adds_epi16(t, c), r);
      Store(x + i, _mm256_subs_epi16(_mm256_subs_epi16(Load(x + i), t), p));
    }
  } else {
    for (; i + 16 <= count; i += 16) {
      const __m256i t = _mm256_adds_epi16(Load(a + i), Load(b + i));
      const __m256i p = _mm256_mulhi_epi16(_mm256_adds_epi16(t, c), r);
      Store(x + i, _mm256_subs_epi16(Load(x + i), p));
    }
  }
  LiftSaturating16Sse2(x + i, a + i, b + i, count - i, step);
}

// The two steps of the 5/3 kernel in 16-bit lanes. With m = floor((a + b) / 2),
// which fits in 16 bits:
//   multiplier -1, shift 1: (1 - a - b) >> 1 = -m, so x := x + m;
//   multiplier  1, shift 2: (a + b + 2) >> 2 = floor((m + 1) / 2) = m - (m >> 1).
// The wrapping 16-bit sum keeps the low 16 bits of the exact difference, as
// LiftInt16 does. Other multipliers and shifts take the SSE2 form.
TXW2_TARGET_AVX2 void LiftInt16Avx2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier,
                                    int32_t shift) {
  int32_t i = 0;
  if (multiplier == -1 && shift == 1) {
    for (; i + 16 <= count; i += 16) {
      Store(x + i, _mm256_add_epi16(Load(x + i), HalfSum(Load(a + i), Load(b + i))));
    }
  } else if (multiplier == 1 && shift == 2) {
    for (; i + 16 <= count; i += 16) {
      const __m256i m = HalfSum(Load(a + i), Load(b + i));
      Store(x + i, _mm256_sub_epi16(Load(x + i), _mm256_sub_epi16(m, _mm256_srai_epi16(m, 1))));
    }
  }
  LiftInt16Sse2(x + i, a + i, b + i, count - i, multiplier, shift);
}

// The in-lane unpacks give pairs 0-3 and 8-11 (low) and 4-7 and 12-15 (high);
// the cross-lane permutes put them back in order.
TXW2_TARGET_AVX2 void Interleave16Avx2(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs,
                                       int32_t shift) {
  const __m128i amount = _mm_cvtsi32_si128(shift);
  int32_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const __m256i f = Load(first + i);
    const __m256i s = Load(second + i);
    const __m256i low = _mm256_sll_epi16(_mm256_unpacklo_epi16(f, s), amount);
    const __m256i high = _mm256_sll_epi16(_mm256_unpackhi_epi16(f, s), amount);
    Store(out + 2 * i, _mm256_permute2x128_si256(low, high, 0x20));
    Store(out + 2 * i + 16, _mm256_permute2x128_si256(low, high, 0x31));
  }
  Interleave16Sse2(out + 2 * i, first + i, second + i, pairs - i, shift);
}

// The fixed-point step exactly as LiftFixed16 computes it, sixteen samples at
// a time: one multiply-add per (a, b) pair gives the exact sum, the 32-bit
// multiply its product with Q wrapped modulo 2^32 as the model's is. The
// unpacks and the pack work within each 128-bit half, so the samples keep
// their order.
TXW2_TARGET_AVX2 void LiftFixed16Avx2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t q16) {
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i q = _mm256_set1_epi32(q16);
  const __m256i half = _mm256_set1_epi32(32768);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i va = Load(a + i);
    const __m256i vb = Load(b + i);
    const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), ones);
    const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), ones);
    const __m256i d = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(low, q), half), 16),
                                         _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(high, q), half), 16));
    Store(x + i, _mm256_sub_epi16(Load(x + i), d));
  }
  LiftFixed16Sse2(x + i, a + i, b + i, count - i, q16);
}

}  // namespace txw2

#endif
