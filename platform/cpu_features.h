// SPDX-License-Identifier: BSD-2-Clause
// The SIMD level the frame descriptor asks for, from processor identification.
#pragma once

#include <cstdint>

namespace txw2 {

// CPUID function 1: 2 when EDX bit 25 (SSE) is set, else 1 when EDX bit 23
// (MMX) is set, else 0; 0 also when the processor cannot be asked.
int32_t QuerySimdLevel();

// The level from the EDX word of CPUID function 1.
constexpr int32_t SimdLevelFromFeatures(uint32_t edx) {
  if (edx & (1u << 25)) return 2;
  if (edx & (1u << 23)) return 1;
  return 0;
}

}  // namespace txw2
