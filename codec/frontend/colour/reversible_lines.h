// SPDX-License-Identifier: BSD-2-Clause
// The lines of one component as the converters expect them, and the inverse
// reversible colour transform.
//
// The converters read 16-bit samples with 13 fraction bits of the component's
// full scale (five on the 8-bit scale) and floats on the -0.5..0.5 scale. A
// reversible component's engine delivers plain integers instead, so its lines
// are brought to that scale on their way: a B-bit sample s becomes s x 2^(13 - B)
// in 16-bit lines (saturated to 16 bits) and s / 2^B in float lines.
#pragma once

#include <algorithm>
#include <cstdint>

#include "codec/common/line_pool.h"
#include "codec/common/line_source.h"
#include "codec/frontend/colour/output_view.h"

namespace txw2 {

struct ComponentLines final : LineSource {
  LineSource* engine = nullptr;  // the component engine's own lines
  int32_t lineWidth = 0;         // samples the engine writes: its resolution's width
  int32_t bitDepth = 8;          // B of the component
  bool rescale = false;          // reversible: plain integers to the converters' scale

  // Pulls the engine's next line into the record. The record may show fewer
  // samples than the engine writes (a picture narrower than the tile); its
  // storage holds the engine's whole line.
  void Pull(LineRecord* line) override;
};

// Depths outside what SIZ allows (1 to 38 bits) are held to that range so
// that no shift is negative or too wide; every rescaling form uses it.
inline int32_t ClampDepth(int32_t bitDepth) { return std::clamp(bitDepth, 1, 38); }

// In place over `count` samples of a line of plain integers.
void RescaleReversible16(int16_t* samples, int32_t count, int32_t bitDepth);
// The same with the form of the colour table in use (colour_forms.h); the
// same samples at every SIMD level.
void RescaleReversible16Span(int16_t* samples, int32_t count, int32_t bitDepth);
// The line holds 32-bit integers on entry and floats on return.
void RescaleReversibleFloat(void* samples, int32_t count, int32_t bitDepth);

// Full-size chroma coded with the reversible colour transform: the three
// sources deliver plain integers. ISO/IEC 15444-1 G.2: G = Y0 - floor((Y1 + Y2) / 4),
// then the colours G + Y2 to byte 0, G to byte 1 and G + Y1 to byte 2, each
// level-shifted by 2^(B-1), clipped to B bits and brought to 8 bits.
void ConvertReversibleColour(const OutputView& view, LineSource* const sources[3], LineRecord* records,
                             int32_t rowCount, int32_t bitDepth);

}  // namespace txw2
