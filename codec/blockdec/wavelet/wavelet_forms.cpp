// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/wavelet/wavelet_forms.h"

#include "codec/blockdec/wavelet/lifting.h"
#include "codec/blockdec/wavelet/x86/wavelet_forms_x86.h"
#include "codec/common/simd_features.h"

namespace txw2 {

// Builds the table of wavelet kernels in layers, each overwriting entries of the one before:
// scalar models, then SSE2, then AVX2. The 32-bit integer step has no AVX2 form and keeps its SSE2
// entry. WaveletFormsInUse hands this builder to a shared holder and returns the table in use.
WaveletForms InitWaveletForms(uint32_t features) {
  WaveletForms t{LiftSaturating16Model, LiftInt16, LiftInt32, LiftFixed16, Interleave16Model};
#if defined(TXW2_SIMD_X86)
  // The AVX2 forms leave their tails to the SSE2 forms: they need its bit too.
  if ((features & kSimdSse2) == 0) return t;
  t.liftSaturating16 = LiftSaturating16Sse2;
  t.liftInt16 = LiftInt16Sse2;
  t.liftInt32 = LiftInt32Sse2;
  t.liftFixed16 = LiftFixed16Sse2;
  t.interleave16 = Interleave16Sse2;
  if ((features & kSimdAvx2) != 0) {
    t.liftSaturating16 = LiftSaturating16Avx2;
    t.liftInt16 = LiftInt16Avx2;
    t.liftFixed16 = LiftFixed16Avx2;
    t.interleave16 = Interleave16Avx2;
  }
#else
  (void)features;
#endif
  return t;
}

const WaveletForms& WaveletFormsInUse() {
  // Constructed once, on the first call; the language makes that initialisation safe when several
  // threads arrive together.
  static const SimdFormTables<WaveletForms> tables(InitWaveletForms);
  return tables.InUse();
}

}  // namespace txw2
