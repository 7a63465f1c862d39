#include "codec/codestream/codestream.h"

#include "codec/frontend/result_codes.h"

namespace txw2 {

GridRect TileRectangle(const Codestream* codestream, int32_t index) {
  (void)codestream;
  (void)index;
  return GridRect{};
}

int32_t BuildFromParameters(Codestream* codestream) {
  (void)codestream;
  return DEC_ERR_PARAM;
}

void SetDecodingScope(Codestream* codestream, int32_t firstComponent, int32_t componentCount,
                      int32_t reduction, int32_t layerLimit, const GridRect& window) {
  codestream->firstComponent = firstComponent;
  codestream->componentCount = componentCount;
  codestream->reduction = reduction;
  codestream->layerLimit = layerLimit <= 0 ? kNoLayerLimit : layerLimit;
  codestream->window = window;
}

void CloseCodestream(Codestream* codestream) {
  if (codestream == nullptr) return;
  delete codestream->reader;
  delete codestream->source;
  delete codestream;
}

}  // namespace txw2
