// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/colour/colour_convert.h"

#include <algorithm>
#include <cstring>

#include "codec/frontend/colour/colour_forms.h"
#include "codec/frontend/colour/colour_weights.h"

namespace txw2 {
namespace {

// luma14 = Y x 2^14; chromaTerm holds the chroma products plus the rounding 8192.
// Every intermediate stays well inside 32 bits for any 16-bit Y, C1, C2.
inline uint8_t Channel(int32_t luma14, int32_t chromaTerm) {
  return ClipToByte(((((luma14 + chromaTerm) >> 14) + 16) >> 5) + 128);
}

// The vector form's weighting: the high half of the product, 3 more bits.
inline int32_t Term(int32_t chroma, int32_t weight) { return (chroma * weight) >> 19; }

inline uint8_t* RowAt(const OutputView& view, int32_t row) {
  return view.output + static_cast<int64_t>(row) * view.stride;
}

// Where converted row r is written: the output row, or a staging row when
// the view drops leading rows or columns (see OutputView).
inline uint8_t* ConvertedRow(const OutputView& view, int32_t row) {
  if (view.staging == nullptr) return RowAt(view, row);
  return view.staging + static_cast<int64_t>(row & 3) * view.stagingStride;
}

// Copies the picture's part of the staged rows [first, first + count) to the
// output. Staging holds four rows, so a row group of up to four rows is
// placed before the next one is converted.
void PlaceRows(const OutputView& view, int32_t first, int32_t count, int32_t width) {
  if (view.staging == nullptr) return;
  const int32_t columns = width - view.skipColumns;
  if (columns <= 0) return;
  for (int32_t row = first; row < first + count; ++row) {
    if (row < view.skipRows) continue;
    std::memcpy(RowAt(view, row - view.skipRows), ConvertedRow(view, row) + 3 * int64_t{view.skipColumns},
                3 * static_cast<size_t>(columns));
  }
}

// Converts the columns [0, width) of the rows: the first `vectorColumns` of
// them (those in the whole picture's 4-column groups, when the vector form is
// selected) by the vector form, the rest by the scalar equation, computed by
// the exact vector forms when there is no vector part.
void ConvertRows(const ColourRows& rows, int32_t width, int32_t vectorColumns) {
  if (vectorColumns <= 0) {
    ColourRowsExact(rows, width);
    return;
  }
  ColourRowsVector(rows, vectorColumns);
  ColourRowsScalar(rows, vectorColumns, width);
}

// The columns of a row group that the vector form converts: none below SIMD
// level 2 or for a group of rows that is partial in the whole picture.
int32_t VectorPart(const OutputView& view, int32_t width, bool wholeGroup) {
  return TruncatesColour(view.arithmetic) && wholeGroup ? VectorColumns(view, width, 4) : 0;
}

}  // namespace

void ColourRowsScalar(const ColourRows& rows, int32_t begin, int32_t end) {
  const int32_t shift = rows.chromaShift;
  int32_t x = begin;
  while (x < end) {
    // The chroma products are formed once and serve every pixel sharing the sample.
    const int32_t j = x >> shift;
    const int32_t groupEnd = std::min(end, (j + 1) << shift);
    const int32_t c1 = rows.c1[j];
    const int32_t c2 = rows.c2[j];
    const int32_t term0 = 8192 + c2 * kWeightC2ToByte0;
    const int32_t term1 = 8192 - c1 * kWeightC1ToByte1 - c2 * kWeightC2ToByte1;
    const int32_t term2 = 8192 + c1 * kWeightC1ToByte2;
    for (int32_t i = 0; i < rows.rows; ++i) {
      const int16_t* luma = rows.luma[i];
      uint8_t* out = rows.out[i];
      for (int32_t column = x; column < groupEnd; ++column) {
        const int32_t luma14 = luma[column] * 16384;
        out[3 * column + 0] = Channel(luma14, term0);
        out[3 * column + 1] = Channel(luma14, term1);
        out[3 * column + 2] = Channel(luma14, term2);
      }
    }
    x = groupEnd;
  }
}

void ConvertFullChroma(const OutputView& view, LineSource* const sources[3], LineRecord* records, int32_t rowCount) {
  const int32_t width = records[0].width;
  const int32_t vector = VectorPart(view, width, true);
  for (int32_t r = 0; r < rowCount; ++r) {
    for (int32_t c = 0; c < 3; ++c) sources[c]->Pull(&records[c]);
    const int16_t* luma[1] = {records[0].Samples16()};
    uint8_t* out[1] = {RowAt(view, r)};
    const ColourRows rows{luma, out, 1, records[1].Samples16(), records[2].Samples16(), 0};
    ConvertRows(rows, width, vector);
  }
}

void ConvertHalfChroma(const OutputView& view, LineSource* const sources[3], LineRecord* records, int32_t rowCount) {
  const int32_t width = records[0].width;
  const int32_t vector = VectorPart(view, width, true);
  const int16_t* c1 = records[1].Samples16();
  const int16_t* c2 = records[2].Samples16();
  const int32_t pairs = rowCount / 2;
  for (int32_t k = 0; k < pairs; ++k) {
    sources[0]->Pull(&records[0]);
    sources[1]->Pull(&records[1]);
    sources[2]->Pull(&records[2]);
    sources[0]->Pull(&records[3]);
    const int16_t* luma[2] = {records[0].Samples16(), records[3].Samples16()};
    uint8_t* out[2] = {ConvertedRow(view, 2 * k), ConvertedRow(view, 2 * k + 1)};
    ConvertRows(ColourRows{luma, out, 2, c1, c2, 1}, width, vector);
    PlaceRows(view, 2 * k, 2, width);
  }
  if (rowCount % 2 != 0) {
    // The single last row of an odd row count: the scalar equation at every
    // level, unless the whole picture pairs it with the row below.
    for (int32_t c = 0; c < 3; ++c) sources[c]->Pull(&records[c]);
    const int16_t* luma[1] = {records[0].Samples16()};
    uint8_t* out[1] = {ConvertedRow(view, rowCount - 1)};
    ConvertRows(ColourRows{luma, out, 1, c1, c2, 1}, width,
                VectorPart(view, width, WholeRowGroup(view, rowCount - 1, 1, 2)));
    PlaceRows(view, rowCount - 1, 1, width);
  }
}

void ConvertQuarterChroma(const OutputView& view, LineSource* const sources[3], LineRecord* records, int32_t rowCount) {
  const int32_t width = records[0].width;
  const int16_t* c1 = records[1].Samples16();
  const int16_t* c2 = records[2].Samples16();
  // Luma rows of a group sit in records 0, 3, 4 and 5.
  const int16_t* luma[4] = {records[0].Samples16(), records[3].Samples16(), records[4].Samples16(),
                            records[5].Samples16()};
  const int32_t groups = rowCount / 4;
  const int32_t remaining = rowCount % 4;
  for (int32_t k = 0; k <= groups; ++k) {
    const int32_t count = k < groups ? 4 : remaining;
    if (count == 0) break;
    sources[0]->Pull(&records[0]);
    sources[1]->Pull(&records[1]);
    sources[2]->Pull(&records[2]);
    for (int32_t i = 1; i < count; ++i) sources[0]->Pull(&records[2 + i]);
    uint8_t* out[4] = {};
    for (int32_t i = 0; i < count; ++i) out[i] = ConvertedRow(view, 4 * k + i);
    const ColourRows rows{luma, out, count, c1, c2, 2};
    // A last group partial in the whole picture takes the scalar equation at every level.
    ConvertRows(rows, width, VectorPart(view, width, WholeRowGroup(view, 4 * k, count, 4)));
    PlaceRows(view, 4 * k, count, width);
  }
}

// The saturating 16-bit additions of the vector form never saturate: |Y5| <= 1024
// and every chroma term stays below 1500 in magnitude, so plain 32-bit sums and
// one final saturation give the same bytes.
void ColourRowsVectorModel(const ColourRows& rows, int32_t columns) {
  for (int32_t x = 0; x < columns; ++x) {
    const int32_t j = x >> rows.chromaShift;
    const int32_t c1 = rows.c1[j];
    const int32_t c2 = rows.c2[j];
    const int32_t t0 = Term(c2, kVectorC2ToByte0) + 128;
    const int32_t t1 = 128 - (Term(c2, kVectorC2ToByte1) + Term(c1, kVectorC1ToByte1));
    const int32_t t2 = Term(c1, kVectorC1ToByte2) + 128;
    for (int32_t i = 0; i < rows.rows; ++i) {
      const int32_t y5 = rows.luma[i][x] >> 5;
      uint8_t* out = rows.out[i] + 3 * x;
      out[0] = ClipToByte(y5 + t0);
      out[1] = ClipToByte(y5 + t1);
      out[2] = ClipToByte(y5 + t2);
    }
  }
}

void ColourRowsVector(const ColourRows& rows, int32_t columns) { ColourFormsInUse().colourRowsVector(rows, columns); }

void ColourRowsExactModel(const ColourRows& rows, int32_t columns) { ColourRowsScalar(rows, 0, columns); }

void ColourRowsExact(const ColourRows& rows, int32_t columns) { ColourFormsInUse().colourRowsExact(rows, columns); }

}  // namespace txw2
