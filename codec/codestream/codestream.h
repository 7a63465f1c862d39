// SPDX-License-Identifier: BSD-2-Clause
// The per-frame codestream: image and tile geometry taken from the parameter
// store, the table of tiles, and the walk over the frame's tile-parts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/codestream/byte_source.h"
#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/code_block_job.h"
#include "codec/codestream/marker_reader.h"
#include "codec/codestream/precinct_allocator.h"
#include "codec/common/rect.h"
#include "codec/params/param_store.h"

namespace txw2 {

struct TileComponent;
struct PacketIterator;
struct PacketHeaderStream;
struct Tile;

// One entry of the tile table: empty (no tile, not released), a tile, or
// released (the tile was destroyed; the entry never holds a tile again).
struct TileEntry {
  std::unique_ptr<Tile> tile;  // from creation until the tile is destroyed
  bool released = false;
};

inline constexpr int32_t kMaxTiles = 65535;
inline constexpr int32_t kNoLayerLimit = 65535;
inline constexpr int32_t kStartMinimumLevels = 88;

// Destroying the codestream destroys every tile still in its table first
// (their groups, precincts and streams live in what it owns), then what it
// owns: the byte source, the store, the reader and the pools.
struct Codestream {
  std::unique_ptr<ByteSource> source;
  StorePtr parameters;  // from opening on
  std::unique_ptr<MarkerReader> reader;
  std::unique_ptr<ChunkPool> chunkPool;                  // every code-block stream
  std::unique_ptr<PrecinctAllocator> precinctAllocator;  // recycles precinct records
  CodeBlockJob job;                                      // the one hand-over record to block decoding
  bool open = false;                                     // set last by OpenCodestream

  int32_t csiz = 0;
  int32_t yOsiz = 0;  // image area origin
  int32_t xOsiz = 0;
  int32_t height = 0;  // Ysiz - YOsiz
  int32_t width = 0;   // Xsiz - XOsiz
  Rect window;         // decoding window; starts as the image area
  int32_t yTOsiz = 0;  // tile grid origin and tile size
  int32_t xTOsiz = 0;
  int32_t yTsiz = 0;
  int32_t xTsiz = 0;
  int32_t numTilesY = 0;
  int32_t numTilesX = 0;

  // Decoding scope.
  int32_t firstComponent = 0;
  int32_t componentCount = 0;
  int32_t reduction = 0;
  int32_t minimumLevels = kStartMinimumLevels;  // over tile-components set up so far
  int32_t layerLimit = kNoLayerLimit;
  int32_t maximumLayers = 1;  // largest SGcod_Layers over tiles set up so far
  int32_t openTiles = 0;

  // Per component.
  std::vector<int32_t> yRsiz;
  std::vector<int32_t> xRsiz;
  std::vector<int32_t> ssizValue;
  std::vector<uint8_t> ssizSigned;

  std::vector<TileEntry> tiles;  // numTilesY * numTilesX, raster order
  Tile* currentTile = nullptr;   // the tile whose tile-part is open
  int64_t tilePartEnd = 0;       // consumed count at which the open tile-part ends
  int32_t tilePartsRead = 0;

  Codestream() = default;
  Codestream(const Codestream&) = delete;
  Codestream& operator=(const Codestream&) = delete;
  ~Codestream();
};

// How far the walk over tile-parts has taken a tile.
enum class TileProgress : uint8_t {
  kCreated,  // in the table; its first tile-part header is not read yet
  kSetUp,    // header read, geometry built; its packets are being read
  kDone,     // no more packets are read for it
};

// The front end's hold on a tile.
enum class TileHold : uint8_t {
  kNone,      // never fetched
  kFetched,   // fetched, counted in openTiles
  kReleased,  // given up; destroyed once it is done as well
};

struct Tile {
  Codestream* codestream = nullptr;
  int32_t index = 0;                                 // p * numTilesX + q
  std::unique_ptr<PacketHeaderStream> headerStream;  // packed packet headers, or none
  std::unique_ptr<PacketIterator> iterator;
  int32_t componentCount = 0;
  int32_t layers = 0;
  int32_t layersWanted = 0;
  int64_t precinctCount = 0;
  int32_t packetCount = 0;
  int32_t y0 = 0;  // tile rectangle on the reference grid
  int32_t x0 = 0;
  int32_t height = 0;
  int32_t width = 0;
  Rect region;  // the part of the decoding window inside the tile
  uint8_t sop = 0;
  uint8_t eph = 0;
  uint8_t colourTransform = 0;
  int32_t albY = 0;
  int32_t albX = 0;
  std::unique_ptr<TileComponent[]> components;  // componentCount records
  int32_t tnsot = 0;                            // tile-parts announced; 0 = not announced yet
  int32_t tilePartsRead = 0;
  int32_t packetsRead = 0;
  TileProgress progress = TileProgress::kCreated;
  TileHold hold = TileHold::kNone;

  Tile();
  Tile(const Tile&) = delete;
  Tile& operator=(const Tile&) = delete;
  ~Tile();
};

// Tile rectangle of table entry `index` (ISO/IEC 15444-1 B.3).
Rect TileRectangle(const Codestream* codestream, int32_t index);

// Fills the codestream's geometry and tables from the parameter store and
// creates the parameter groups of every tile; DEC_OK or DEC_ERR_PARAM.
int32_t BuildFromParameters(Codestream* codestream);

// Narrows what the decode delivers. A layer limit of 0 or less means no limit.
void SetDecodingScope(Codestream* codestream, int32_t firstComponent, int32_t componentCount, int32_t reduction,
                      int32_t layerLimit, const Rect& window);

// The walk over tile-parts (ISO/IEC 15444-1 A.4): drains another current tile,
// parses the SOT that the reader stopped at, sets up a tile first met there,
// and reads the tile-part header up to SOD. *open tells whether a tile-part of
// `tile` is open and current. DEC_OK also when the data simply ended or the
// tile gets no more tile-parts; else the failure code.
[[nodiscard]] int32_t ReadTilePart(Codestream* codestream, Tile* tile, bool* open);

}  // namespace txw2
