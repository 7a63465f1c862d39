#include "platform/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <intrin.h>
#endif

namespace txw2 {

int32_t QuerySimdLevel() {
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

}  // namespace txw2
