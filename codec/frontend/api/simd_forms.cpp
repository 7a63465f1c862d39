// The forms of every stage for a set of processor features: the per-sample
// models first, then the SSE2 forms over them, then the SSSE3 and AVX2 forms
// where they exist. This is the one place that names the forms; it sits in the
// top layer of the codec because it reaches every stage's forms, while the
// table's choice and the mask stay with the processor-feature query in
// codec/common.
#include "codec/common/simd_dispatch.h"
#include "codec/frontend/colour/colour_convert.h"
#include "codec/frontend/colour/colour_convert_simd.h"
#include "codec/frontend/colour/reversible_lines.h"
#include "codec/frontend/colour/single_component_convert.h"

namespace txw2 {
namespace {

void ColourRowsExactModel(const ColourRows& rows, int32_t columns) { ColourRowsScalar(rows, 0, columns); }

}  // namespace

SimdForms ChooseSimdForms(uint32_t features) {
  SimdForms t{"model",
              features,
              ColourRowsVectorModel,
              ColourRowsExactModel,
              GreyRowVectorModel,
              GreyRowScalar,
              RescaleReversible16,
              Float16RowScalar};
#if defined(TXW2_SIMD_X86)
  // The wider forms leave their tails to the SSE2 forms: they need its bit too.
  if ((features & kSimdSse2) == 0) return t;
  t.name = "sse2";
  t.colourRowsVector = ColourRowsVectorSse2;
  t.greyRowVector = GreyRowVectorSse2;
  t.colourRowsExact = ColourRowsExactSse2;
  t.greyRowExact = GreyRowExactSse2;
  t.rescaleReversible16 = RescaleReversible16Sse2;
  t.float16Row = Float16RowSse2;
  if ((features & kSimdSsse3) != 0) {
    t.name = "ssse3";
    t.colourRowsVector = ColourRowsVectorSsse3;
    t.colourRowsExact = ColourRowsExactSsse3;
  }
  if ((features & kSimdAvx2) != 0) {
    t.name = "avx2";
    t.greyRowVector = GreyRowVectorAvx2;
    t.greyRowExact = GreyRowExactAvx2;
    t.rescaleReversible16 = RescaleReversible16Avx2;
  }
#endif
  return t;
}


}  // namespace txw2
