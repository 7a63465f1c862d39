// SPDX-License-Identifier: BSD-2-Clause
// A rectangle on some grid (the reference grid, a tile-component, a band):
// y is the vertical axis, x the horizontal one; height and width may be 0.
#pragma once

#include <cstdint>

namespace txw2 {

struct Rect {
  int32_t y0 = 0;
  int32_t x0 = 0;
  int32_t height = 0;
  int32_t width = 0;
};

}  // namespace txw2
