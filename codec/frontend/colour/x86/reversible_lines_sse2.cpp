// SPDX-License-Identifier: BSD-2-Clause
// SSE2 form of the rescaling of reversible 16-bit lines (RescaleReversible16).
// The colour table (colour_forms.h) takes the AVX2 form
// (reversible_lines_avx2.cpp) over it when the processor has it.
#include "codec/frontend/colour/x86/colour_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <emmintrin.h>

#include "codec/frontend/colour/reversible_lines.h"

namespace txw2 {

// Eight samples per step: the scaling by 2^k (k <= 12) as k saturating
// doublings, which saturate exactly where the clamp of s x 2^k does; deeper
// components shift right, where the clamp never acts.
void RescaleReversible16Sse2(int16_t* samples, int32_t count, int32_t bitDepth) {
  const int32_t depth = ClampDepth(bitDepth);
  const int32_t doublings = depth <= 13 ? 13 - depth : 0;
  const __m128i shift = _mm_cvtsi32_si128(depth > 13 ? depth - 13 : 0);
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x));
    for (int32_t i = 0; i < doublings; ++i) v = _mm_adds_epi16(v, v);
    v = _mm_sra_epi16(v, shift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + x), v);
  }
  RescaleReversible16(samples + x, count - x, bitDepth);
}

}  // namespace txw2

#endif
