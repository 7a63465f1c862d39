// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/api/siz_setup.h"

#include "codec/common/int_math.h"
#include "codec/params/finalise.h"
#include "codec/params/param_store.h"

namespace txw2 {
namespace {

// Canvas and sampling factor of one subsampled chroma component.
void SetChroma(ParamGroup* store, int32_t component, int32_t height, int32_t width, int32_t factor) {
  // Rounding up keeps the sample that covers a partial last block: a height of 5 with factor 2
  // gives 3 chroma rows, where plain division would give 2.
  setInt(store, ParamKey::Canvas, component, 0, static_cast<int32_t>(CeilDiv(height, factor)));
  setInt(store, ParamKey::Canvas, component, 1, static_cast<int32_t>(CeilDiv(width, factor)));
  setInt(store, ParamKey::XYRsiz, component, 0, factor);
  setInt(store, ParamKey::XYRsiz, component, 1, factor);
}

}  // namespace

int32_t SetupSiz(ParamGroup* store, const FrameDescriptor& descriptor) {
  // Any depth other than 24 is taken as a single component of that many bits, so 16 gives Csiz 1
  // and a depth of 16.
  const bool threeComponents = descriptor.bitsPerPixel == 24;
  setInt(store, ParamKey::Csiz, 0, 0, threeComponents ? 3 : 1);
  setInt(store, ParamKey::Ssiz_value, 0, 0, threeComponents ? 8 : descriptor.bitsPerPixel);
  setInt(store, ParamKey::Ssiz_signe, 0, 0, 0);
  // Components 1 and 2 at full size stay unwritten: their rows repeat row 0
  // (factor 1).
  const ChromaSampling sampling = threeComponents ? SamplingOfCode(descriptor.samplingCode) : ChromaSampling::kFull;
  const int32_t factor = ChromaFactor(sampling);
  // SetChroma divides the full picture size, not a canvas already stored, so it can run before
  // component 0 is written below.
  if (factor > 1) {
    for (int32_t k = 1; k <= 2; ++k) SetChroma(store, k, descriptor.height, descriptor.width, factor);
  }
  setInt(store, ParamKey::Canvas, 0, 0, descriptor.height);
  setInt(store, ParamKey::Canvas, 0, 1, descriptor.width);
  setInt(store, ParamKey::XYRsiz, 0, 0, 1);
  setInt(store, ParamKey::XYRsiz, 0, 1, 1);
  // Runs last, once every value above is stored; its result is returned unchanged.
  return finaliseGroup(store);
}

}  // namespace txw2
