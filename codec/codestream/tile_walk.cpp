#include "codec/codestream/tile_walk.h"

#include "codec/frontend/result_codes.h"

namespace txw2 {

// Placeholder bodies until the tile structure lands.
Tile* FetchTile(Codestream*, int32_t, int32_t) { return nullptr; }
Tile* CreateTile(Codestream*, int32_t) { return nullptr; }
int32_t SetUpTile(Codestream*, Tile*) { return DEC_ERR_PARAM; }
void FinishTile(Codestream*, Tile*) {}
void ReleaseTile(Codestream*, Tile*) {}
void DestroyTile(Codestream*, Tile*) {}
bool ReadNextPacket(Codestream*, Tile*, int32_t*) { return false; }
Precinct* FillPrecinct(Codestream*, Band*, int32_t, int32_t, int32_t* result) {
  *result = DEC_ERR_PARAM;
  return nullptr;
}

}  // namespace txw2
