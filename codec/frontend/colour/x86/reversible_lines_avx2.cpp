// SPDX-License-Identifier: BSD-2-Clause
// AVX2 form of the rescaling of reversible 16-bit lines: the SSE2 form's
// saturating doublings and right shift on sixteen samples at a time; the rest
// of the line goes to the SSE2 form.
#include "codec/frontend/colour/reversible_lines.h"
#include "codec/frontend/colour/x86/colour_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <immintrin.h>

namespace txw2 {

TXW2_TARGET_AVX2 void RescaleReversible16Avx2(int16_t* samples, int32_t count, int32_t bitDepth) {
  const int32_t depth = ClampDepth(bitDepth);
  const int32_t doublings = depth <= 13 ? 13 - depth : 0;
  const __m128i shift = _mm_cvtsi32_si128(depth > 13 ? depth - 13 : 0);
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + x));
    for (int32_t i = 0; i < doublings; ++i) v = _mm256_adds_epi16(v, v);
    v = _mm256_sra_epi16(v, shift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + x), v);
  }
  RescaleReversible16Sse2(samples + x, count - x, bitDepth);
}

}  // namespace txw2

#endif
