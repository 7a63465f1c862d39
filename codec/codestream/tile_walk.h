// SPDX-License-Identifier: BSD-2-Clause
// The on-demand walk over a tile: fetching and setting up a tile, filling a
// precinct by reading packets in codestream order, finishing, releasing and
// destroying a tile.
#pragma once

#include <cstdint>

namespace txw2 {

struct Codestream;
struct Tile;
struct Band;
struct Precinct;

// The set-up tile at grid position (yIndex, xIndex), counted as opened, or none
// (released, outside the window, or its set-up failed).
Tile* FetchTile(Codestream* codestream, int32_t yIndex, int32_t xIndex);
// Creates the tile record of table entry `index` with its rectangle, owned by
// the table (the caller sets it up).
Tile* CreateTile(Codestream* codestream, int32_t index);
// Runs once per tile: reads its first tile-part header, builds its geometry,
// its packet iterator and its window; DEC_OK or DEC_ERR_PARAM.
int32_t SetUpTile(Codestream* codestream, Tile* tile);
// Marks the tile done: no more packets are read for it; open precincts are
// completed. A tile already released by the front end is destroyed.
void FinishTile(Codestream* codestream, Tile* tile);
// The front end gives the tile up; it is destroyed at once when it is done.
void ReleaseTile(Codestream* codestream, Tile* tile);
// Frees the tile's parameter groups, iterator, geometry and packet header
// stream; its table entry becomes released and frees the record.
void DestroyTile(Codestream* codestream, Tile* tile);

// Asks the tile's iterator for the next packet and reads it, counting it.
// *read tells whether a packet was read. DEC_OK also when there was no
// position or the packet reader stopped for a benign reason; else the packet
// reader's failure. Used by the drain of the tile-part walk and by FillPrecinct.
[[nodiscard]] int32_t ReadNextPacket(Codestream* codestream, Tile* tile, bool* read);

// Reads packets until the precinct holding code-block (yIndex, xIndex) of the
// band holds its wanted layers, and gives it in *filled. On a failure (the
// tile is then finished) *filled is none.
[[nodiscard]] int32_t FillPrecinct(Codestream* codestream, Band* band, int32_t yIndex, int32_t xIndex,
                                   Precinct** filled);

}  // namespace txw2
