// SPDX-License-Identifier: BSD-2-Clause
// Everything tier-2 reads from the parameter store, in one place: the tile's
// coding style, each tile-component's coding values and the progression
// order changes.
#pragma once

#include <cstdint>

namespace txw2 {

struct Codestream;
struct Tile;
struct ParamGroup;
struct ComponentCoding;

// The tile's SOP, EPH, colour transform, anchor and layer values, in this
// order; the first read that fails leaves the later ones at 0.
void ReadTileCoding(Codestream* codestream, Tile* tile);
// The coding values of component c of the tile; DEC_OK, or DEC_ERR_PARAM when a needed
// quantisation value is missing.
int32_t ReadComponentCoding(Codestream* codestream, Tile* tile, int32_t c, ComponentCoding* coding);
// `SGcod_Porder` of the tile (0 when it cannot be read).
int32_t ReadProgressionOrder(Codestream* codestream, Tile* tile);
// The tile's POC group of the given instance, or none.
ParamGroup* FindPocGroup(Codestream* codestream, Tile* tile, int32_t instance);
int32_t PocInstance(const ParamGroup* group);
// Row `row` of `LPOC_O`: the six fields, or false when the row cannot be read.
bool ReadPocRow(ParamGroup* group, int32_t row, int32_t fields[6]);
// `Srev` of component c of the tile (0 when it cannot be read).
int32_t ReadReversible(Codestream* codestream, Tile* tile, int32_t c);
// Frees the tile's parameter groups of every class but SIZ.
void DestroyTileGroups(Codestream* codestream, Tile* tile);

}  // namespace txw2
