// SPDX-License-Identifier: BSD-2-Clause
// What the drivers and converters know of the output picture.
#pragma once

#include <cstdint>
#include <limits>

#include "codec/common/arithmetic.h"
#include "codec/common/picture_geometry.h"

namespace txw2 {

struct OutputView {
  uint8_t* output = nullptr;                       // row 0, the top row of the coded picture
  int32_t stride = 0;                              // bytes per row
  int32_t bitsPerPixel = 0;                        // 24: RGB24; else one component of that depth
  Arithmetic arithmetic = Arithmetic::kReference;  // what the descriptor's SIMD level selects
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
  // Where the converted rows and columns lie in the whole picture of the
  // decode's resolution, and that picture's size (0: the converted ones are
  // the whole picture). The vector converters give each pixel the arithmetic
  // the whole picture's conversion gives it: their groups of columns (and of
  // rows, for subsampled chroma) are counted from the whole picture's first
  // ones, and only its last, partial groups take the scalar equation, so a
  // region is the crop of the whole picture at every SIMD level.
  int32_t firstRow = 0;
  int32_t firstColumn = 0;
  int32_t pictureRows = 0;
  int32_t pictureColumns = 0;
};

// Of `count` converted columns from view.firstColumn on, how many lie in the
// whole picture's groups of `group` columns (the rest take the scalar equation).
constexpr int32_t VectorColumns(const OutputView& view, int32_t count, int32_t group) {
  const int64_t whole = view.pictureColumns > 0 ? view.pictureColumns : int64_t{view.firstColumn} + count;
  const int64_t covered = whole / group * group - view.firstColumn;
  return static_cast<int32_t>(covered < 0 ? 0 : (covered > count ? count : covered));
}

// Whether the `count` converted rows from row `first` of the converted ones
// on are a whole group of the whole picture's rows of `group`: a last group
// cut short by a region's bottom edge converts as it does in the whole picture.
constexpr bool WholeRowGroup(const OutputView& view, int32_t first, int32_t count, int32_t group) {
  const int64_t top = int64_t{view.firstRow} + first;
  const int64_t whole = view.pictureRows > 0 ? view.pictureRows : top + count;
  return count == group || top + group <= whole;
}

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
