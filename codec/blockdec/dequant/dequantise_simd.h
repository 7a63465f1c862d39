// The instruction-set forms behind ConvertFixed16Span and
// ConvertReversible16Span (dequantise.h), which pick one per call. Each gives
// the same samples as the per-sample model; they are declared here for the
// checkasm-style tests, which compare every form on the processor.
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
