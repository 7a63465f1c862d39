// SPDX-License-Identifier: BSD-2-Clause
// The x86 forms of the colour table (colour_forms.h): the colour rows in
// colour_convert_sse2.cpp and colour_convert_ssse3.cpp, the grey rows in
// grey_row_sse2.cpp and grey_row_avx2.cpp, the reversible rescaling in
// reversible_lines_sse2.cpp and reversible_lines_avx2.cpp, the float rows in
// float16_row_sse2.cpp. Each gives the same bytes as its per-sample model; the
// wider forms hand their tails to the SSE2 ones.
#pragma once

#include <cstdint>

#include "codec/common/simd_cpu.h"
#include "codec/frontend/colour/colour_convert.h"

namespace txw2 {

#if defined(TXW2_SIMD_X86)
void ColourRowsVectorSse2(const ColourRows& rows, int32_t columns);
void ColourRowsVectorSsse3(const ColourRows& rows, int32_t columns);
void ColourRowsExactSse2(const ColourRows& rows, int32_t columns);
void ColourRowsExactSsse3(const ColourRows& rows, int32_t columns);
void GreyRowVectorSse2(const int16_t* samples, int32_t count, uint8_t* out);
void GreyRowVectorAvx2(const int16_t* samples, int32_t count, uint8_t* out);
void GreyRowExactSse2(const int16_t* samples, int32_t count, uint8_t* out);
void GreyRowExactAvx2(const int16_t* samples, int32_t count, uint8_t* out);
void RescaleReversible16Sse2(int16_t* samples, int32_t count, int32_t bitDepth);
void RescaleReversible16Avx2(int16_t* samples, int32_t count, int32_t bitDepth);
void Float16RowSse2(const float* samples, int32_t count, uint8_t* out);
#endif

}  // namespace txw2
