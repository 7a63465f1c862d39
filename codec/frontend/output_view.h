// What the drivers and converters know of the output picture.
#pragma once

#include <cstdint>

namespace txw2 {

struct OutputView {
  uint8_t* output = nullptr;  // row 0, the top row of the coded picture
  int32_t stride = 0;         // bytes per row
  int32_t bitsPerPixel = 0;   // 24: RGB24; else one component of that depth
  int32_t simdLevel = 0;      // 0 scalar, 1 MMX-class, 2 SSE-class vector forms
};

}  // namespace txw2
