// SPDX-License-Identifier: BSD-2-Clause
// The three-component converters: pull the lines of luma (component 0) and the
// two chroma components, turn them into RGB24 pixels and write the output rows,
// top to bottom. Chroma is full size, halved or quartered in both directions;
// a subsampled chroma sample is repeated over its 2 x 2 or 4 x 4 block.
//
// Samples are 16-bit with five fraction bits on the 8-bit scale, centred on 0
// (no DC level shift yet). The second chroma component goes to byte 0 of a
// pixel and the first to byte 2.
#pragma once

#include <cstdint>

#include "codec/common/line_pool.h"
#include "codec/common/line_source.h"
#include "codec/frontend/colour/output_view.h"

namespace txw2 {

// records: 0 = luma, 1 = first chroma, 2 = second chroma, then the extra luma
// records (one for ConvertHalfChroma, three for ConvertQuarterChroma), all
// bound 16-bit records. rowCount is the number of luma rows; the row width is
// the width of record 0. The vectorised form is used when the SIMD level is 2.
void ConvertFullChroma(const OutputView& view, LineSource* const sources[3], LineRecord* records, int32_t rowCount);
void ConvertHalfChroma(const OutputView& view, LineSource* const sources[3], LineRecord* records, int32_t rowCount);
void ConvertQuarterChroma(const OutputView& view, LineSource* const sources[3], LineRecord* records, int32_t rowCount);

// Rows of pixels sharing the same chroma lines: luma[i] is written to out[i]
// for i < rows, over the columns [begin, end); column x takes chroma sample
// x >> chromaShift (0: full, 1: halved, 2: quartered).
struct ColourRows {
  const int16_t* const* luma;
  uint8_t* const* out;
  int32_t rows;
  const int16_t* c1;
  const int16_t* c2;
  int32_t chromaShift;
};

// The scalar colour equation (the reference): the ICT of ISO/IEC 15444-1 G.3
// with its weights in 14-bit fixed point, rounded, level-shifted by 128 and
// clipped to 0..255.
void ColourRowsScalar(const ColourRows& rows, int32_t begin, int32_t end);

// The truncating colour groups (SIMD level 2), over the columns [0, columns),
// any count: the vector forms take groups of 8 and 4 pixels and the last 1 to
// 3 by the model, so a pixel's bytes never depend on where the row starts or
// ends. Per pixel, with Y5 = floor(Y / 32):
//   byte 0 = Y5 + floor(C2 x 22970 / 2^19) + 128
//   byte 1 = Y5 + 128 - (floor(C2 x 11700 / 2^19) + floor(C1 x 5638 / 2^19))
//   byte 2 = Y5 + floor(C1 x 29032 / 2^19) + 128
// each saturated to 0..255. Each product is the high half of the 32-bit
// product shifted right by 3 more: it truncates where the scalar form rounds.
// ColourRowsVectorModel is the plain per-sample model; ColourRowsVector runs
// the form of the colour table in use (colour_forms.h), the same bytes.
void ColourRowsVectorModel(const ColourRows& rows, int32_t columns);
void ColourRowsVector(const ColourRows& rows, int32_t columns);

// The rows moved on to column x, a multiple of the chroma factor, so that
// chroma sample x >> shift starts them exactly; `luma` and `out` hold the
// moved row pointers (rows.rows of them).
inline ColourRows ColourRowsFrom(const ColourRows& rows, int32_t x, const int16_t** luma, uint8_t** out) {
  for (int32_t i = 0; i < rows.rows; ++i) {
    luma[i] = rows.luma[i] + x;
    out[i] = rows.out[i] + 3 * x;
  }
  const int32_t j = x >> rows.chromaShift;
  return ColourRows{luma, out, rows.rows, rows.c1 + j, rows.c2 + j, rows.chromaShift};
}

// ColourRowsScalar over [0, columns), any width: ColourRowsExactModel is the
// scalar equation itself, ColourRowsExact its bytes with the form of the
// colour table in use (which converts groups and hands the rest to it).
void ColourRowsExactModel(const ColourRows& rows, int32_t columns);
void ColourRowsExact(const ColourRows& rows, int32_t columns);

}  // namespace txw2
