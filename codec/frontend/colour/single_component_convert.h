// SPDX-License-Identifier: BSD-2-Clause
// The one-component converter: 8-bit grey from 16-bit lines, or 12-bit packed
// and 16-bit little-endian samples from float lines.
#pragma once

#include <cstdint>

#include "codec/common/line_pool.h"
#include "codec/common/line_source.h"
#include "codec/frontend/colour/output_view.h"

namespace txw2 {

// Pulls rowCount lines into `record` and writes row r to output + r x stride.
// 16-bit records give one byte per pixel (8-pixel vector groups when the SIMD
// level is 1 or 2); float records give 12-bit packed pixels for bitsPerPixel 12,
// 16-bit little-endian pixels for 16, and write nothing for any other depth.
void ConvertSingleComponent(const OutputView& view, LineSource& source, LineRecord* record, int32_t rowCount);

// Row forms, exposed for the tests.
// clip(((s + 16) >> 5) + 128) to 0..255.
void GreyRowScalar(const int16_t* samples, int32_t count, uint8_t* out);
// GreyRowScalar's bytes with the form of the colour table in use
// (colour_forms.h), any count.
void GreyRowExact(const int16_t* samples, int32_t count, uint8_t* out);
// The truncating grey groups (SIMD levels 1 and 2), over [0, count), any
// count (the 8-pixel groups, the last 1 to 7 pixels by the model): byte =
// saturate(floor(s / 32) + 128). GreyRowVectorModel is the plain per-sample model; GreyRowVector runs
// the form of the colour table in use, the same bytes.
void GreyRowVectorModel(const int16_t* samples, int32_t count, uint8_t* out);
void GreyRowVector(const int16_t* samples, int32_t count, uint8_t* out);
// floor(clamp(v, -0.5, 0.5 - 2^-16) x 65536 + 32768.5) as two bytes, low first.
void Float16RowScalar(const float* samples, int32_t count, uint8_t* out);
// Float16RowScalar's bytes with the form of the colour table in use, any count.
void Float16Row(const float* samples, int32_t count, uint8_t* out);
// The clamp's upper end: one output step short of 0.5, so that 0.5 maps to
// the largest code instead of wrapping.
inline constexpr float kFloat16High = 0.4999847412109375f;  // 0.5 - 2^-16
// p = floor(clamp(v, -0.5, 0.5 - 2^-12) x 4096 + 2048.5); pairs packed in three
// bytes, a last odd pixel as a little-endian 16-bit word: ceil(3 count / 2) bytes.
void Float12RowScalar(const float* samples, int32_t count, uint8_t* out);

}  // namespace txw2
