#include "codec/params/segment_translation.h"

#include "codec/params/param_store.h"

namespace txw2 {

// Not yet filled in: every segment is refused.
bool translateSegment(ParamGroup* root, uint16_t markerCode, int32_t bodyLength, const uint8_t* body,
                      int32_t tileIndex, int32_t tilePartIndex) {
  (void)root, (void)markerCode, (void)bodyLength, (void)body, (void)tileIndex, (void)tilePartIndex;
  return false;
}

}  // namespace txw2
