// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/packet_iterator.h"

#include <algorithm>
#include <limits>

#include "codec/codestream/codestream.h"
#include "codec/codestream/geometry.h"
#include "codec/codestream/tile_component.h"
#include "codec/codestream/tile_parameters.h"

namespace txw2 {

namespace {

// The loops of each order, outermost first. Layer-first orders end in a scan
// of the precinct table; position orders walk the reference grid and test the
// next precinct of each resolution, with the layer innermost and implicit.
enum Dim : uint8_t { kLayer, kResolution, kComponent, kPrecinct, kY, kX };
struct OrderLoops {
  Dim dims[4];
  bool positional;
};
constexpr OrderLoops kOrders[5] = {
    {{kLayer, kResolution, kComponent, kPrecinct}, false},  // LRCP
    {{kResolution, kLayer, kComponent, kPrecinct}, false},  // RLCP
    {{kResolution, kY, kX, kComponent}, true},              // RPCL
    {{kY, kX, kComponent, kResolution}, true},              // PCRL
    {{kComponent, kY, kX, kResolution}, true},              // CPRL
};
constexpr int32_t kDims = 4;
constexpr int64_t kMaxStep = std::numeric_limits<int32_t>::max() / 4;

TileComponent* ComponentAt(PacketIterator* it, int32_t c) { return &it->tile->components[c]; }

int64_t PrecinctEntries(PacketIterator* it) {
  if (it->component >= it->tile->componentCount) return 0;
  TileComponent* component = ComponentAt(it, it->component);
  if (it->resolution > component->levels) return 0;
  const Resolution& r = component->resolutions[it->resolution];
  return r.precinctTable.Entries();
}

// CPRL takes the position grid of the component it is in.
void LoadComponentGrid(PacketIterator* it, int32_t c) {
  const TileComponent* component = ComponentAt(it, c);
  it->yStart = component->yStart;
  it->xStart = component->xStart;
  it->yStep = component->yStep;
  it->xStep = component->xStep;
}

void Reset(PacketIterator* it, Dim dim) {
  switch (dim) {
    case kLayer:
      it->layer = 0;
      break;
    case kResolution:
      it->resolution = it->resolutionStart;
      break;
    case kComponent:
      it->component = it->componentStart;
      if (it->order == kOrderCprl && it->component < it->componentEnd) LoadComponentGrid(it, it->component);
      break;
    case kPrecinct:
      it->precinctIndex = 0;
      break;  // the linear index of the table scan
    case kY:
      it->y = it->yStart;
      break;
    case kX:
      it->x = it->xStart;
      break;
  }
}

bool InRange(PacketIterator* it, Dim dim) {
  switch (dim) {
    case kLayer:
      return it->layer < it->layerEnd;
    case kResolution:
      return it->resolution < it->resolutionEnd;
    case kComponent:
      return it->component < it->componentEnd;
    case kPrecinct:
      return it->precinctIndex < PrecinctEntries(it);
    case kY:
      return it->y < it->yEnd;
    case kX:
      return it->x < it->xEnd;
  }
  return false;
}

void Increment(PacketIterator* it, Dim dim) {
  switch (dim) {
    case kLayer:
      ++it->layer;
      break;
    case kResolution:
      ++it->resolution;
      break;
    case kComponent:
      ++it->component;
      if (it->order == kOrderCprl && it->component < it->componentEnd) LoadComponentGrid(it, it->component);
      break;
    case kPrecinct:
      ++it->precinctIndex;
      break;
    case kY:
      it->y = static_cast<int32_t>(std::min<int64_t>(int64_t{it->y} + it->yStep, kMaxStep * 2));
      break;
    case kX:
      it->x = static_cast<int32_t>(std::min<int64_t>(int64_t{it->x} + it->xStep, kMaxStep * 2));
      break;
  }
}

// Moves loop `d` on and restarts every loop inside it.
void Advance(PacketIterator* it, int32_t d) {
  const OrderLoops& loops = kOrders[it->order];
  Increment(it, loops.dims[d]);
  for (int32_t inner = d + 1; inner < kDims; ++inner) Reset(it, loops.dims[inner]);
}

// Brings every loop into its range, carrying outwards; false when the
// outermost loop has run out.
bool Normalise(PacketIterator* it) {
  const OrderLoops& loops = kOrders[it->order];
  for (;;) {
    int32_t d = 0;
    while (d < kDims && InRange(it, loops.dims[d])) ++d;
    if (d == kDims) return true;
    if (d == 0) return false;
    Advance(it, d - 1);
  }
}

bool Skippable(const PrecinctEntry& entry) {
  return entry.state == PrecinctState::kReleased || (entry.state == PrecinctState::kValid && entry.record->complete);
}

// Layer-first orders: the precinct of the table scan, when it has no record
// yet or its layers read equal the current layer.
bool TestLayerFirst(PacketIterator* it, PacketPosition* out) {
  TileComponent* component = ComponentAt(it, it->component);
  Resolution* resolution = &component->resolutions[it->resolution];
  const PrecinctEntry& entry = resolution->precinctTable.Peek(it->precinctIndex);
  if (Skippable(entry)) return false;
  if (entry.state == PrecinctState::kValid && entry.record->layersRead != it->layer) return false;
  out->entry = &entry;
  out->resolution = resolution;
  out->yIndex = static_cast<int32_t>(it->precinctIndex / resolution->precincts.countX);
  out->xIndex = static_cast<int32_t>(it->precinctIndex % resolution->precincts.countX);
  return true;
}

// Position orders: the next unvisited precinct of the resolution, when its
// position on the reference grid is the current one (the anchor is added
// after the scaling to the reference grid).
bool TestPosition(PacketIterator* it, PacketPosition* out) {
  TileComponent* component = ComponentAt(it, it->component);
  if (it->resolution > component->levels) return false;
  Resolution* resolution = &component->resolutions[it->resolution];
  const int32_t i = resolution->cursorY;
  const int32_t j = resolution->cursorX;
  if (i >= resolution->precincts.countY || j >= resolution->precincts.countX) return false;
  const PrecinctEntry& entry = resolution->precinctTable.Peek(int64_t{i} * resolution->precincts.countX + j);
  if (Skippable(entry) || (entry.state == PrecinctState::kValid && entry.record->layersRead >= it->layerEnd)) {
    if (++resolution->cursorX >= resolution->precincts.countX) {
      resolution->cursorX = 0;
      ++resolution->cursorY;
    }
    return false;
  }
  const int32_t shift = component->levels - it->resolution;
  const Tile* tile = it->tile;
  const int64_t py =
      ((int64_t{resolution->precincts.firstY} + i) * resolution->precinctHeight << shift) * component->yRsiz +
      tile->albY;
  const int64_t px =
      ((int64_t{resolution->precincts.firstX} + j) * resolution->precinctWidth << shift) * component->xRsiz +
      tile->albX;
  if (py >= it->yStart && py != it->y) return false;
  if (px >= it->xStart && px != it->x) return false;
  out->entry = &entry;
  out->resolution = resolution;
  out->yIndex = i;
  out->xIndex = j;
  return true;
}

bool Step(PacketIterator* it, PacketPosition* out) {
  if (!it->loaded) return false;
  const bool positional = kOrders[it->order].positional;
  for (;;) {
    if (!Normalise(it)) return false;
    if (it->component < it->tile->componentCount && (positional ? TestPosition(it, out) : TestLayerFirst(it, out))) {
      return true;
    }
    Advance(it, kDims - 1);
  }
}

bool SetPositionGrid(PacketIterator* it) {
  Tile* tile = it->tile;
  if (it->order == kOrderRpcl || it->order == kOrderPcrl) {
    if (!it->powerOfTwoSubsampling) return false;
    int32_t bestY = -1;
    int32_t bestX = -1;
    for (int32_t c = 0; c < tile->componentCount; ++c) {
      if (bestY < 0 || tile->components[c].yStep < tile->components[bestY].yStep) bestY = c;
      if (bestX < 0 || tile->components[c].xStep < tile->components[bestX].xStep) bestX = c;
    }
    if (bestY < 0) return false;
    it->yStep = tile->components[bestY].yStep;
    it->yStart = tile->components[bestY].yStart;
    it->xStep = tile->components[bestX].xStep;
    it->xStart = tile->components[bestX].xStart;
  } else if (it->order == kOrderCprl && it->componentStart < it->componentEnd) {
    LoadComponentGrid(it, it->componentStart);
  }
  return true;
}

// Takes the next volume: the next row of the tile's progression order
// changes, or the default volume of its COD values.
bool LoadVolume(PacketIterator* it) {
  Codestream* codestream = it->tile->codestream;
  Tile* tile = it->tile;
  int32_t fields[6] = {};
  it->loaded = false;
  if (it->pocGroup == nullptr) {
    ParamGroup* group = FindPocGroup(codestream, tile, 0);
    if (group != nullptr && ReadPocRow(group, 0, fields)) it->pocGroup = group;
  }
  if (it->pocGroup != nullptr) {
    if (!ReadPocRow(it->pocGroup, it->pocRow, fields)) {
      ParamGroup* next = FindPocGroup(codestream, tile, PocInstance(it->pocGroup) + 1);
      if (next == nullptr || !ReadPocRow(next, 0, fields) || PocInstance(next) >= tile->tilePartsRead) {
        return false;
      }
      it->pocGroup = next;
      it->pocRow = 0;
    }
    ++it->pocRow;
    it->resolutionStart = fields[0];
    it->componentStart = fields[1];
    it->layerEnd = fields[2];
    it->resolutionEnd = fields[3];
    it->componentEnd = fields[4];
    it->order = fields[5];
    it->defaultVolume = false;
  } else {
    it->order = ReadProgressionOrder(codestream, tile);
    it->resolutionStart = 0;
    it->componentStart = 0;
    it->layerEnd = tile->layers;
    it->resolutionEnd = it->maximumLevels + 1;
    it->componentEnd = tile->componentCount;
    it->defaultVolume = true;
  }
  if (it->order < kOrderLrcp || it->order > kOrderCprl) return false;
  it->resolutionStart = std::max(it->resolutionStart, 0);
  it->componentStart = std::max(it->componentStart, 0);
  it->layerEnd = std::min(it->layerEnd, tile->layers);
  it->componentEnd = std::min(it->componentEnd, tile->componentCount);
  it->resolutionEnd = std::min(it->resolutionEnd, it->maximumLevels + 1);
  it->layer = 0;
  it->component = it->componentStart;
  it->resolution = it->resolutionStart;
  it->precinctX = it->precinctIndex = 0;
  if (!SetPositionGrid(it)) return false;
  it->y = it->yStart;
  it->x = it->xStart;
  for (int32_t c = 0; c < tile->componentCount; ++c) {
    TileComponent* component = &tile->components[c];
    for (int32_t r = 0; r <= component->levels; ++r) {
      component->resolutions[r].cursorY = 0;
      component->resolutions[r].cursorX = 0;
    }
  }
  it->loaded = true;
  return true;
}

// Position grid of a tile-component (the smallest precinct step over its
// resolutions on the reference grid) and its first position at or before the
// tile origin, by floor division from the anchor.
void ComponentGrid(TileComponent* component, const Tile* tile) {
  int64_t yStep = kMaxStep;
  int64_t xStep = kMaxStep;
  for (int32_t r = 0; r <= component->levels; ++r) {
    const Resolution& res = component->resolutions[r];
    const int32_t shift = component->levels - r;
    yStep = std::min(yStep, (int64_t{res.precinctHeight} << shift) * component->yRsiz);
    xStep = std::min(xStep, (int64_t{res.precinctWidth} << shift) * component->xRsiz);
  }
  component->yStep = static_cast<int32_t>(yStep);
  component->xStep = static_cast<int32_t>(xStep);
  component->yStart = static_cast<int32_t>(FloorDiv(int64_t{tile->y0} - tile->albY, yStep) * yStep + tile->albY);
  component->xStart = static_cast<int32_t>(FloorDiv(int64_t{tile->x0} - tile->albX, xStep) * xStep + tile->albX);
}

}  // namespace

void StartIterator(PacketIterator* it) {
  Tile* tile = it->tile;
  it->maximumLevels = 0;
  it->powerOfTwoSubsampling = 1;
  for (int32_t c = 0; c < tile->componentCount; ++c) {
    TileComponent* component = &tile->components[c];
    it->maximumLevels = std::max(it->maximumLevels, component->levels);
    if (!IsPowerOfTwo(component->yRsiz) || !IsPowerOfTwo(component->xRsiz)) {
      it->powerOfTwoSubsampling = 0;
    }
    ComponentGrid(component, tile);
  }
  it->yEnd = tile->y0 + tile->height;
  it->xEnd = tile->x0 + tile->width;
  it->pocGroup = nullptr;
  it->pocRow = 0;
  LoadVolume(it);
}

bool NextPacket(PacketIterator* it, PacketPosition* out) {
  Tile* tile = it->tile;
  if (tile->packetsRead >= tile->packetCount) return false;
  if (Step(it, out)) return true;
  // The volume is used up: take the next. A default volume that yields
  // nothing right after loading would yield nothing again.
  while (LoadVolume(it)) {
    if (Step(it, out)) return true;
    if (it->defaultVolume) return false;
  }
  return false;
}

}  // namespace txw2
