// SPDX-License-Identifier: BSD-2-Clause
// SSSE3 form of the three-component vector converter, for processors without
// AVX2: the SSE2 form's per-sample arithmetic on two groups of eight columns,
// with the byte planes woven into packed pixels by byte shuffles instead of
// 64-bit shifts (where most of the SSE2 form's time goes). Whole groups of
// sixteen columns; the rest goes to the SSE2 form.
#include "codec/frontend/colour/x86/colour_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <tmmintrin.h>

#include "codec/frontend/colour/colour_weights.h"
#include "codec/frontend/colour/x86/colour_exact_sse2.h"

namespace txw2 {
namespace {

// Sixteen columns as two vectors of eight.
struct Pair {
  __m128i low;
  __m128i high;
};

// One output block of 16 packed bytes from the three 16-byte planes.
TXW2_TARGET_SSSE3 inline __m128i WeavePlanes(__m128i p0, __m128i p1, __m128i p2, __m128i m0, __m128i m1, __m128i m2) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(p0, m0), _mm_shuffle_epi8(p1, m1)), _mm_shuffle_epi8(p2, m2));
}

// Writes 16 pixels as 48 packed bytes: byte 3p + k of the output is byte p of
// plane k (an index of -1 in a shuffle gives 0, for the OR of the three).
TXW2_TARGET_SSSE3 inline void StorePlanes48(__m128i p0, __m128i p1, __m128i p2, uint8_t* out) {
  const __m128i out0 = WeavePlanes(p0, p1, p2, _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5),
                                   _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1),
                                   _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1));
  const __m128i out1 =
      WeavePlanes(p0, p1, p2, _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1),
                  _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10),
                  _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1));
  const __m128i out2 =
      WeavePlanes(p0, p1, p2, _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1),
                  _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1),
                  _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), out0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), out1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), out2);
}

TXW2_TARGET_SSSE3 inline __m128i Load8(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// (C x w) >> 19: the high half of the 16 x 16 product, then 3 more bits.
TXW2_TARGET_SSSE3 inline Pair VectorTerm(Pair chroma, int32_t weight) {
  const __m128i w = _mm_set1_epi16(static_cast<int16_t>(weight));
  return {_mm_srai_epi16(_mm_mulhi_epi16(chroma.low, w), 3), _mm_srai_epi16(_mm_mulhi_epi16(chroma.high, w), 3)};
}

TXW2_TARGET_SSSE3 inline Pair Adds(Pair a, Pair b) {
  return {_mm_adds_epi16(a.low, b.low), _mm_adds_epi16(a.high, b.high)};
}

TXW2_TARGET_SSSE3 inline Pair Subs(Pair a, Pair b) {
  return {_mm_subs_epi16(a.low, b.low), _mm_subs_epi16(a.high, b.high)};
}

// The chroma of 16 columns, one sample per column: 16, 8 or 4 samples read,
// exactly those the columns use.
TXW2_TARGET_SSSE3 inline Pair SpreadChroma(const int16_t* chroma, int32_t shift) {
  if (shift == 0) return {Load8(chroma), Load8(chroma + 8)};
  if (shift == 1) {
    const __m128i c = Load8(chroma);
    return {_mm_unpacklo_epi16(c, c), _mm_unpackhi_epi16(c, c)};
  }
  const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chroma));
  const __m128i twice = _mm_unpacklo_epi16(c, c);
  return {_mm_unpacklo_epi32(twice, twice), _mm_unpackhi_epi32(twice, twice)};
}

TXW2_TARGET_SSSE3 inline __m128i Bytes(Pair luma5, Pair term) {
  const Pair sum = Adds(luma5, term);
  return _mm_packus_epi16(sum.low, sum.high);
}

// Sixteen columns of every row from chroma already spread over the columns.
TXW2_TARGET_SSSE3 inline void ConvertSixteen(const ColourRows& rows, Pair c1, Pair c2, int32_t x) {
  const Pair bias = {_mm_set1_epi16(128), _mm_set1_epi16(128)};
  const Pair t0 = Adds(VectorTerm(c2, kWeightC2ToByte0), bias);
  const Pair t1 = Subs(bias, Adds(VectorTerm(c2, kWeightC2ToByte1), VectorTerm(c1, kWeightC1ToByte1)));
  const Pair t2 = Adds(VectorTerm(c1, kWeightC1ToByte2), bias);
  for (int32_t i = 0; i < rows.rows; ++i) {
    const int16_t* luma = rows.luma[i] + x;
    const Pair y5 = {_mm_srai_epi16(Load8(luma), 5), _mm_srai_epi16(Load8(luma + 8), 5)};
    StorePlanes48(Bytes(y5, t0), Bytes(y5, t1), Bytes(y5, t2), rows.out[i] + 3 * x);
  }
}

// The scalar equation on sixteen columns of every row (colour_exact_x86.h).
TXW2_TARGET_SSSE3 inline void ConvertSixteenExact(const ColourRows& rows, Pair c1, Pair c2, int32_t x) {
  const colour_exact::ChromaTerms low = colour_exact::MakeChromaTerms(c1.low, c2.low);
  const colour_exact::ChromaTerms high = colour_exact::MakeChromaTerms(c1.high, c2.high);
  for (int32_t i = 0; i < rows.rows; ++i) {
    const int16_t* luma = rows.luma[i] + x;
    const colour_exact::Channels a = colour_exact::MakeChannels(Load8(luma), low);
    const colour_exact::Channels b = colour_exact::MakeChannels(Load8(luma + 8), high);
    StorePlanes48(_mm_packus_epi16(a.byte0, b.byte0), _mm_packus_epi16(a.byte1, b.byte1),
                  _mm_packus_epi16(a.byte2, b.byte2), rows.out[i] + 3 * x);
  }
}

}  // namespace

TXW2_TARGET_SSSE3 void ColourRowsExactSsse3(const ColourRows& rows, int32_t columns) {
  const int32_t shift = rows.chromaShift;
  int32_t x = 0;
  for (; x + 16 <= columns; x += 16) {
    const int32_t j = x >> shift;
    ConvertSixteenExact(rows, SpreadChroma(rows.c1 + j, shift), SpreadChroma(rows.c2 + j, shift), x);
  }
  if (x == columns) return;
  const int16_t* luma[4] = {};
  uint8_t* out[4] = {};
  ColourRowsExactSse2(ColourRowsFrom(rows, x, luma, out), columns - x);
}

TXW2_TARGET_SSSE3 void ColourRowsVectorSsse3(const ColourRows& rows, int32_t columns) {
  const int32_t shift = rows.chromaShift;
  int32_t x = 0;
  for (; x + 16 <= columns; x += 16) {
    const int32_t j = x >> shift;
    ConvertSixteen(rows, SpreadChroma(rows.c1 + j, shift), SpreadChroma(rows.c2 + j, shift), x);
  }
  if (x == columns) return;
  // The last 1 to 15 columns.
  const int16_t* luma[4] = {};
  uint8_t* out[4] = {};
  ColourRowsVectorSse2(ColourRowsFrom(rows, x, luma, out), columns - x);
}

}  // namespace txw2

#endif
