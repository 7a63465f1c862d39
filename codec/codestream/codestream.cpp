// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/codestream.h"

#include <algorithm>
#include <memory>

#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/precinct_allocator.h"
#include "codec/codestream/tile_walk.h"
#include "codec/common/int_math.h"
#include "codec/common/result_codes.h"
#include "codec/params/finalise.h"
#include "codec/params/param_store.h"

namespace txw2 {
namespace {

// Turns the finalised parameter store into the image area, the tile grid, the per-component tables
// and a table of empty tile entries, and also stores the decoding scope. BuildFromParameters runs
// its steps in a fixed order, because the component tables are sized by csiz and the tile counts
// divide by tile sizes that the geometry step has checked. TileRectangle later recomputes a tile's
// rectangle from those same fields, so it needs numTilesX to be set. Coordinates are summed in 64
// bits and narrowed only after a check or a clamp.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool ReadPair(ParamGroup* root, ParamKey key, int32_t* y, int32_t* x) {
  return getInt(root, key, 0, 0, y) && getInt(root, key, 0, 1, x);
}

// ISO/IEC 15444-1 B.2: image area and tile grid from the SIZ values.
int32_t ReadGeometry(Codestream* cs) {
  ParamGroup* root = cs->parameters.get();
  int32_t rsiz = 0, ysiz = 0, xsiz = 0;
  // The chain stops at the first failed read, so on an error some fields of the codestream may
  // already be overwritten.
  if (!getInt(root, ParamKey::Rsiz, 0, 0, &rsiz) || !getInt(root, ParamKey::Csiz, 0, 0, &cs->csiz) ||
      !ReadPair(root, ParamKey::XYsiz, &ysiz, &xsiz) || !ReadPair(root, ParamKey::XYOsiz, &cs->yOsiz, &cs->xOsiz) ||
      !ReadPair(root, ParamKey::XYTsiz, &cs->yTsiz, &cs->xTsiz) ||
      !ReadPair(root, ParamKey::XYTOsiz, &cs->yTOsiz, &cs->xTOsiz)) {
    return DEC_ERR_PARAM;
  }
  // Subtracting in 64 bits keeps a negative origin from overflowing; the result is narrowed only
  // after the range check below.
  int64_t height = int64_t{ysiz} - cs->yOsiz;
  int64_t width = int64_t{xsiz} - cs->xOsiz;
  if (height < 1 || width < 1 || height > INT32_MAX || width > INT32_MAX) return DEC_ERR_PARAM;
  if (cs->xTOsiz > cs->xOsiz || cs->yTOsiz > cs->yOsiz) return DEC_ERR_PARAM;
  // The first tile must reach past the image origin, or it would hold no samples. With xTOsiz 0
  // and xOsiz 100, a tile width of 100 is rejected and 101 is accepted.
  if (int64_t{cs->xTsiz} + cs->xTOsiz <= cs->xOsiz || int64_t{cs->yTsiz} + cs->yTOsiz <= cs->yOsiz) {
    return DEC_ERR_PARAM;
  }
  // These bounds protect later steps: csiz becomes a vector size in ReadComponents, and the tile
  // sizes become divisors in BuildFromParameters.
  if (cs->csiz < 1 || cs->yTsiz < 1 || cs->xTsiz < 1) return DEC_ERR_PARAM;
  cs->height = static_cast<int32_t>(height);
  cs->width = static_cast<int32_t>(width);
  cs->window = Rect{cs->yOsiz, cs->xOsiz, cs->height, cs->width};
  return DEC_OK;
}

int32_t ReadComponents(Codestream* cs) {
  ParamGroup* root = cs->parameters.get();
  cs->yRsiz.assign(static_cast<size_t>(cs->csiz), 0);
  cs->xRsiz.assign(static_cast<size_t>(cs->csiz), 0);
  cs->ssizValue.assign(static_cast<size_t>(cs->csiz), 0);
  cs->ssizSigned.assign(static_cast<size_t>(cs->csiz), 0);
  for (int32_t c = 0; c < cs->csiz; ++c) {
    if (!getInt(root, ParamKey::Ssiz_value, c, 0, &cs->ssizValue[c]) ||
        !getBool(root, ParamKey::Ssiz_signe, c, 0, &cs->ssizSigned[c]) ||
        !getInt(root, ParamKey::XYRsiz, c, 0, &cs->yRsiz[c]) || !getInt(root, ParamKey::XYRsiz, c, 1, &cs->xRsiz[c])) {
      // The four tables are indexed by the same component number, so a failed read empties them
      // together instead of leaving them half filled.
      cs->yRsiz.clear();
      cs->xRsiz.clear();
      cs->ssizValue.clear();
      cs->ssizSigned.clear();
      return DEC_ERR_PARAM;
    }
  }
  return DEC_OK;
}

}  // namespace

Rect TileRectangle(const Codestream* cs, int32_t index) {
  // Raster order: with 3 tiles per row, index 5 is row 1, column 2.
  int32_t p = index / cs->numTilesX;
  int32_t q = index % cs->numTilesX;
  int64_t ysiz = int64_t{cs->yOsiz} + cs->height;
  int64_t xsiz = int64_t{cs->xOsiz} + cs->width;
  // Grid cells are clipped to the image area. With xOsiz 10, xTOsiz 0, xTsiz 100 and width 250,
  // column 0 spans 10 to 100 and column 2 spans 200 to 260.
  int64_t ty0 = std::max<int64_t>(cs->yTOsiz + int64_t{p} * cs->yTsiz, cs->yOsiz);
  int64_t tx0 = std::max<int64_t>(cs->xTOsiz + int64_t{q} * cs->xTsiz, cs->xOsiz);
  int64_t ty1 = std::min<int64_t>(cs->yTOsiz + int64_t{p + 1} * cs->yTsiz, ysiz);
  int64_t tx1 = std::min<int64_t>(cs->xTOsiz + int64_t{q + 1} * cs->xTsiz, xsiz);
  return Rect{Clamp32(ty0), Clamp32(tx0), Clamp32(std::max<int64_t>(ty1 - ty0, 0)),
              Clamp32(std::max<int64_t>(tx1 - tx0, 0))};
}

int32_t BuildFromParameters(Codestream* cs) {
  int32_t result = finaliseGroup(cs->parameters.get());
  if (result != DEC_OK) return result;
  result = ReadGeometry(cs);
  if (result != DEC_OK) return result;
  result = ReadComponents(cs);
  if (result != DEC_OK) return result;

  int64_t ysiz = int64_t{cs->yOsiz} + cs->height;
  int64_t xsiz = int64_t{cs->xOsiz} + cs->width;
  int64_t tilesY = CeilDiv(ysiz - cs->yTOsiz, cs->yTsiz);
  int64_t tilesX = CeilDiv(xsiz - cs->xTOsiz, cs->xTsiz);
  // Because the image origin lies inside the first tile, neither count exceeds the image's extent
  // on its axis, so the product fits in 64 bits.
  if (tilesY < 1 || tilesX < 1 || tilesY * tilesX > kMaxTiles) return DEC_ERR_PARAM;
  cs->numTilesY = static_cast<int32_t>(tilesY);
  cs->numTilesX = static_cast<int32_t>(tilesX);
  cs->tiles = std::vector<TileEntry>(static_cast<size_t>(tilesY * tilesX));
  AttachFrameGroups(cs->parameters.get(), cs->csiz, static_cast<int32_t>(cs->tiles.size()));

  cs->chunkPool = std::make_unique<ChunkPool>();
  cs->precinctAllocator = std::make_unique<PrecinctAllocator>();
  cs->firstComponent = 0;
  cs->componentCount = cs->csiz;
  cs->reduction = 0;
  cs->minimumLevels = kStartMinimumLevels;
  cs->layerLimit = kNoLayerLimit;
  cs->maximumLayers = 1;
  return DEC_OK;
}

void SetDecodingScope(Codestream* cs, int32_t firstComponent, int32_t componentCount, int32_t reduction,
                      int32_t layerLimit, const Rect& window) {
  cs->firstComponent = firstComponent;
  cs->componentCount = componentCount;
  cs->reduction = reduction;
  // GatherSegments stops at the first layer index not below its limit, so a limit of 65535 admits
  // layers 0 to 65534.
  cs->layerLimit = layerLimit <= 0 ? kNoLayerLimit : layerLimit;
  cs->window = window;
}

Codestream::~Codestream() {
  // Member destructors run after this body, so the pools and the store still exist while
  // DestroyTile works.
  for (TileEntry& entry : tiles) {
    if (entry.tile != nullptr) DestroyTile(this, entry.tile.get());
  }
  currentTile = nullptr;
}

}  // namespace txw2
