// What the drivers and converters know of the output picture.
#pragma once

#include <cstdint>
#include <limits>

#include "codec/common/picture_geometry.h"

namespace txw2 {

struct OutputView {
  uint8_t* output = nullptr;  // row 0, the top row of the coded picture
  int32_t stride = 0;         // bytes per row
  int32_t bitsPerPixel = 0;   // 24: RGB24; else one component of that depth
  int32_t simdLevel = 0;      // 0 scalar, 1 MMX-class, 2 SSE-class vector forms
  // The picture's rows and columns; the drivers write no more of a tile.
  int32_t rows = std::numeric_limits<int32_t>::max();
  int32_t columns = std::numeric_limits<int32_t>::max();
  // A region whose first row or column does not fall on a sample of
  // subsampled chroma is converted from the chroma sample before it: the
  // first skipRows rows and skipColumns columns converted lie before the
  // picture. The half and quarter chroma converters then write each row into
  // one of four staging rows (stagingStride bytes apart) and copy the
  // picture's part of it out (PlaceRows). Without skipping, staging is none.
  int32_t skipRows = 0;
  int32_t skipColumns = 0;
  uint8_t* staging = nullptr;
  int32_t stagingStride = 0;
};

// The other way round: the pixels of a row that fit in `stride` bytes, the
// most whose OutputRowBytes the stride holds (for a depth that writes nothing,
// `stride`).
constexpr int32_t PixelsInStride(int32_t stride, int32_t bitsPerPixel) {
  if (stride <= 0) return 0;
  if (bitsPerPixel == 24) return stride / 3;
  if (bitsPerPixel == 16) return stride / 2;
  if (bitsPerPixel == 12) return static_cast<int32_t>(int64_t{2} * stride / 3);
  return stride;
}

}  // namespace txw2
