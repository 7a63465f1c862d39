// SPDX-License-Identifier: BSD-2-Clause
// The x86 forms of the wavelet table (wavelet_forms.h): SSE2 in
// lifting_sse2.cpp, AVX2 in lifting_avx2.cpp. Each gives the same samples as
// its per-sample model in lifting.cpp; the AVX2 forms hand their tails to the
// SSE2 ones.
#pragma once

#include <cstdint>

#include "codec/blockdec/wavelet/lifting.h"
#include "codec/common/simd_cpu.h"

namespace txw2 {

#if defined(TXW2_SIMD_X86)
void LiftSaturating16Sse2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, const LiftingStep& step);
void LiftSaturating16Avx2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, const LiftingStep& step);
void LiftInt16Sse2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier, int32_t shift);
void LiftInt16Avx2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier, int32_t shift);
void LiftInt32Sse2(int32_t* x, const int32_t* a, const int32_t* b, int32_t count, int32_t multiplier, int32_t shift);
void LiftFixed16Sse2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t q16);
void LiftFixed16Avx2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t q16);
void Interleave16Sse2(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs, int32_t shift);
void Interleave16Avx2(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs, int32_t shift);
#endif

}  // namespace txw2
