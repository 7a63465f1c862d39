// SPDX-License-Identifier: BSD-2-Clause
#include "platform/cpu_features.h"

#include <algorithm>
#include <cstdlib>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <intrin.h>
#endif

namespace txw2 {
namespace {

int32_t ProcessorSimdLevel() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;  // function 1 not offered
  return SimdLevelFromFeatures(edx);
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
  int registers[4] = {};
  __cpuid(registers, 1);
  return SimdLevelFromFeatures(static_cast<uint32_t>(registers[3]));
#else
  return 0;
#endif
}

}  // namespace

// Off Windows, TXW2_SIMD_LEVEL (0, 1 or 2) lowers the level the processor
// offers, so that tools and tests can compare the scalar and vector forms
// through the transform; it never raises it.
int32_t QuerySimdLevel() {
  const int32_t level = ProcessorSimdLevel();
#if !defined(_WIN32)
  if (const char* forced = std::getenv("TXW2_SIMD_LEVEL")) {
    if (forced[0] >= '0' && forced[0] <= '2' && forced[1] == '\0') return std::min(level, forced[0] - '0');
  }
#endif
  return level;
}

}  // namespace txw2
