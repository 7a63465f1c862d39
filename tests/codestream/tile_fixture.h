// SPDX-License-Identifier: BSD-2-Clause
// A tile built by hand from plain coding values, without a codestream: its
// tile-components, resolutions and precinct tables, a parameter store holding
// only what the packet iterator reads, and the pools precinct records need.
#pragma once

#include <memory>
#include <vector>

#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/geometry.h"
#include "codec/codestream/packet_iterator.h"
#include "codec/codestream/precinct.h"
#include "codec/codestream/precinct_allocator.h"
#include "codec/codestream/tile_component.h"
#include "codec/params/param_store.h"

namespace txw2::test {

struct TileFixture {
  Codestream cs;
  Tile tile;
  ChunkPool* chunks = nullptr;  // the codestream's pools
  PrecinctAllocator* allocator = nullptr;
  PacketIterator* iterator = nullptr;  // the tile's
  ParamGroup* cod = nullptr;
  ParamGroup* poc = nullptr;

  // `components` components of one tile of height x width at the origin,
  // every one coded with `coding` and subsampled by `factors`.
  TileFixture(int components, int height, int width, const ComponentCoding& coding, int layers,
              std::vector<int> factors = {}) {
    cs.csiz = components;
    cs.componentCount = components;
    cs.chunkPool = std::make_unique<ChunkPool>();
    cs.precinctAllocator = std::make_unique<PrecinctAllocator>();
    chunks = cs.chunkPool.get();
    allocator = cs.precinctAllocator.get();
    cs.parameters.reset(createStore());
    ParamGroup* root = cs.parameters.get();
    attach(createCodGroup(), root, -1, -1);
    cod = createCodGroup();
    attach(cod, root, 0, -1);
    attach(createPocGroup(), root, -1, -1);
    poc = createPocGroup();
    attach(poc, root, 0, -1);
    tile.codestream = &cs;
    tile.height = height;
    tile.width = width;
    tile.componentCount = components;
    tile.layers = layers;
    tile.layersWanted = layers;
    tile.components = std::make_unique<TileComponent[]>(static_cast<size_t>(components));
    int64_t precincts = 0;
    for (int c = 0; c < components; ++c) {
      TileComponent* tc = &tile.components[c];
      const int f = factors.empty() ? 1 : factors[static_cast<size_t>(c)];
      tc->codestream = &cs;
      tc->tile = &tile;
      tc->component = c;
      tc->yRsiz = tc->xRsiz = f;
      tc->rect = Rect{0, 0, (height + f - 1) / f, (width + f - 1) / f};
      built = BuildComponentGeometry(tc, coding, 0, 0, &precincts) == 1 && built;
    }
    tile.precinctCount = precincts;
    tile.packetCount = precincts * layers;
    cs.window = Rect{0, 0, height, width};
    tile.iterator = std::make_unique<PacketIterator>();
    iterator = tile.iterator.get();
    iterator->tile = &tile;
  }
  ~TileFixture() {
    DropTilePrecincts(&cs, &tile);
    DestroyTileComponents(&tile);
  }
  void SetOrder(int order) { setInt(cod, ParamKey::SGcod_Porder, 0, 0, order); }
  void AddPocRow(int row, std::vector<int> fields) {
    for (int f = 0; f < 6; ++f) setInt(poc, ParamKey::LPOC_O, row, f, fields[static_cast<size_t>(f)]);
  }

  bool built = true;
};

// Default coding values: `levels` levels, 8 x 8 code-blocks, precincts as given.
inline ComponentCoding Coding(int levels, int precinctSize = 0) {
  ComponentCoding coding;
  coding.levels = levels;
  coding.reversible = 1;
  coding.wavelet = Wavelet::k53;
  coding.blockHeight = coding.blockWidth = 8;
  coding.precinctsGiven = precinctSize > 0 ? 1 : 0;
  for (int r = 0; r <= levels; ++r) coding.precinctHeight[r] = coding.precinctWidth[r] = precinctSize;
  for (int i = 0; i < kBandRows; ++i) {
    coding.exponentPresent[i] = 1;
    coding.exponents[i] = 9;
  }
  coding.guardBits = 2;
  return coding;
}

}  // namespace txw2::test
