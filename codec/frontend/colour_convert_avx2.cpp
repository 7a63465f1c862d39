// AVX2 forms of the vectorised converters: the per-sample arithmetic of the
// SSE2 forms (colour_convert_simd.h) on sixteen columns at a time, and the
// three byte planes woven into packed pixels by byte shuffles instead of
// shifts. Each loop covers whole groups of sixteen columns and hands the rest
// to the SSE2 form, so nothing outside the rows is read or written.
#include "codec/frontend/colour_convert_simd.h"

#if defined(TXW2_SIMD_X86)
#include <immintrin.h>

#include "codec/frontend/colour_weights.h"

namespace txw2 {
namespace {

TXW2_TARGET_AVX2 inline __m256i Load16(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// (C x w) >> 19: the high half of the 16 x 16 product, then 3 more bits.
TXW2_TARGET_AVX2 inline __m256i VectorTerm(__m256i chroma, int32_t weight) {
  return _mm256_srai_epi16(_mm256_mulhi_epi16(chroma, _mm256_set1_epi16(static_cast<int16_t>(weight))), 3);
}

// The chroma of 16 columns, one sample per column: 16, 8 or 4 samples read,
// exactly those the columns use.
TXW2_TARGET_AVX2 inline __m256i SpreadChroma(const int16_t* chroma, int32_t shift) {
  if (shift == 0) return Load16(chroma);
  if (shift == 1) {
    const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma)));
    return _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
  }
  const __m256i v = _mm256_cvtepu16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(chroma)));
  const __m256i twice = _mm256_or_si256(v, _mm256_slli_epi64(v, 16));
  return _mm256_or_si256(twice, _mm256_slli_epi64(twice, 32));
}

// One output block of 16 packed bytes from the three 16-byte planes.
TXW2_TARGET_AVX2 inline __m128i Weave(__m128i p0, __m128i p1, __m128i p2, __m128i m0, __m128i m1, __m128i m2) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(p0, m0), _mm_shuffle_epi8(p1, m1)),
                      _mm_shuffle_epi8(p2, m2));
}

// Writes 16 pixels as 48 packed bytes: byte 3p + k of the output is byte p of
// plane k. The planes are the 16-bit values b0, b1, b2 saturated to bytes.
TXW2_TARGET_AVX2 inline void StorePixels(__m256i b0, __m256i b1, __m256i b2, uint8_t* out) {
  // The pack works per 128-bit half; the permute brings plane 0 to the low
  // half and plane 1 to the high half (plane 2 to the low half of the second).
  const __m256i planes01 = _mm256_permute4x64_epi64(_mm256_packus_epi16(b0, b1), 0xD8);
  const __m256i planes22 = _mm256_permute4x64_epi64(_mm256_packus_epi16(b2, b2), 0xD8);
  const __m128i p0 = _mm256_castsi256_si128(planes01);
  const __m128i p1 = _mm256_extracti128_si256(planes01, 1);
  const __m128i p2 = _mm256_castsi256_si128(planes22);
  const __m128i out0 = Weave(p0, p1, p2,
                             _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5),
                             _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1),
                             _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1));
  const __m128i out1 = Weave(p0, p1, p2,
                             _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1),
                             _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10),
                             _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1));
  const __m128i out2 = Weave(p0, p1, p2,
                             _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1),
                             _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1),
                             _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), out0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), out1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), out2);
}

// Sixteen columns of every row from chroma already spread over the columns.
TXW2_TARGET_AVX2 inline void ConvertSixteen(const ColourRows& rows, __m256i c1, __m256i c2, int32_t x) {
  const __m256i bias = _mm256_set1_epi16(128);
  const __m256i t0 = _mm256_adds_epi16(VectorTerm(c2, kWeightC2ToByte0), bias);
  const __m256i t1 = _mm256_subs_epi16(
      bias, _mm256_adds_epi16(VectorTerm(c2, kWeightC2ToByte1), VectorTerm(c1, kWeightC1ToByte1)));
  const __m256i t2 = _mm256_adds_epi16(VectorTerm(c1, kWeightC1ToByte2), bias);
  for (int32_t i = 0; i < rows.rows; ++i) {
    const __m256i y5 = _mm256_srai_epi16(Load16(rows.luma[i] + x), 5);
    StorePixels(_mm256_adds_epi16(y5, t0), _mm256_adds_epi16(y5, t1), _mm256_adds_epi16(y5, t2),
                rows.out[i] + 3 * x);
  }
}

}  // namespace

TXW2_TARGET_AVX2 void ColourRowsVectorAvx2(const ColourRows& rows, int32_t columns) {
  const int32_t shift = rows.chromaShift;
  int32_t x = 0;
  for (; x + 16 <= columns; x += 16) {
    const int32_t j = x >> shift;
    ConvertSixteen(rows, SpreadChroma(rows.c1 + j, shift), SpreadChroma(rows.c2 + j, shift), x);
  }
  if (x == columns) return;
  // The last 4 to 12 columns: x is a multiple of 16, so chroma sample x >> shift
  // starts the rest exactly.
  const int16_t* luma[4] = {};
  uint8_t* out[4] = {};
  for (int32_t i = 0; i < rows.rows; ++i) {
    luma[i] = rows.luma[i] + x;
    out[i] = rows.out[i] + 3 * x;
  }
  const ColourRows rest{luma, out, rows.rows, rows.c1 + (x >> shift), rows.c2 + (x >> shift), shift};
  ColourRowsVectorSse2(rest, columns - x);
}

// 32 samples per step; the pack interleaves the 128-bit halves and the permute
// restores the order.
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

}  // namespace txw2

#endif
