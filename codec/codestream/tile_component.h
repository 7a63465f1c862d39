// SPDX-License-Identifier: BSD-2-Clause
// Geometry records of a tile: tile-components, resolutions, subbands and
// precincts (ISO/IEC 15444-1 B.5 to B.7), with this system's partition
// anchors of 0 or 1. y is the vertical axis, x the horizontal one; every
// table is in raster order (the x index varies fastest).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "codec/codestream/code_block.h"
#include "codec/common/rect.h"
#include "codec/common/wavelet_kernel.h"

namespace txw2 {

struct Codestream;
struct Tile;
struct Resolution;
struct TileComponent;
struct Precinct;

// A range of grid indices along both axes: first index and count.
struct IndexRange {
  int32_t firstY = 0;
  int32_t firstX = 0;
  int32_t countY = 0;
  int32_t countX = 0;
};

struct Band {
  Codestream* codestream = nullptr;
  Resolution* resolution = nullptr;
  int32_t b = 0;                // 0 LL, 1 HL, 2 LH, 3 HH
  int32_t yo = 0;               // 1 for LH and HH
  int32_t xo = 0;               // 1 for HL and HH
  Rect rect;                    // band rectangle in band coordinates
  int32_t exponent = 0;         // epsilon_b
  int32_t magnitudePlanes = 0;  // Mb = guard bits + epsilon_b - 1
  int32_t codedPlanes = 0;      // Mb plus the region-of-interest shift
  float step = 0.0f;            // irreversible: delta_b; reversible: 1 / 2^depth
  int32_t anchorY = 0;
  int32_t anchorX = 0;
  int32_t blockHeight = 0;  // effective code-block size in this band
  int32_t blockWidth = 0;
  IndexRange blocks;  // code-block grid over the whole band
  int32_t blocksPerPrecinctY = 0;
  int32_t blocksPerPrecinctX = 0;
  int32_t log2BlocksPerPrecinctY = 0;
  int32_t log2BlocksPerPrecinctX = 0;
  Rect window;              // part of the band the tile's region needs
  IndexRange windowBlocks;  // code-blocks that meet the window
};

// One entry of a resolution's precinct table: not created yet, a precinct
// (record), or released (its record is gone and it is never read again).
enum class PrecinctState : int32_t {
  kNotCreated,
  kReleased,
  kValid,
};
struct PrecinctEntry {
  PrecinctState state = PrecinctState::kNotCreated;
  Precinct* record = nullptr;
};

// A resolution's precinct table: npy * npx entries in raster order, kept in
// pages that are allocated when an entry of theirs is first written. An entry
// of a page never written reads as not created yet, so a picture declared
// with millions of precincts costs memory only for those its packets reach.
class PrecinctTable {
 public:
  static constexpr int64_t kPageEntries = 1024;

  // False when the table cannot be addressed (more entries than a size_t).
  bool Reset(int64_t entries);
  int64_t Entries() const { return entries_; }
  // The entry, for reading only; never allocates.
  const PrecinctEntry& Peek(int64_t index) const;
  // The entry, its page allocated on first use.
  PrecinctEntry& At(int64_t index);
  // How many entries from `index` on (at most `limit`) are not created yet;
  // a page never written counts whole without being looked into.
  int64_t UnwrittenRun(int64_t index, int64_t limit) const;
  // Calls fn(entry) for every entry of the allocated pages, in table order.
  template <class Fn>
  void ForEachAllocated(Fn&& fn) {
    for (int64_t p = 0; p < PageCount(); ++p) {
      if (pages_[static_cast<size_t>(p)] == nullptr) continue;
      const int64_t first = p * kPageEntries;
      const int64_t count = std::min(kPageEntries, entries_ - first);
      for (int64_t i = 0; i < count; ++i) fn(pages_[static_cast<size_t>(p)][static_cast<size_t>(i)]);
    }
  }

 private:
  int64_t PageCount() const { return (entries_ + kPageEntries - 1) / kPageEntries; }

  int64_t entries_ = 0;
  std::unique_ptr<std::unique_ptr<PrecinctEntry[]>[]> pages_;
};

struct Resolution {
  Codestream* codestream = nullptr;
  TileComponent* tileComponent = nullptr;
  int32_t r = 0;
  int32_t level = 0;  // N - r + 1 for r > 0, N for r = 0
  Rect rect;
  int32_t anchorY = 0;
  int32_t anchorX = 0;
  int32_t precinctHeight = 32768;  // PPy, PPx in samples
  int32_t precinctWidth = 32768;
  int32_t log2PrecinctHeight = 15;
  int32_t log2PrecinctWidth = 15;
  IndexRange precincts;         // first indices and npy, npx
  PrecinctTable precinctTable;  // npy * npx entries
  int32_t firstBand = 0;        // 0 for r = 0, else 1
  int32_t lastBand = 0;         // 0 for r = 0, else 3
  Band bands[3];                // bands firstBand..lastBand, in order
  int32_t nodeCount = 0;        // code-block records and tree nodes a precinct may need
  int32_t cursorY = 0;          // next precinct of the position orders
  int32_t cursorX = 0;
  Rect window;
  IndexRange windowPrecincts;
};

struct TileComponent {
  Codestream* codestream = nullptr;
  Tile* tile = nullptr;
  int32_t component = 0;
  int32_t yRsiz = 1;
  int32_t xRsiz = 1;
  Rect rect;
  int32_t levels = 0;  // N
  uint8_t reversible = 0;
  Wavelet wavelet = Wavelet::k97;
  int32_t blockHeight = 64;
  int32_t blockWidth = 64;
  uint32_t modes = 0;  // code-block style bits
  int32_t bitDepth = 8;
  std::unique_ptr<Resolution[]> resolutions;  // levels + 1, r = 0 first
  int32_t yStart = 0;                         // position grid of the progression orders
  int32_t xStart = 0;
  int32_t yStep = 1;
  int32_t xStep = 1;
  Rect window;                // the tile's region on the component grid
  int32_t decodedLevels = 0;  // N - reduction
};

// One band of a precinct: where its code-blocks sit in the band's grid and
// the array of leaves followed by the tag-tree levels above them.
struct PrecinctBand {
  Band* band = nullptr;
  IndexRange blocks;
  CodeBlock* blockArray = nullptr;
};

struct Precinct {
  Resolution* resolution = nullptr;
  PrecinctEntry* entry = nullptr;
  uint8_t complete = 0;  // all layers read, or the tile finished
  uint8_t empty = 0;     // finished with no layer read
  uint8_t finished = 0;  // no code-block of it is needed any more
  uint8_t cached = 0;    // on the allocator's list of cached empty precincts
  int32_t layersWanted = 0;
  int32_t layersRead = 0;
  int32_t nextLayer = 0;  // -1: no more packets will be read
  int32_t pins = 0;       // needed code-blocks not yet decoded
  int32_t nodeCount = 0;  // size class of the record
  int32_t yIndex = 0;     // position in the resolution's table
  int32_t xIndex = 0;
  Precinct* link = nullptr;  // free list or cached list
  Precinct* cachedPrev = nullptr;
  PrecinctBand bands[3];
  CodeBlock* nodes = nullptr;  // nodeCount records, in the same allocation
};

// Builds the tile-components, resolutions, bands and precinct grids of a tile
// whose parameters are in the store; DEC_OK or DEC_ERR_PARAM.
int32_t BuildTileComponents(Codestream* codestream, Tile* tile);
// Works out every band's, resolution's and tile-component's window from the
// codestream's window; sets the tile's region and layers wanted.
void ProjectWindow(Codestream* codestream, Tile* tile);
// Frees the tile-components with their resolutions and precinct tables (not
// the precinct records; those go back through ReleaseTilePrecincts first).
void DestroyTileComponents(Tile* tile);

// Accessors for the component line engine.
TileComponent* ScopeComponent(Tile* tile, int32_t c);
Resolution* HighestDecodedResolution(TileComponent* component);
Resolution* LowerResolution(Resolution* resolution);
Band* ResolutionBand(Resolution* resolution, int32_t b);
int32_t ResolutionLevel(const Resolution* resolution);
inline const Rect& BandWindow(const Band* band) { return band->window; }
inline const Rect& ResolutionWindow(const Resolution* resolution) { return resolution->window; }
inline bool ComponentReversible(const TileComponent* component) { return component->reversible != 0; }
// Rows of the band's first code-block row inside its window (the nominal
// height when the window starts on a code-block boundary); 0 for an empty window.
int32_t FirstBlockRowHeight(const Band* band);

}  // namespace txw2
