// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/tile_component.h"

#include <algorithm>

#include "codec/codestream/codestream.h"
#include "codec/codestream/geometry.h"
#include "codec/codestream/tile_parameters.h"
#include "codec/common/result_codes.h"
#include "codec/common/wavelet_kernel.h"

namespace txw2 {

namespace {

// Turns a tile's parameters into component rectangles, projects the decoding window onto them, and
// stores precinct entries in pages allocated on demand. BuildTileComponents has to run before
// ProjectWindow, which walks the component array and reads each component's wavelet settings.
// Partition details are delegated to the geometry functions, while the accessors at the end step
// through the finished records. Rectangle ends are summed in 64 bits, and a window that misses the
// tile gets a height or width of 0, not a negative one.
Rect ClipToTile(const Rect& window, const Tile* tile) {
  const int64_t y0 = std::max(window.y0, tile->y0);
  const int64_t x0 = std::max(window.x0, tile->x0);
  const int64_t y1 = std::min(int64_t{window.y0} + window.height, int64_t{tile->y0} + tile->height);
  const int64_t x1 = std::min(int64_t{window.x0} + window.width, int64_t{tile->x0} + tile->width);
  return Rect{static_cast<int32_t>(y0), static_cast<int32_t>(x0), static_cast<int32_t>(std::max<int64_t>(y1 - y0, 0)),
              static_cast<int32_t>(std::max<int64_t>(x1 - x0, 0))};
}

const PrecinctEntry kUnwrittenEntry{};

}  // namespace

// The old pages go first and the count drops to 0, so a refused size leaves an empty table. Page
// counts round up: 1025 entries take two pages.
bool PrecinctTable::Reset(int64_t entries) {
  pages_.reset();
  entries_ = 0;
  if (entries < 0 || static_cast<uint64_t>(entries / kPageEntries + 1) > SIZE_MAX / sizeof(void*)) {
    return false;
  }
  const int64_t pages = (entries + kPageEntries - 1) / kPageEntries;
  pages_ = std::make_unique<std::unique_ptr<PrecinctEntry[]>[]>(static_cast<size_t>(pages));
  entries_ = entries;  // only once the pages it counts exist
  return true;
}

const PrecinctEntry& PrecinctTable::Peek(int64_t index) const {
  const auto& page = pages_[static_cast<size_t>(index / kPageEntries)];
  return page == nullptr ? kUnwrittenEntry : page[static_cast<size_t>(index % kPageEntries)];
}

// Lets a caller skip long gaps without visiting each entry.
int64_t PrecinctTable::UnwrittenRun(int64_t index, int64_t limit) const {
  int64_t run = 0;
  while (run < limit && index + run < entries_) {
    const int64_t at = index + run;
    if (pages_[static_cast<size_t>(at / kPageEntries)] == nullptr) {
      // Jumps to the next page boundary: from entry 1000 of an absent page the run grows by 24.
      run += kPageEntries - at % kPageEntries;
    } else if (Peek(at).state == PrecinctState::kNotCreated) {
      ++run;
    } else {
      break;
    }
  }
  // A whole-page jump can overshoot both the limit and the end of the table, hence the clamp.
  return std::min(run, std::min(limit, entries_ - index));
}

// Pages do not move once allocated, so the returned reference stays good until Reset or the
// table's destruction. New entries are value-initialized and thus read as not created.
PrecinctEntry& PrecinctTable::At(int64_t index) {
  auto& page = pages_[static_cast<size_t>(index / kPageEntries)];
  if (page == nullptr) page = std::make_unique<PrecinctEntry[]>(static_cast<size_t>(kPageEntries));
  return page[static_cast<size_t>(index % kPageEntries)];
}

// ISO/IEC 15444-1 B.2: the tile-component rectangle, then the partitions of
// each resolution (Part of the geometry rules in geometry.cpp).
int32_t BuildTileComponents(Codestream* codestream, Tile* tile) {
  const int32_t count = tile->componentCount;
  if (count < 1 || static_cast<size_t>(count) > codestream->yRsiz.size()) return DEC_ERR_PARAM;
  tile->components = std::make_unique<TileComponent[]>(static_cast<size_t>(count));
  int64_t precinctCount = 0;
  for (int32_t c = 0; c < count; ++c) {
    TileComponent* component = &tile->components[c];
    component->codestream = codestream;
    component->tile = tile;
    component->component = c;
    component->yRsiz = std::max(codestream->yRsiz[static_cast<size_t>(c)], 1);
    component->xRsiz = std::max(codestream->xRsiz[static_cast<size_t>(c)], 1);
    const int64_t y0 = CeilDiv(tile->y0, component->yRsiz);
    const int64_t x0 = CeilDiv(tile->x0, component->xRsiz);
    // Both edges are rounded up before subtracting, so neighbouring tiles meet without gap or
    // overlap. With y0 = 5, height 10 and yRsiz 2, rows run from 3 to 8, a height of 5.
    component->rect = Rect{static_cast<int32_t>(y0), static_cast<int32_t>(x0),
                           static_cast<int32_t>(CeilDiv(int64_t{tile->y0} + tile->height, component->yRsiz) - y0),
                           static_cast<int32_t>(CeilDiv(int64_t{tile->x0} + tile->width, component->xRsiz) - x0)};
    ComponentCoding coding;
    if (ReadComponentCoding(codestream, tile, c, &coding) != DEC_OK) return DEC_ERR_PARAM;
    // Keeps the smallest level count met so far in any component.
    codestream->minimumLevels = std::min(codestream->minimumLevels, coding.levels);
    if (BuildComponentGeometry(component, coding, tile->albY, tile->albX, &precinctCount) != DEC_OK) {
      return DEC_ERR_PARAM;
    }
  }
  // Written only on success; an earlier error return leaves the component array allocated but this
  // count untouched.
  tile->precinctCount = precinctCount;
  return DEC_OK;
}

void ProjectWindow(Codestream* codestream, Tile* tile) {
  const Rect region = ClipToTile(codestream->window, tile);
  tile->region = region;
  // Zero or a negative limit means all layers of the tile.
  const int32_t limit = codestream->layerLimit <= 0 ? kNoLayerLimit : codestream->layerLimit;
  tile->layersWanted = std::min(limit, tile->layers);
  for (int32_t c = 0; c < tile->componentCount; ++c) {
    TileComponent* component = &tile->components[c];
    const WaveletKernel kernel = MakeKernel(component->wavelet, component->reversible != 0);
    ProjectComponentWindow(component, region, codestream->reduction, kernel.eLow, kernel.eHigh);
  }
}

// Geometry is freed per component before the array that holds it; a second call finds null and
// does nothing.
void DestroyTileComponents(Tile* tile) {
  if (tile->components == nullptr) return;
  for (int32_t c = 0; c < tile->componentCount; ++c) FreeComponentGeometry(&tile->components[c]);
  tile->components.reset();
}

// Here c counts from the codestream's first selected component, not from the tile's component 0.
TileComponent* ScopeComponent(Tile* tile, int32_t c) {
  const int32_t index = tile->codestream->firstComponent + c;
  if (tile->components == nullptr || index < 0 || index >= tile->componentCount) return nullptr;
  return &tile->components[index];
}

Resolution* HighestDecodedResolution(TileComponent* component) {
  // Five levels with a reduction of 2 give r = 3; a reduction beyond the level count clamps to r =
  // 0.
  const int32_t r = component->levels - component->codestream->reduction;
  return &component->resolutions[std::clamp(r, 0, component->levels)];
}

// Stepping back one element works because the resolutions sit in one array with r = 0 first.
Resolution* LowerResolution(Resolution* resolution) { return resolution->r == 0 ? nullptr : resolution - 1; }

Band* ResolutionBand(Resolution* resolution, int32_t b) {
  if (b < resolution->firstBand || b > resolution->lastBand) return nullptr;
  // Slots are relative to firstBand: above r = 0, band 3 is in bands[2].
  return &resolution->bands[b - resolution->firstBand];
}

int32_t ResolutionLevel(const Resolution* resolution) { return resolution->level; }

int32_t FirstBlockRowHeight(const Band* band) {
  const Rect& window = band->window;
  if (window.height <= 0 || window.width <= 0) return 0;
  // The row ends at the block boundary or the window's end, whichever comes first. With anchor 0,
  // blocks of 64, firstY 1 and a window from 70, the boundary is 128: 58 rows, or 20 if the window
  // is only 20 high.
  const int64_t blockEnd = band->anchorY + (int64_t{band->windowBlocks.firstY} + 1) * band->blockHeight;
  return static_cast<int32_t>(std::min<int64_t>(blockEnd, int64_t{window.y0} + window.height) - window.y0);
}

}  // namespace txw2
