// SPDX-License-Identifier: BSD-2-Clause
// SSE2 forms of the 16-bit conversions (ConvertFixed16, ConvertReversible to
// 16 bits) over a span of coefficient words. The arithmetic is exact integer
// arithmetic, so every sample equals the per-sample model whatever the frame's
// SIMD level; SSE2 is the x86-64 baseline, and the dequantisation table
// (dequant_forms.h) takes the AVX2 forms (dequantise_avx2.cpp) over these when
// the processor has them. Groups of eight words are converted, the tail by the
// model, and nothing outside the span is read or written.
#include "codec/blockdec/dequant/dequantise.h"
#include "codec/blockdec/dequant/x86/dequant_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <emmintrin.h>

namespace txw2 {
namespace {

// Four words: rounded = (v + 32768) >> 16 with v = +-m, taken as
// (m + 32768) >> 16 for positive words and -((m + 32767) >> 16) for negative
// ones (no overflow: m < 2^31); then the low 32 bits of rounded x M, plus
// 32768, shifted right by 16: a value that fits in 16 bits.
__m128i ConvertFour(__m128i words, __m128i multiplier) {
  const __m128i sign = _mm_srai_epi32(words, 31);
  const __m128i m = _mm_and_si128(words, _mm_set1_epi32(0x7FFFFFFF));
  const __m128i t = _mm_srli_epi32(_mm_add_epi32(m, _mm_add_epi32(_mm_set1_epi32(32768), sign)), 16);
  const __m128i rounded = _mm_sub_epi32(_mm_xor_si128(t, sign), sign);
  // Low halves of the 64-bit products of lanes 0, 2 and of lanes 1, 3.
  const __m128i even = _mm_mul_epu32(rounded, multiplier);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(rounded, 32), multiplier);
  const __m128i product = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                             _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  return _mm_srai_epi32(_mm_add_epi32(product, _mm_set1_epi32(32768)), 16);
}

}  // namespace

void ConvertFixed16Sse2(const uint32_t* words, int16_t* out, int32_t count, int32_t multiplier) {
  const __m128i factor = _mm_set1_epi32(multiplier);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i low = ConvertFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)), factor);
    const __m128i high = ConvertFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i + 4)), factor);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
  }
  ConvertFixed16SpanModel(words + i, out + i, count - i, multiplier);
}

// Reversible words into 16-bit lines: m >> t with the sign applied, low 16
// bits. Shifts outside 0..31 take the model.
void ConvertReversible16Sse2(const uint32_t* words, int16_t* out, int32_t count, int32_t t) {
  int32_t i = 0;
  if (t >= 0 && t <= 31) {
    const __m128i amount = _mm_cvtsi32_si128(t);
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    auto four = [&](const uint32_t* p) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i sign = _mm_srai_epi32(w, 31);
      const __m128i v = _mm_srl_epi32(_mm_and_si128(w, magnitude), amount);
      const __m128i value = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
      return _mm_srai_epi32(_mm_slli_epi32(value, 16), 16);  // low 16 bits, exact pack
    };
    for (; i + 8 <= count; i += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(four(words + i), four(words + i + 4)));
    }
  }
  ConvertReversible16SpanModel(words + i, out + i, count - i, t);
}

}  // namespace txw2

#endif
