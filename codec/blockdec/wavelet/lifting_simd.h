// The instruction-set forms behind LiftSaturating16, LiftInt16Span, LiftInt32Span, the
// fixed-point step and Interleave16 (lifting.h, inverse_transform.h), which the
// dispatch table (codec/common/simd_dispatch.h) picks from. Each
// form gives the same samples as the per-sample model; they are declared here
// for the checkasm-style tests, which compare every form on the processor.
#pragma once

#include <cstdint>

#include "codec/blockdec/wavelet/lifting.h"
#include "codec/common/simd_cpu.h"

namespace txw2 {

#if defined(TXW2_SIMD_X86)
void LiftSaturating16Sse2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count,
                          const LiftingStep& step);
void LiftSaturating16Avx2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count,
                          const LiftingStep& step);
void LiftInt16Sse2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier,
                   int32_t shift);
void LiftInt16Avx2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t multiplier,
                   int32_t shift);
void LiftInt32Sse2(int32_t* x, const int32_t* a, const int32_t* b, int32_t count, int32_t multiplier,
                   int32_t shift);
void LiftFixed16Sse2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t q16);
void LiftFixed16Avx2(int16_t* x, const int16_t* a, const int16_t* b, int32_t count, int32_t q16);
void Interleave16Sse2(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs,
                      int32_t shift);
void Interleave16Avx2(int16_t* out, const int16_t* first, const int16_t* second, int32_t pairs,
                      int32_t shift);
#endif

}  // namespace txw2
