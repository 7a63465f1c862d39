#include "codec/codestream/tile_component.h"

#include "codec/frontend/result_codes.h"

namespace txw2 {

int32_t BuildTileComponents(Codestream*, Tile*) { return DEC_ERR_PARAM; }
void ProjectWindow(Codestream*, Tile*) {}
void DestroyTileComponents(Tile*) {}
TileComponent* ScopeComponent(Tile*, int32_t) { return nullptr; }
Resolution* HighestDecodedResolution(TileComponent*) { return nullptr; }
int32_t DecodedResolutionCount(const TileComponent*) { return 0; }
Resolution* LowerResolution(Resolution* resolution) {
  return resolution->r == 0 ? nullptr : resolution - 1;
}
Band* ResolutionBand(Resolution* resolution, int32_t b) {
  if (b < resolution->firstBand || b > resolution->lastBand) return nullptr;
  return &resolution->bands[b - resolution->firstBand];
}
int32_t ResolutionLevel(const Resolution* resolution) { return resolution->level; }
int32_t FirstBlockRowHeight(const Band*) { return 0; }

}  // namespace txw2
