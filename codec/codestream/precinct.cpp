// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/precinct.h"

#include <algorithm>

#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/geometry.h"
#include "codec/codestream/precinct_allocator.h"
#include "codec/codestream/tag_tree.h"
#include "codec/codestream/tile_component.h"
#include "codec/codestream/tile_walk.h"

namespace txw2 {

namespace {

int32_t BandCount(const Resolution* resolution) { return resolution->lastBand - resolution->firstBand + 1; }

// Rectangles are half-open: a height of 64 from y0 0 ends before row 64, so it does not meet one
// starting there. Empty ones meet nothing, and the 64-bit sums keep far edges from overflowing.
bool Meets(const Rect& a, const Rect& b) {
  return a.height > 0 && a.width > 0 && b.height > 0 && b.width > 0 && int64_t{a.y0} < int64_t{b.y0} + b.height &&
         int64_t{b.y0} < int64_t{a.y0} + a.height && int64_t{a.x0} < int64_t{b.x0} + b.width &&
         int64_t{b.x0} < int64_t{a.x0} + a.width;
}

// Disjoint rectangles give size 0 instead of a negative size. Rows 0 to 63 clipped with 40 to 139
// give y0 40 and height 24.
Rect Clip(const Rect& a, const Rect& b) {
  const int64_t y0 = std::max(a.y0, b.y0);
  const int64_t x0 = std::max(a.x0, b.x0);
  const int64_t y1 = std::min(int64_t{a.y0} + a.height, int64_t{b.y0} + b.height);
  const int64_t x1 = std::min(int64_t{a.x0} + a.width, int64_t{b.x0} + b.width);
  return Rect{static_cast<int32_t>(y0), static_cast<int32_t>(x0), static_cast<int32_t>(std::max<int64_t>(y1 - y0, 0)),
              static_cast<int32_t>(std::max<int64_t>(x1 - x0, 0))};
}

// Whether block decoding will ask for code-blocks of this resolution at all:
// its component lies in the decoding scope and its level is synthesised.
bool InScope(const Codestream* codestream, const Resolution* resolution) {
  const TileComponent* component = resolution->tileComponent;
  const int32_t c = component->component - codestream->firstComponent;
  // With 5 levels and a reduction of 2, resolutions 0 to 3 are in scope.
  return c >= 0 && c < codestream->componentCount && resolution->r <= component->levels - codestream->reduction;
}

// Marks the code-blocks block decoding will ask for and counts them as pins;
// every other code-block gets passes 255 (its data is parsed and dropped). A
// code-block that was already decoded keeps passes 255 and is not pinned again.
void PinNeededBlocks(const Codestream* codestream, Precinct* precinct) {
  Resolution* resolution = precinct->resolution;
  const bool inScope = InScope(codestream, resolution);
  precinct->pins = 0;
  for (int32_t i = 0; i < BandCount(resolution); ++i) {
    PrecinctBand& pb = precinct->bands[i];
    const Band* band = pb.band;
    for (int32_t u = 0; u < pb.blocks.countY; ++u) {
      for (int32_t v = 0; v < pb.blocks.countX; ++v) {
        CodeBlock* block = &pb.blockArray[u * pb.blocks.countX + v];
        if (block->passes == kPassesDropped && EverIncluded(block)) continue;
        // The cell comes from its grid index and is cut to the band: firstY 2, u 1 and height 64
        // put it 192 rows past the anchor.
        const Rect rect =
            Clip(Rect{static_cast<int32_t>(band->anchorY + int64_t{pb.blocks.firstY + u} * band->blockHeight),
                      static_cast<int32_t>(band->anchorX + int64_t{pb.blocks.firstX + v} * band->blockWidth),
                      band->blockHeight, band->blockWidth},
                 band->rect);
        if (inScope && Meets(rect, band->window)) {
          // A block dropped earlier but never included has lost no data, so it can still be taken
          // up when the window now reaches it.
          if (block->passes == kPassesDropped) block->passes = 0;
          ++precinct->pins;
        } else {
          block->passes = kPassesDropped;
        }
      }
    }
  }
  precinct->finished = precinct->pins == 0 ? 1 : 0;
}

// Builds the record for a table entry that has none yet. The entry is made valid only at the end,
// once blocks and pins are set.
Precinct* CreatePrecinct(Codestream* codestream, Resolution* resolution, PrecinctEntry* entry, int32_t yIndex,
                         int32_t xIndex) {
  Tile* tile = resolution->tileComponent->tile;
  Precinct* precinct =
      TakePrecinct(codestream->precinctAllocator.get(), resolution->nodeCount, codestream->chunkPool.get());
  precinct->resolution = resolution;
  precinct->entry = entry;
  precinct->layersWanted = tile->layersWanted;
  precinct->yIndex = yIndex;
  precinct->xIndex = xIndex;
  const Rect area =
      Clip(Rect{static_cast<int32_t>(resolution->anchorY +
                                     int64_t{resolution->precincts.firstY + yIndex} * resolution->precinctHeight),
                static_cast<int32_t>(resolution->anchorX +
                                     int64_t{resolution->precincts.firstX + xIndex} * resolution->precinctWidth),
                resolution->precinctHeight, resolution->precinctWidth},
           resolution->rect);
  int32_t used = 0;
  for (int32_t i = 0; i < BandCount(resolution); ++i) {
    Band* band = &resolution->bands[i];
    PrecinctBand& pb = precinct->bands[i];
    pb.band = band;
    // Resolution 0 is the LL band itself, so its area needs no mapping; higher resolutions map the
    // precinct area into each band's coordinates.
    const Rect bandArea = resolution->r == 0 ? area : BandRect(area, band->yo, band->xo);
    pb.blocks = GridCover(bandArea, band->anchorY, band->anchorX, band->blockHeight, band->blockWidth);
    const int32_t nodes = TagTreeNodeCount(pb.blocks.countY, pb.blocks.countX);
    if (used + nodes > precinct->nodeCount) pb.blocks = IndexRange{};  // cannot happen: see NodeCount
    // Each band takes the next slice of the shared nodes, leaves first in row order; with 5 nodes
    // used, the next band starts at node 5.
    pb.blockArray = precinct->nodes + used;
    used += LinkTagTree(pb.blockArray, pb.blocks.countY, pb.blocks.countX);
    const int32_t leaves = pb.blocks.countY * pb.blocks.countX;
    for (int32_t k = 0; k < leaves; ++k) {
      pb.blockArray[k].modes = static_cast<uint8_t>(resolution->tileComponent->modes);
    }
  }
  PinNeededBlocks(codestream, precinct);
  entry->state = PrecinctState::kValid;
  entry->record = precinct;
  return precinct;
}

// The callback may release the record it gets, since the entry is not read again here after the
// call. The null checks cover a tile whose components or resolutions are not set up.
template <class Fn>
void ForEachPrecinct(Tile* tile, Fn&& fn) {
  if (tile->components == nullptr) return;
  for (int32_t c = 0; c < tile->componentCount; ++c) {
    TileComponent* component = &tile->components[c];
    if (component->resolutions == nullptr) continue;
    for (int32_t r = 0; r <= component->levels; ++r) {
      Resolution* resolution = &component->resolutions[r];
      resolution->precinctTable.ForEachAllocated([&fn](PrecinctEntry& entry) {
        if (entry.state == PrecinctState::kValid && entry.record != nullptr) fn(entry.record);
      });
    }
  }
}

}  // namespace

Precinct* GetPrecinct(Codestream* codestream, Resolution* resolution, int32_t yIndex, int32_t xIndex) {
  if (yIndex < 0 || xIndex < 0 || yIndex >= resolution->precincts.countY || xIndex >= resolution->precincts.countX) {
    return nullptr;
  }
  PrecinctEntry* entry = &resolution->precinctTable.At(int64_t{yIndex} * resolution->precincts.countX + xIndex);
  if (entry->state == PrecinctState::kReleased) return nullptr;
  if (entry->state != PrecinctState::kValid) {
    return CreatePrecinct(codestream, resolution, entry, yIndex, xIndex);
  }
  Precinct* precinct = entry->record;
  // A finished precinct holds no pins, so its blocks are judged again by the current window, after
  // it has left the cache.
  if (precinct->cached || precinct->finished) {
    RemoveCached(codestream->precinctAllocator.get(), precinct);
    PinNeededBlocks(codestream, precinct);
  }
  return precinct;
}

// Call once per packet read: the iterator compares layersRead with its layer and would otherwise
// hand out the same precinct again. With 5 layers, the fifth call completes it. The precinct must
// not be used after this call, as finishing can release it.
void CountPacket(Codestream* codestream, Tile* tile, Precinct* precinct) {
  if (++precinct->layersRead >= tile->layers) {
    precinct->complete = 1;
    if (precinct->pins == 0) FinishPrecinct(codestream, precinct);
  }
  if (++tile->packetsRead >= tile->packetCount) FinishTile(codestream, tile);
}

void FinishPrecinct(Codestream* codestream, Precinct* precinct) {
  precinct->pins = 0;
  precinct->finished = 1;
  // Tested first because CompleteTilePrecincts sets both flags: an empty precinct stays valid in
  // the cache, a complete one with data is released, and one still awaiting packets keeps its
  // record until GetPrecinct pins it again.
  if (precinct->empty) {
    AddCached(codestream->precinctAllocator.get(), precinct);
  } else if (precinct->complete) {
    ReleasePrecinct(codestream->chunkPool.get(), codestream->precinctAllocator.get(), precinct);
  }
}

void ReleasePrecinct(ChunkPool* chunks, PrecinctAllocator* allocator, Precinct* precinct) {
  // The cache must let go of the record before the allocator takes it back.
  if (precinct->cached) RemoveCached(allocator, precinct);
  Resolution* resolution = precinct->resolution;
  for (int32_t i = 0; resolution != nullptr && i < BandCount(resolution); ++i) {
    const PrecinctBand& pb = precinct->bands[i];
    const int32_t leaves = pb.blocks.countY * pb.blocks.countX;
    for (int32_t k = 0; k < leaves; ++k) {
      ReturnChain(chunks, pb.blockArray[k].firstChunk);
      pb.blockArray[k].firstChunk = nullptr;
      pb.blockArray[k].cursorChunk = nullptr;
    }
  }
  if (precinct->entry != nullptr) {
    // This state makes the iterator skip the precinct and GetPrecinct return null, so it is not
    // built a second time.
    precinct->entry->state = PrecinctState::kReleased;
    precinct->entry->record = nullptr;
  }
  GivePrecinct(allocator, precinct);
}

void CompleteTilePrecincts(Codestream* codestream, Tile* tile) {
  ForEachPrecinct(tile, [codestream](Precinct* precinct) {
    if (precinct->complete) return;
    precinct->complete = 1;
    // Finishing then caches the precinct rather than releasing it. One with 2 of 5 layers counts
    // as complete with those 2, and one that still has pins waits for a later finish.
    if (precinct->layersRead == 0) precinct->empty = 1;
    if (precinct->pins == 0) FinishPrecinct(codestream, precinct);
  });
}

// Gives up any pins left; precincts still lacking layers stay in the table.
void FinishTilePrecincts(Codestream* codestream, Tile* tile) {
  ForEachPrecinct(tile, [codestream](Precinct* precinct) { FinishPrecinct(codestream, precinct); });
}

// Releases each record whatever its pins or layers, so no pointer to one of the tile's precincts
// may be used afterwards.
void DropTilePrecincts(Codestream* codestream, Tile* tile) {
  ForEachPrecinct(tile, [codestream](Precinct* precinct) {
    ReleasePrecinct(codestream->chunkPool.get(), codestream->precinctAllocator.get(), precinct);
  });
}

}  // namespace txw2
