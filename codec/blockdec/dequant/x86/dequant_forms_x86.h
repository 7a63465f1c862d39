// SPDX-License-Identifier: BSD-2-Clause
// The x86 forms of the dequantisation table (dequant_forms.h): SSE2 in
// dequantise_sse2.cpp, AVX2 in dequantise_avx2.cpp. Each gives the same
// samples as its per-sample model in dequantise.cpp; the AVX2 forms hand their
// tails to the SSE2 ones.
#pragma once

#include <cstdint>

#include "codec/common/simd_cpu.h"

namespace txw2 {

#if defined(TXW2_SIMD_X86)
void ConvertFixed16Sse2(const uint32_t* words, int16_t* out, int32_t count, int32_t multiplier);
void ConvertFixed16Avx2(const uint32_t* words, int16_t* out, int32_t count, int32_t multiplier);
void ConvertReversible16Sse2(const uint32_t* words, int16_t* out, int32_t count, int32_t t);
void ConvertReversible16Avx2(const uint32_t* words, int16_t* out, int32_t count, int32_t t);
#endif

}  // namespace txw2
