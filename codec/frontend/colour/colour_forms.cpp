// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/colour/colour_forms.h"

#include "codec/common/simd_features.h"
#include "codec/frontend/colour/colour_convert.h"
#include "codec/frontend/colour/reversible_lines.h"
#include "codec/frontend/colour/single_component_convert.h"
#include "codec/frontend/colour/x86/colour_forms_x86.h"

namespace txw2 {

ColourForms InitColourForms(uint32_t features) {
  ColourForms t{ColourRowsVectorModel, ColourRowsExactModel, GreyRowVectorModel,
                GreyRowScalar,         RescaleReversible16,  Float16RowScalar};
#if defined(TXW2_SIMD_X86)
  // The wider forms leave their tails to the SSE2 forms: they need its bit too.
  if ((features & kSimdSse2) == 0) return t;
  t.colourRowsVector = ColourRowsVectorSse2;
  t.colourRowsExact = ColourRowsExactSse2;
  t.greyRowVector = GreyRowVectorSse2;
  t.greyRowExact = GreyRowExactSse2;
  t.rescaleReversible16 = RescaleReversible16Sse2;
  t.float16Row = Float16RowSse2;
  // The colours gain nothing from AVX2 over SSSE3: the packed stores bound them.
  if ((features & kSimdSsse3) != 0) {
    t.colourRowsVector = ColourRowsVectorSsse3;
    t.colourRowsExact = ColourRowsExactSsse3;
  }
  if ((features & kSimdAvx2) != 0) {
    t.greyRowVector = GreyRowVectorAvx2;
    t.greyRowExact = GreyRowExactAvx2;
    t.rescaleReversible16 = RescaleReversible16Avx2;
  }
#else
  (void)features;
#endif
  return t;
}

const ColourForms& ColourFormsInUse() {
  static const SimdFormTables<ColourForms> tables(InitColourForms);
  return tables.InUse();
}

}  // namespace txw2
