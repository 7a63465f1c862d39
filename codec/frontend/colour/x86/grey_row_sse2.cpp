// SPDX-License-Identifier: BSD-2-Clause
// SSE2 forms of the grey converters: the truncating vector groups
// (GreyRowVectorModel) and the scalar rounding (GreyRowScalar), eight samples
// at a time. The colour table (colour_forms.h) takes the AVX2 forms
// (grey_row_avx2.cpp) over these when the processor has them.
#include "codec/frontend/colour/x86/colour_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <emmintrin.h>

#include "codec/frontend/colour/single_component_convert.h"

namespace txw2 {

namespace {

// The grey groups with the given rounding: 0 truncates (the vector form), 16
// rounds as the scalar form. The saturating addition changes no byte: a sum
// that would pass 32767 gives 1023 or 1024 before the bias, 255 either way.
void GreyGroupsSse2(const int16_t* samples, int32_t count, uint8_t* out, int16_t rounding) {
  const __m128i bias = _mm_set1_epi16(128);
  const __m128i round = _mm_set1_epi16(rounding);
  for (int32_t x = 0; x + 8 <= count; x += 8) {
    const __m128i s = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + x)), round);
    const __m128i v = _mm_adds_epi16(_mm_srai_epi16(s, 5), bias);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(v, v));
  }
}

}  // namespace

void GreyRowExactSse2(const int16_t* samples, int32_t count, uint8_t* out) {
  const int32_t grouped = count & ~7;
  GreyGroupsSse2(samples, grouped, out, 16);
  GreyRowScalar(samples + grouped, count - grouped, out + grouped);
}

void GreyRowVectorSse2(const int16_t* samples, int32_t count, uint8_t* out) {
  const int32_t grouped = count & ~7;
  GreyGroupsSse2(samples, grouped, out, 0);
  GreyRowVectorModel(samples + grouped, count - grouped, out + grouped);
}

}  // namespace txw2

#endif
