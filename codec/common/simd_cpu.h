// SPDX-License-Identifier: BSD-2-Clause
// The processor-feature query behind the features the stages' tables of
// vector forms are chosen from (codec/common/simd_features.h), and the target
// attributes of the wider forms. The query is the compiler's own
// processor-feature builtin.
#pragma once

namespace txw2 {

// TXW2_SIMD_X86: the SSE2 forms and their SSSE3 and AVX2 companions are
// built. The wider forms leave their tails to the SSE2 forms, so all need SSE2
// as the baseline: x86-64, and the 32-bit x86 builds made with -msse2.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define TXW2_SIMD_X86 1
#define TXW2_TARGET_AVX2 __attribute__((target("avx2")))
#define TXW2_TARGET_SSSE3 __attribute__((target("ssse3")))
inline bool CpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
inline bool CpuHasSsse3() { return __builtin_cpu_supports("ssse3"); }
#else
inline bool CpuHasAvx2() { return false; }
inline bool CpuHasSsse3() { return false; }
#endif

}  // namespace txw2
