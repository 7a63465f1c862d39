// SPDX-License-Identifier: BSD-2-Clause
// AVX2 forms of the 16-bit conversions of coefficient words: sixteen words per
// step where the SSE2 forms take eight, the same exact integer arithmetic and
// so the same samples. The rest of a span goes to the SSE2 form; nothing
// outside the span is read or written.
#include "codec/blockdec/dequant/x86/dequant_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <immintrin.h>

namespace txw2 {
namespace {

TXW2_TARGET_AVX2 inline __m256i LoadWords(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sixteen 32-bit values that already fit in 16 bits packed in order: the pack
// interleaves the 128-bit halves, the permute restores the order.
TXW2_TARGET_AVX2 inline void StoreSixteen(int16_t* out, __m256i low, __m256i high) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
}

// Eight words as in the SSE2 form: rounded = (v + 32768) >> 16 from sign and
// magnitude, then the low 32 bits of rounded x M (one multiply here), plus
// 32768, shifted right by 16.
TXW2_TARGET_AVX2 inline __m256i ConvertEight(__m256i words, __m256i multiplier) {
  const __m256i sign = _mm256_srai_epi32(words, 31);
  const __m256i m = _mm256_and_si256(words, _mm256_set1_epi32(0x7FFFFFFF));
  const __m256i t = _mm256_srli_epi32(_mm256_add_epi32(m, _mm256_add_epi32(_mm256_set1_epi32(32768), sign)), 16);
  const __m256i rounded = _mm256_sub_epi32(_mm256_xor_si256(t, sign), sign);
  const __m256i product = _mm256_mullo_epi32(rounded, multiplier);
  return _mm256_srai_epi32(_mm256_add_epi32(product, _mm256_set1_epi32(32768)), 16);
}

// m >> t with the sign applied, cut to its low 16 bits and sign-extended so
// that the pack is exact.
TXW2_TARGET_AVX2 inline __m256i ReversibleEight(__m256i words, __m128i amount) {
  const __m256i sign = _mm256_srai_epi32(words, 31);
  const __m256i v = _mm256_srl_epi32(_mm256_and_si256(words, _mm256_set1_epi32(0x7FFFFFFF)), amount);
  const __m256i value = _mm256_sub_epi32(_mm256_xor_si256(v, sign), sign);
  return _mm256_srai_epi32(_mm256_slli_epi32(value, 16), 16);
}

}  // namespace

TXW2_TARGET_AVX2 void ConvertFixed16Avx2(const uint32_t* words, int16_t* out, int32_t count, int32_t multiplier) {
  const __m256i factor = _mm256_set1_epi32(multiplier);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    StoreSixteen(out + i, ConvertEight(LoadWords(words + i), factor), ConvertEight(LoadWords(words + i + 8), factor));
  }
  ConvertFixed16Sse2(words + i, out + i, count - i, multiplier);
}

// Shifts outside 0..31 go to the SSE2 form whole (which hands them to the model).
TXW2_TARGET_AVX2 void ConvertReversible16Avx2(const uint32_t* words, int16_t* out, int32_t count, int32_t t) {
  int32_t i = 0;
  if (t >= 0 && t <= 31) {
    const __m128i amount = _mm_cvtsi32_si128(t);
    for (; i + 16 <= count; i += 16) {
      StoreSixteen(out + i, ReversibleEight(LoadWords(words + i), amount),
                   ReversibleEight(LoadWords(words + i + 8), amount));
    }
  }
  ConvertReversible16Sse2(words + i, out + i, count - i, t);
}

}  // namespace txw2

#endif
