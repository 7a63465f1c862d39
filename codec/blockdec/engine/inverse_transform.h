// SPDX-License-Identifier: BSD-2-Clause
// Line-by-line inverse wavelet transform of one resolution level
// (ISO/IEC 15444-1 Annex F): horizontal synthesis of each row from its two
// halves, and a vertical lifting pipeline of n + 2 row pairs.
#pragma once

#include <cstdint>

#include "codec/blockdec/engine/component_engine.h"

namespace txw2 {

// Produces the level's next interleaved row, horizontally synthesised, into
// `pair`; past the last row the pair is marked empty.
void SynthesiseRow(ComponentEngine* level, RowPair* pair);

// Vertical lifting step k on the target pair T with the step's stored pair and N.
void LiftRows(ComponentEngine* level, int32_t k);

// Delivers the level's next output row into `line`, applying the output shift.
void PullLevelLine(ComponentEngine* level, LineRecord* line);

}  // namespace txw2
