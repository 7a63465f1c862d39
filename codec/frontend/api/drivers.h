// SPDX-License-Identifier: BSD-2-Clause
// The drivers: set up the line pool, the line records and one component engine
// per component for the fetched tile, run a converter over it and destroy
// everything again.
#pragma once

#include <cstdint>

#include "codec/frontend/colour/output_view.h"

namespace txw2 {

struct Tile;
struct TileComponent;
class TaskRunner;

// Three components to RGB24. DEC_OK, or DEC_ERR_SAMPLING before anything is
// created or written when the sampling is not one of 111111, 112222, 114444.
int32_t DecodeThreeComponents(Tile* tile, const OutputView& view, TaskRunner* runner = nullptr);
// One component to grey, 12-bit packed or 16-bit samples. Returns 1.
// Both return -540 (DEC_ERR_MEMORY) when the line storage is more than the
// process can address.
int32_t DecodeOneComponent(Tile* tile, const OutputView& view, TaskRunner* runner = nullptr);

// The sampling code of components 0, 1 and 2, or 0 when it is unsupported:
// component 0 must be full size, the chroma pair both full, both halved or
// both quartered in both directions.
int32_t SamplingCodeOf(const TileComponent components[3]);

}  // namespace txw2
