// SPDX-License-Identifier: BSD-2-Clause
// The tile's packet iterator (ISO/IEC 15444-1 B.12 progression orders and
// A.6.6 progression order changes), driven by a table of loop orders rather
// than five copies of nested loops. It keeps no record of what it handed out:
// it looks at each precinct's count of layers read, so asking again after a
// packet was read moves on by itself.
#pragma once

#include <cstdint>

namespace txw2 {

struct Tile;
struct Resolution;
struct PrecinctEntry;
struct ParamGroup;

enum : int32_t {
  kOrderLrcp = 0,
  kOrderRlcp = 1,
  kOrderRpcl = 2,
  kOrderPcrl = 3,
  kOrderCprl = 4,
};

struct PacketPosition {
  const PrecinctEntry* entry = nullptr;
  Resolution* resolution = nullptr;
  int32_t yIndex = 0;  // precinct index in the resolution's table (from 0)
  int32_t xIndex = 0;
};

struct PacketIterator {
  Tile* tile = nullptr;
  int32_t maximumLevels = 0;
  int32_t powerOfTwoSubsampling = 1;
  int32_t yEnd = 0;
  int32_t xEnd = 0;
  int32_t order = kOrderLrcp;
  int32_t resolutionStart = 0;
  int32_t componentStart = 0;
  int32_t layerEnd = 0;
  int32_t resolutionEnd = 0;
  int32_t componentEnd = 0;
  int32_t layer = 0;
  int32_t component = 0;
  int32_t resolution = 0;
  int64_t precinctIndex = 0;  // layer-first orders: linear index of the precinct table scan
  int32_t precinctX = 0;
  int32_t yStart = 0;
  int32_t xStart = 0;
  int32_t yStep = 1;
  int32_t xStep = 1;
  int32_t y = 0;
  int32_t x = 0;
  ParamGroup* pocGroup = nullptr;
  int32_t pocRow = 0;
  bool loaded = false;         // a volume is loaded
  bool defaultVolume = false;  // the loaded volume is the default (no POC)
};

// Computes the position grids and loads the first volume.
void StartIterator(PacketIterator* iterator);
// The next packet's precinct, or false when none can be given now.
bool NextPacket(PacketIterator* iterator, PacketPosition* out);

}  // namespace txw2
