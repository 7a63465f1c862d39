// Vectorised forms of the converters, each next to the plain model of its
// per-sample arithmetic. The vector forms compute exactly what the model does;
// the model is what the checkasm-style tests compare them against.
#pragma once

#include <cstdint>

#include "codec/common/simd_cpu.h"
#include "codec/frontend/colour/colour_convert.h"

namespace txw2 {

// Three components, over the columns [0, columns), any count: the vectorised
// form takes groups of 8 and 4 pixels and the last 1 to 3 by its model, so a
// pixel's bytes never depend on where the row starts or ends. Per pixel, with
// Y5 = floor(Y / 32):
//   byte 0 = Y5 + floor(C2 x 22970 / 2^19) + 128
//   byte 1 = Y5 + 128 - (floor(C2 x 11700 / 2^19) + floor(C1 x 5638 / 2^19))
//   byte 2 = Y5 + floor(C1 x 29032 / 2^19) + 128
// each saturated to 0..255. Each product is the high half of the 32-bit
// product shifted right by 3 more: it truncates where the scalar form rounds.
void ColourRowsVector(const ColourRows& rows, int32_t columns);
void ColourRowsVectorModel(const ColourRows& rows, int32_t columns);

// One 16-bit component, over [0, count), any count (the 8-pixel groups, the
// last 1 to 7 pixels by the model): byte = saturate(floor(s / 32) + 128).
void GreyRowVector(const int16_t* samples, int32_t count, uint8_t* out);
void GreyRowVectorModel(const int16_t* samples, int32_t count, uint8_t* out);

// The scalar equations' bytes with vector instructions: ColourRowsScalar over
// [0, columns) and GreyRowScalar over [0, count), any width (the forms convert
// groups and hand the rest to the scalar forms).
void ColourRowsExact(const ColourRows& rows, int32_t columns);
void GreyRowExact(const int16_t* samples, int32_t count, uint8_t* out);

// The instruction-set forms that ColourRowsVector (SSSE3 when the processor
// has it, else SSE2) and GreyRowVector (AVX2, else SSE2) pick from per call,
// declared for the checkasm-style tests. Same arguments, same bytes. The
// colours gain nothing from AVX2 over SSSE3: the packed stores bound them.
// The rows moved on to column x, a multiple of the chroma factor, so that
// chroma sample x >> shift starts them exactly; `luma` and `out` hold the
// moved row pointers (rows.rows of them).
inline ColourRows ColourRowsFrom(const ColourRows& rows, int32_t x, const int16_t** luma, uint8_t** out) {
  for (int32_t i = 0; i < rows.rows; ++i) {
    luma[i] = rows.luma[i] + x;
    out[i] = rows.out[i] + 3 * x;
  }
  const int32_t j = x >> rows.chromaShift;
  return ColourRows{luma, out, rows.rows, rows.c1 + j, rows.c2 + j, rows.chromaShift};
}

#if defined(TXW2_SIMD_X86)
void ColourRowsVectorSse2(const ColourRows& rows, int32_t columns);
void ColourRowsVectorSsse3(const ColourRows& rows, int32_t columns);
void GreyRowVectorSse2(const int16_t* samples, int32_t count, uint8_t* out);
void GreyRowVectorAvx2(const int16_t* samples, int32_t count, uint8_t* out);
void ColourRowsExactSse2(const ColourRows& rows, int32_t columns);
void ColourRowsExactSsse3(const ColourRows& rows, int32_t columns);
void GreyRowExactSse2(const int16_t* samples, int32_t count, uint8_t* out);
void GreyRowExactAvx2(const int16_t* samples, int32_t count, uint8_t* out);
#endif

}  // namespace txw2
