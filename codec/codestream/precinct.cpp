#include "codec/codestream/precinct.h"

#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/precinct_allocator.h"
#include "codec/codestream/tile_component.h"

namespace txw2 {

Precinct* GetPrecinct(Codestream*, Resolution*, int32_t, int32_t) { return nullptr; }
void CountPacket(Codestream*, Tile*, Precinct*) {}
void FinishPrecinct(Codestream*, Precinct*) {}

void ReleasePrecinct(ChunkPool* chunks, PrecinctAllocator* allocator, Precinct* precinct) {
  if (precinct->cached) RemoveCached(allocator, precinct);
  Resolution* resolution = precinct->resolution;
  for (int32_t b = 0; resolution != nullptr && b <= resolution->lastBand - resolution->firstBand;
       ++b) {
    const PrecinctBand& band = precinct->bands[b];
    const int32_t count = band.blocks.countY * band.blocks.countX;
    for (int32_t i = 0; i < count; ++i) {
      ReturnChain(chunks, band.blockArray[i].firstChunk);
      band.blockArray[i].firstChunk = nullptr;
      band.blockArray[i].cursorChunk = nullptr;
    }
  }
  if (precinct->entry != nullptr) {
    precinct->entry->state = kPrecinctReleased;
    precinct->entry->record = nullptr;
  }
  GivePrecinct(allocator, precinct);
}

void CompleteTilePrecincts(Codestream*, Tile*) {}
void FinishTilePrecincts(Codestream*, Tile*) {}
void DropTilePrecincts(Codestream*, Tile*) {}

}  // namespace txw2
