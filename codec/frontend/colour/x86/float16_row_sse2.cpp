// SPDX-License-Identifier: BSD-2-Clause
// SSE2 form of the 16-bit samples from float lines: Float16RowScalar's codes
// eight samples at a time, the rest through Float16RowScalar itself.
#include "codec/frontend/colour/x86/colour_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <emmintrin.h>

#include "codec/frontend/colour/single_component_convert.h"

namespace txw2 {

// Code16 four samples at a time, twice per group. The clamp's max and min take
// their second operand when the first is NaN, as Clamp does; the scaled sample
// is at least 0.5, so truncation is the floor; codes (0..65535) are packed as
// signed words less 32768 and flipped back.
void Float16RowSse2(const float* samples, int32_t count, uint8_t* out) {
  const __m128 low = _mm_set1_ps(-0.5f), high = _mm_set1_ps(kFloat16High);
  const __m128 scale = _mm_set1_ps(65536.0f), offset = _mm_set1_ps(32768.5f);
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  auto codes = [&](const float* at) {
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(at), low), high);
    return _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), offset)), bias);
  };
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m128i words = _mm_xor_si128(_mm_packs_epi32(codes(samples + x), codes(samples + x + 4)), flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), words);
  }
  Float16RowScalar(samples + x, count - x, out + 2 * x);
}

}  // namespace txw2

#endif
