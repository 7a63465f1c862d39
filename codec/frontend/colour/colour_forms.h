// SPDX-License-Identifier: BSD-2-Clause
// The colour stage's table of vector forms: the colour rows (the truncating
// groups and the scalar equation's bytes), the grey rows (likewise), the
// rescaling of reversible 16-bit lines and the 16-bit samples from float
// lines. InitColourForms fills a table for a set of processor features (kSimd*
// bits): the per-sample models of the stage's files first (colour_convert.cpp,
// single_component_convert.cpp, reversible_lines.cpp), then the x86 forms
// (x86/) the features allow. Every form of an entry gives its model's bytes.
#pragma once

#include <cstdint>

namespace txw2 {

struct ColourRows;

struct ColourForms {
  // Three components: the truncating groups (SIMD level 2) and the rounding
  // ones that give the scalar equation's bytes.
  void (*colourRowsVector)(const ColourRows& rows, int32_t columns);
  void (*colourRowsExact)(const ColourRows& rows, int32_t columns);
  // One component, likewise (the truncating groups at SIMD levels 1 and 2).
  void (*greyRowVector)(const int16_t* samples, int32_t count, uint8_t* out);
  void (*greyRowExact)(const int16_t* samples, int32_t count, uint8_t* out);
  void (*rescaleReversible16)(int16_t* samples, int32_t count, int32_t bitDepth);
  // 16-bit little-endian samples from float lines (one arithmetic at every level).
  void (*float16Row)(const float* samples, int32_t count, uint8_t* out);
};

ColourForms InitColourForms(uint32_t features);

// The table of the process's features (ActiveSimdFeatures). Cheap enough to
// call per row.
const ColourForms& ColourFormsInUse();

}  // namespace txw2
