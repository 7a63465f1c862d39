// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/tile_walk.h"

#include <algorithm>
#include <memory>

#include "codec/codestream/codestream.h"
#include "codec/codestream/marker_reader.h"
#include "codec/codestream/packet_header_stream.h"
#include "codec/codestream/packet_iterator.h"
#include "codec/codestream/packet_reader.h"
#include "codec/codestream/precinct.h"
#include "codec/codestream/tile_component.h"
#include "codec/codestream/tile_parameters.h"
#include "codec/common/result_codes.h"

namespace txw2 {

namespace {

bool MeetsWindow(const Codestream* codestream, const Tile* tile) {
  const Rect& w = codestream->window;
  return tile->height > 0 && tile->width > 0 && w.height > 0 && w.width > 0 &&
         int64_t{tile->y0} < int64_t{w.y0} + w.height && int64_t{w.y0} < int64_t{tile->y0} + tile->height &&
         int64_t{tile->x0} < int64_t{w.x0} + w.width && int64_t{w.x0} < int64_t{tile->x0} + tile->width;
}

// Components 0, 1 and 2 under a component transform must agree in
// reversibility and subsampling.
bool ColourTransformFits(Codestream* codestream, Tile* tile) {
  if (tile->componentCount < 3) return false;
  const int32_t rev = ReadReversible(codestream, tile, 0);
  for (size_t c = 1; c < 3; ++c) {
    if (ReadReversible(codestream, tile, static_cast<int32_t>(c)) != rev ||
        codestream->yRsiz[c] != codestream->yRsiz[0] || codestream->xRsiz[c] != codestream->xRsiz[0]) {
      return false;
    }
  }
  return true;
}

bool EntryHolds(const Codestream* codestream, const Tile* tile) {
  const size_t index = static_cast<size_t>(tile->index);
  return index < codestream->tiles.size() && codestream->tiles[index].tile.get() == tile;
}

// The iterator has nothing to give while the tile-part is open (its volumes
// are used up until a later tile-part brings more): what is left of the
// tile-part is passed over, as the drain of the tile-part walk does, and the
// marker behind it is read (the next SOT, or the end of the data).
void EndOpenTilePart(Codestream* codestream, Tile* tile) {
  if (codestream->currentTile != tile) return;
  ByteSource* source = codestream->source.get();
  const int64_t left = codestream->tilePartEnd - (source->consumed - source->overrun);
  if (left > 0) Skip(source, left);
  if (ReadMarker(codestream->reader.get(), false) && codestream->reader->marker == kMarkerSot) {
    codestream->currentTile = nullptr;
  }
}

}  // namespace

Tile::Tile() = default;
Tile::~Tile() = default;

Tile* CreateTile(Codestream* codestream, int32_t index) {
  TileEntry& entry = codestream->tiles[static_cast<size_t>(index)];
  entry.tile = std::make_unique<Tile>();
  Tile* tile = entry.tile.get();
  tile->codestream = codestream;
  tile->index = index;
  const Rect rect = TileRectangle(codestream, index);
  tile->y0 = rect.y0;
  tile->x0 = rect.x0;
  tile->height = rect.height;
  tile->width = rect.width;
  return tile;
}

Tile* FetchTile(Codestream* codestream, int32_t yIndex, int32_t xIndex) {
  if (yIndex < 0 || xIndex < 0 || yIndex >= codestream->numTilesY || xIndex >= codestream->numTilesX) {
    return nullptr;
  }
  const int32_t index = yIndex * codestream->numTilesX + xIndex;
  TileEntry& entry = codestream->tiles[static_cast<size_t>(index)];
  if (entry.released) return nullptr;
  if (entry.tile == nullptr) {
    Tile* tile = CreateTile(codestream, index);
    if (codestream->source != nullptr && !MeetsWindow(codestream, tile)) {
      DestroyTile(codestream, tile);
      return nullptr;
    }
    if (SetUpTile(codestream, tile) != DEC_OK) return nullptr;
  }
  Tile* tile = entry.tile.get();
  if (tile == nullptr || tile->hold == TileHold::kReleased || tile->progress == TileProgress::kCreated) {
    return nullptr;
  }
  if (tile->hold == TileHold::kNone) ++codestream->openTiles;
  tile->hold = TileHold::kFetched;
  return tile;
}

int32_t SetUpTile(Codestream* codestream, Tile* tile) {
  tile->componentCount = codestream->csiz;
  int32_t readResult = DEC_OK;
  bool headerRead = true;
  if (tile->progress == TileProgress::kCreated && codestream->source != nullptr) {
    readResult = ReadTilePart(codestream, tile, &headerRead);
  }
  ReadTileCoding(codestream, tile);
  codestream->maximumLayers = std::max(codestream->maximumLayers, tile->layers);
  if (BuildTileComponents(codestream, tile) != DEC_OK) return DEC_ERR_PARAM;
  if (tile->colourTransform && !ColourTransformFits(codestream, tile)) return DEC_ERR_PARAM;
  tile->packetCount = static_cast<int32_t>(std::min<int64_t>(tile->precinctCount * tile->layers, INT32_MAX));
  tile->packetsRead = 0;
  if (tile->progress == TileProgress::kCreated) tile->progress = TileProgress::kSetUp;
  tile->iterator = std::make_unique<PacketIterator>();
  tile->iterator->tile = tile;
  StartIterator(tile->iterator.get());
  ProjectWindow(codestream, tile);
  if (!headerRead || tile->packetCount == 0) {
    // The tile decodes with no data (or has no packets at all, so no packet
    // count will ever finish it). A damaged first tile-part is reported; data
    // that simply ended is not.
    FinishTile(codestream, tile);
    return headerRead ? DEC_OK : readResult;
  }
  return DEC_OK;
}

void FinishTile(Codestream* codestream, Tile* tile) {
  if (tile->progress == TileProgress::kSetUp) {
    tile->progress = TileProgress::kDone;
    if (codestream->currentTile == tile) codestream->currentTile = nullptr;
    CompleteTilePrecincts(codestream, tile);
  }
  if (tile->hold == TileHold::kReleased && EntryHolds(codestream, tile)) DestroyTile(codestream, tile);
}

void ReleaseTile(Codestream* codestream, Tile* tile) {
  if (tile == nullptr || tile->hold == TileHold::kReleased) return;
  FinishTilePrecincts(codestream, tile);
  const bool fetched = tile->hold == TileHold::kFetched;
  tile->hold = TileHold::kReleased;
  if (fetched && codestream->openTiles > 0) --codestream->openTiles;
  if (tile->progress == TileProgress::kDone) DestroyTile(codestream, tile);
}

void DestroyTile(Codestream* codestream, Tile* tile) {
  DestroyTileGroups(codestream, tile);
  tile->iterator.reset();
  DropTilePrecincts(codestream, tile);
  DestroyTileComponents(tile);
  DestroyHeaderStream(tile);
  if (codestream->currentTile == tile) codestream->currentTile = nullptr;
  if (EntryHolds(codestream, tile)) {
    TileEntry& entry = codestream->tiles[static_cast<size_t>(tile->index)];
    entry.released = true;
    entry.tile.reset();
  }
}

int32_t ReadNextPacket(Codestream* codestream, Tile* tile, bool* read) {
  *read = false;
  PacketPosition position;
  if (tile->iterator == nullptr || !NextPacket(tile->iterator.get(), &position)) return DEC_OK;
  Precinct* precinct = GetPrecinct(codestream, position.resolution, position.yIndex, position.xIndex);
  if (precinct == nullptr) return DEC_OK;
  const int32_t result = ReadPacket(codestream, tile, precinct, read);
  if (!*read) return result;
  CountPacket(codestream, tile, precinct);  // may finish, and so destroy, a released tile
  return DEC_OK;
}

// Reads packets in codestream order, whichever precinct they belong to, until
// the precinct of the code-block holds its wanted layers (ISO/IEC 15444-1 B.9:
// packets follow the tile's progression).
int32_t FillPrecinct(Codestream* codestream, Band* band, int32_t yIndex, int32_t xIndex, Precinct** filled) {
  *filled = nullptr;
  Resolution* resolution = band->resolution;
  Tile* tile = resolution->tileComponent->tile;
  const int32_t py = (yIndex >> band->log2BlocksPerPrecinctY) - resolution->precincts.firstY;
  const int32_t px = (xIndex >> band->log2BlocksPerPrecinctX) - resolution->precincts.firstX;
  Precinct* precinct = GetPrecinct(codestream, resolution, py, px);
  if (precinct == nullptr) return DEC_ERR_PARAM;
  PrecinctEntry* entry = precinct->entry;
  auto held = [entry, precinct] { return entry->state == PrecinctState::kValid && entry->record == precinct; };
  int32_t result = DEC_OK;
  if (codestream->source != nullptr) {
    while (tile->progress != TileProgress::kDone && held() && precinct->layersRead < precinct->layersWanted) {
      bool open = true;
      if (codestream->currentTile != tile) result = ReadTilePart(codestream, tile, &open);
      if (!open) {
        FinishTile(codestream, tile);
        break;
      }
      bool read = false;
      result = ReadNextPacket(codestream, tile, &read);
      if (read) continue;
      if (result != DEC_OK) break;
      EndOpenTilePart(codestream, tile);
      result = ReadTilePart(codestream, tile, &open);
      if (result != DEC_OK) break;
    }
  }
  if (result != DEC_OK) {
    FinishTile(codestream, tile);
    return result;
  }
  if (!held()) return DEC_ERR_PARAM;
  // A precinct first met after the tile finished gets no packets any more: it
  // is complete as Finish tile makes the ones that existed then, so that its
  // record goes back once its code-blocks are decoded instead of staying to
  // the end of the frame.
  if (tile->progress == TileProgress::kDone && !precinct->complete) {
    precinct->complete = 1;
    if (precinct->layersRead == 0) precinct->empty = 1;
  }
  *filled = precinct;
  return DEC_OK;
}

}  // namespace txw2
