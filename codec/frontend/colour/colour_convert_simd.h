// Vectorised forms of the converters, each next to the plain model of its
// per-sample arithmetic. The vector forms compute exactly what the model does;
// the model is what the checkasm-style tests compare them against.
#pragma once

#include <cstdint>

#include "codec/common/simd_cpu.h"
#include "codec/frontend/colour/colour_convert.h"

namespace txw2 {

// Three components, over the columns [0, columns) with columns a multiple of 4
// (the 4-pixel groups of the vectorised form). Per pixel, with Y5 = floor(Y / 32):
//   byte 0 = Y5 + floor(C2 x 22970 / 2^19) + 128
//   byte 1 = Y5 + 128 - (floor(C2 x 11700 / 2^19) + floor(C1 x 5638 / 2^19))
//   byte 2 = Y5 + floor(C1 x 29032 / 2^19) + 128
// each saturated to 0..255. Each product is the high half of the 32-bit
// product shifted right by 3 more: it truncates where the scalar form rounds.
void ColourRowsVector(const ColourRows& rows, int32_t columns);
void ColourRowsVectorModel(const ColourRows& rows, int32_t columns);

// One 16-bit component, over [0, count) with count a multiple of 8 (the
// 8-pixel groups): byte = saturate(floor(s / 32) + 128).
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
