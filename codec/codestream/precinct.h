// SPDX-License-Identifier: BSD-2-Clause
// Precinct records on demand: creation and set-up of a precinct with its
// code-block array and tag trees, its needed code-blocks and pins, and the
// rules by which its memory goes back.
#pragma once

#include <cstdint>

namespace txw2 {

struct Codestream;
struct Tile;
struct Resolution;
struct Precinct;
struct PrecinctEntry;
struct ChunkPool;
struct PrecinctAllocator;

// The precinct record of table entry (yIndex, xIndex) of the resolution,
// created when the entry holds none; none for a released entry. An existing
// record that was finished or cached has its needed code-blocks worked out again.
Precinct* GetPrecinct(Codestream* codestream, Resolution* resolution, int32_t yIndex, int32_t xIndex);
// Counts a packet of the precinct that was read (and the tile's packets read).
void CountPacket(Codestream* codestream, Tile* tile, Precinct* precinct);
// No code-block of the precinct is needed any more: pins 0, finished; cached
// when empty, released when complete.
void FinishPrecinct(Codestream* codestream, Precinct* precinct);
// Gives the precinct's chunks back, marks its entry released and returns the record.
void ReleasePrecinct(ChunkPool* chunks, PrecinctAllocator* allocator, Precinct* precinct);
// Finish tile: completes every existing precinct that is not complete.
void CompleteTilePrecincts(Codestream* codestream, Tile* tile);
// Release tile: finishes every existing precinct of the tile.
void FinishTilePrecincts(Codestream* codestream, Tile* tile);
// Destroy tile: releases every precinct record still held by the tile.
void DropTilePrecincts(Codestream* codestream, Tile* tile);

}  // namespace txw2
