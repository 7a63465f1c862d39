// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/dequant/dequant_forms.h"

#include "codec/blockdec/dequant/dequantise.h"
#include "codec/blockdec/dequant/x86/dequant_forms_x86.h"
#include "codec/common/simd_features.h"

namespace txw2 {

DequantForms InitDequantForms(uint32_t features) {
  DequantForms t{ConvertFixed16SpanModel, ConvertReversible16SpanModel};
#if defined(TXW2_SIMD_X86)
  // The AVX2 forms leave their tails to the SSE2 forms: they need its bit too.
  if ((features & kSimdSse2) == 0) return t;
  t.convertFixed16 = ConvertFixed16Sse2;
  t.convertReversible16 = ConvertReversible16Sse2;
  if ((features & kSimdAvx2) != 0) {
    t.convertFixed16 = ConvertFixed16Avx2;
    t.convertReversible16 = ConvertReversible16Avx2;
  }
#else
  (void)features;
#endif
  return t;
}

const DequantForms& DequantFormsInUse() {
  static const SimdFormTables<DequantForms> tables(InitDequantForms);
  return tables.InUse();
}

}  // namespace txw2
