// SPDX-License-Identifier: BSD-2-Clause
// SSE2 forms of the three-component converters: the truncating vector
// groups (ColourRowsVectorModel's arithmetic) and the scalar equation's bytes
// (ColourRowsScalar) eight pixels at a time. SSE2 is the x86-64 baseline; the
// colour table (colour_forms.h) takes the SSSE3 forms (colour_convert_ssse3.cpp)
// over these when the processor has them.
#include <algorithm>
#include <cstring>

#include "codec/frontend/colour/x86/colour_forms_x86.h"

#if defined(TXW2_SIMD_X86)
#include <emmintrin.h>

#include "codec/frontend/colour/colour_weights.h"
#include "codec/frontend/colour/x86/colour_exact_sse2.h"

namespace txw2 {
namespace {

inline __m128i VectorTerm(__m128i chroma, int16_t weight) {
  return _mm_srai_epi16(_mm_mulhi_epi16(chroma, _mm_set1_epi16(weight)), 3);
}

// Spreads the chroma samples of 8 columns over their columns: 8, 4 or 2
// samples in the low lanes become one per column.
inline __m128i SpreadChroma(__m128i chroma, int32_t shift) {
  if (shift >= 1) chroma = _mm_unpacklo_epi16(chroma, chroma);
  if (shift >= 2) chroma = _mm_unpacklo_epi32(chroma, chroma);
  return chroma;
}

// Writes 8 pixels of three byte planes (low 8 bytes of each) as 24 packed bytes.
inline void StorePixels(__m128i b0, __m128i b1, __m128i b2, uint8_t* out, int32_t pixels) {
  const __m128i pair = _mm_unpacklo_epi8(b0, b1);
  const __m128i third = _mm_unpacklo_epi8(b2, _mm_setzero_si128());
  alignas(16) uint32_t quads[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(quads), _mm_unpacklo_epi16(pair, third));
  _mm_store_si128(reinterpret_cast<__m128i*>(quads + 4), _mm_unpackhi_epi16(pair, third));
  if (pixels == 8) {
    // Byte 3 of every quad is 0: three 64-bit words carry the 24 bytes.
    uint64_t q[8];
    for (int32_t i = 0; i < 8; ++i) q[i] = quads[i];
    const uint64_t words[3] = {q[0] | (q[1] << 24) | (q[2] << 48),
                               (q[2] >> 16) | (q[3] << 8) | (q[4] << 32) | (q[5] << 56),
                               (q[5] >> 8) | (q[6] << 16) | (q[7] << 40)};
    std::memcpy(out, words, 24);  // little-endian byte order, as the pixels are laid out
    return;
  }
  for (int32_t i = 0; i < pixels; ++i) std::memcpy(out + 3 * i, &quads[i], 3);
}

// Converts `pixels` (8 or 4) columns of every row from the sample vectors
// `luma` (one per row) and the chroma vectors already spread over the columns.
void ConvertGroup(const ColourRows& rows, const __m128i* luma, __m128i c1, __m128i c2, int32_t x, int32_t pixels) {
  const __m128i bias = _mm_set1_epi16(128);
  const __m128i t0 = _mm_adds_epi16(VectorTerm(c2, kVectorC2ToByte0), bias);
  const __m128i t1 =
      _mm_subs_epi16(bias, _mm_adds_epi16(VectorTerm(c2, kVectorC2ToByte1), VectorTerm(c1, kVectorC1ToByte1)));
  const __m128i t2 = _mm_adds_epi16(VectorTerm(c1, kVectorC1ToByte2), bias);
  for (int32_t i = 0; i < rows.rows; ++i) {
    const __m128i y5 = _mm_srai_epi16(luma[i], 5);
    const __m128i b0 = _mm_adds_epi16(y5, t0);
    const __m128i b1 = _mm_adds_epi16(y5, t1);
    const __m128i b2 = _mm_adds_epi16(y5, t2);
    StorePixels(_mm_packus_epi16(b0, b0), _mm_packus_epi16(b1, b1), _mm_packus_epi16(b2, b2), rows.out[i] + 3 * x,
                pixels);
  }
}

// Loads `count` samples into the low lanes of a vector, the rest zero. Used for
// the 4-column group after the 8-column ones so that nothing past it is read.
inline __m128i LoadPartial(const int16_t* samples, int32_t count) {
  alignas(16) int16_t lanes[8] = {};
  std::memcpy(lanes, samples, static_cast<size_t>(count) * sizeof(int16_t));
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

}  // namespace

void ColourRowsVectorSse2(const ColourRows& rows, int32_t columns) {
  const int32_t shift = rows.chromaShift;
  __m128i luma[4];
  int32_t x = 0;
  for (; x + 8 <= columns; x += 8) {
    for (int32_t i = 0; i < rows.rows; ++i) {
      luma[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.luma[i] + x));
    }
    const int32_t j = x >> shift;
    const int32_t chroma = 8 >> shift;
    const __m128i c1 = SpreadChroma(LoadPartial(rows.c1 + j, chroma), shift);
    const __m128i c2 = SpreadChroma(LoadPartial(rows.c2 + j, chroma), shift);
    ConvertGroup(rows, luma, c1, c2, x, 8);
  }
  if (x + 4 <= columns) {  // one group of 4 columns
    for (int32_t i = 0; i < rows.rows; ++i) luma[i] = LoadPartial(rows.luma[i] + x, 4);
    const int32_t j = x >> shift;
    const int32_t chroma = std::max(1, 4 >> shift);
    const __m128i c1 = SpreadChroma(LoadPartial(rows.c1 + j, chroma), shift);
    const __m128i c2 = SpreadChroma(LoadPartial(rows.c2 + j, chroma), shift);
    ConvertGroup(rows, luma, c1, c2, x, 4);
    x += 4;
  }
  if (x < columns) {  // the last 1 to 3 columns, in the same arithmetic
    const int16_t* lumaFrom[4] = {};
    uint8_t* outFrom[4] = {};
    ColourRowsVectorModel(ColourRowsFrom(rows, x, lumaFrom, outFrom), columns - x);
  }
}

// The scalar colour equation in groups of eight columns, the rest by the
// scalar form itself.
void ColourRowsExactSse2(const ColourRows& rows, int32_t columns) {
  const int32_t shift = rows.chromaShift;
  int32_t x = 0;
  for (; x + 8 <= columns; x += 8) {
    const int32_t j = x >> shift;
    const int32_t chroma = 8 >> shift;
    const colour_exact::ChromaTerms terms = colour_exact::MakeChromaTerms(
        SpreadChroma(LoadPartial(rows.c1 + j, chroma), shift), SpreadChroma(LoadPartial(rows.c2 + j, chroma), shift));
    for (int32_t i = 0; i < rows.rows; ++i) {
      const colour_exact::Channels c =
          colour_exact::MakeChannels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.luma[i] + x)), terms);
      StorePixels(_mm_packus_epi16(c.byte0, c.byte0), _mm_packus_epi16(c.byte1, c.byte1),
                  _mm_packus_epi16(c.byte2, c.byte2), rows.out[i] + 3 * x, 8);
    }
  }
  ColourRowsScalar(rows, x, columns);
}

}  // namespace txw2

#endif
