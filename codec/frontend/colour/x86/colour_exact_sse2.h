// SPDX-License-Identifier: BSD-2-Clause
// The scalar colour equation (ColourRowsScalar) on eight pixels at a time,
// shared by the SSE2 and SSSE3 exact forms. The scalar channel
//   clip(((((Y 2^14 + C-terms + 8192) >> 14) + 16) >> 5) + 128)
// equals clip((Y 2^14 + C-terms + 8192 + 2^18 + 2^26) >> 19), one sum and one
// shift in 32-bit lanes: |Y 2^14| <= 2^29 and the chroma products stay below
// 9.6 x 10^8, so the sum never leaves 31 bits. The pack to 16 bits cannot
// saturate (the shifted sums lie within +-3000) and the pack to bytes is the clip.
#pragma once

#include "codec/common/simd_cpu.h"

#if defined(TXW2_SIMD_X86)
#include <emmintrin.h>

#include "codec/frontend/colour/colour_weights.h"

namespace txw2::colour_exact {

// 8192 + 2^18 + 2^26 = 8192 x 8225: a multiply-add pair (C, 8192) x (w, 8225)
// forms C w plus all of it in one instruction.
inline constexpr int16_t kRoundFactor = 8225;

// The chroma part of each channel's sum for eight columns, as two vectors of
// four 32-bit lanes (columns 0-3, 4-7).
struct ChromaTerms {
  __m128i byte0[2];
  __m128i byte1[2];
  __m128i byte2[2];
};

// c1 and c2 hold one chroma sample per column.
inline ChromaTerms MakeChromaTerms(__m128i c1, __m128i c2) {
  const __m128i eighth = _mm_set1_epi16(8192);
  const __m128i w0 = _mm_setr_epi16(kWeightC2ToByte0, kRoundFactor, kWeightC2ToByte0, kRoundFactor, kWeightC2ToByte0,
                                    kRoundFactor, kWeightC2ToByte0, kRoundFactor);
  const __m128i w2 = _mm_setr_epi16(kWeightC1ToByte2, kRoundFactor, kWeightC1ToByte2, kRoundFactor, kWeightC1ToByte2,
                                    kRoundFactor, kWeightC1ToByte2, kRoundFactor);
  const __m128i w1 = _mm_setr_epi16(-kWeightC1ToByte1, -kWeightC2ToByte1, -kWeightC1ToByte1, -kWeightC2ToByte1,
                                    -kWeightC1ToByte1, -kWeightC2ToByte1, -kWeightC1ToByte1, -kWeightC2ToByte1);
  const __m128i round = _mm_set1_epi32(8192 * kRoundFactor);
  ChromaTerms t;
  t.byte0[0] = _mm_madd_epi16(_mm_unpacklo_epi16(c2, eighth), w0);
  t.byte0[1] = _mm_madd_epi16(_mm_unpackhi_epi16(c2, eighth), w0);
  t.byte2[0] = _mm_madd_epi16(_mm_unpacklo_epi16(c1, eighth), w2);
  t.byte2[1] = _mm_madd_epi16(_mm_unpackhi_epi16(c1, eighth), w2);
  t.byte1[0] = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c1, c2), w1), round);
  t.byte1[1] = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c1, c2), w1), round);
  return t;
}

// The three channels of eight pixels as 16-bit values, not yet clipped.
struct Channels {
  __m128i byte0;
  __m128i byte1;
  __m128i byte2;
};

inline __m128i Channel(__m128i luma14Low, __m128i luma14High, const __m128i term[2]) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(luma14Low, term[0]), 19),
                         _mm_srai_epi32(_mm_add_epi32(luma14High, term[1]), 19));
}

inline Channels MakeChannels(__m128i luma, const ChromaTerms& t) {
  // Y 2^14: the sample in the high half of a 32-bit lane, shifted back by 2.
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(zero, luma), 2);
  const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(zero, luma), 2);
  return {Channel(low, high, t.byte0), Channel(low, high, t.byte1), Channel(low, high, t.byte2)};
}

}  // namespace txw2::colour_exact

#endif
