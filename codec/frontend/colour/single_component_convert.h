// The one-component converter: 8-bit grey from 16-bit lines, or 12-bit packed
// and 16-bit little-endian samples from float lines.
#pragma once

#include <cstdint>

#include "codec/common/line_pool.h"
#include "codec/common/line_source.h"
#include "codec/common/simd_cpu.h"
#include "codec/frontend/colour/output_view.h"

namespace txw2 {

// Pulls rowCount lines into `record` and writes row r to output + r x stride.
// 16-bit records give one byte per pixel (8-pixel vector groups when the SIMD
// level is 1 or 2); float records give 12-bit packed pixels for bitsPerPixel 12,
// 16-bit little-endian pixels for 16, and write nothing for any other depth.
void ConvertSingleComponent(const OutputView& view, const LineSource& source, LineRecord* record,
                            int32_t rowCount);

// Row forms, exposed for the tests.
// clip(((s + 16) >> 5) + 128) to 0..255.
void GreyRowScalar(const int16_t* samples, int32_t count, uint8_t* out);
// floor(clamp(v, -0.5, 0.5 - 2^-16) x 65536 + 32768.5) as two bytes, low first.
void Float16RowScalar(const float* samples, int32_t count, uint8_t* out);
// Float16RowScalar's bytes with vector instructions (the form the processor's
// table holds), any count.
void Float16Row(const float* samples, int32_t count, uint8_t* out);
#if defined(TXW2_SIMD_X86)
// 8-sample groups, the rest through Float16RowScalar.
void Float16RowSse2(const float* samples, int32_t count, uint8_t* out);
#endif
// p = floor(clamp(v, -0.5, 0.5 - 2^-12) x 4096 + 2048.5); pairs packed in three
// bytes, a last odd pixel as a little-endian 16-bit word: ceil(3 count / 2) bytes.
void Float12RowScalar(const float* samples, int32_t count, uint8_t* out);

}  // namespace txw2
