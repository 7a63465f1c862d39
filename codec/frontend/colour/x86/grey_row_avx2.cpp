// SPDX-License-Identifier: BSD-2-Clause
// AVX2 form of the grey vector converter: the SSE2 form's per-sample
// arithmetic on 32 samples at a time; the rest of the row goes to the SSE2
// form, so nothing outside the row is read or written.
#include "codec/frontend/colour/x86/colour_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <immintrin.h>

namespace txw2 {
namespace {

TXW2_TARGET_AVX2 inline __m256i Load16(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

// The pack interleaves the 128-bit halves and the permute restores the order.
TXW2_TARGET_AVX2 void GreyRowVectorAvx2(const int16_t* samples, int32_t count, uint8_t* out) {
  const __m256i bias = _mm256_set1_epi16(128);
  int32_t x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i low = _mm256_adds_epi16(_mm256_srai_epi16(Load16(samples + x), 5), bias);
    const __m256i high = _mm256_adds_epi16(_mm256_srai_epi16(Load16(samples + x + 16), 5), bias);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
  }
  GreyRowVectorSse2(samples + x, count - x, out + x);
}

// The scalar rounding (see grey_row_sse2.cpp) on 32 samples at a time.
TXW2_TARGET_AVX2 void GreyRowExactAvx2(const int16_t* samples, int32_t count, uint8_t* out) {
  const __m256i bias = _mm256_set1_epi16(128);
  const __m256i round = _mm256_set1_epi16(16);
  int32_t x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i low = _mm256_adds_epi16(_mm256_srai_epi16(_mm256_adds_epi16(Load16(samples + x), round), 5), bias);
    const __m256i high =
        _mm256_adds_epi16(_mm256_srai_epi16(_mm256_adds_epi16(Load16(samples + x + 16), round), 5), bias);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), bytes);
  }
  GreyRowExactSse2(samples + x, count - x, out + x);
}

}  // namespace txw2

#endif
