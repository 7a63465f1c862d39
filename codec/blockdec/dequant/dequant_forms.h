// SPDX-License-Identifier: BSD-2-Clause
// The dequantisation stage's table of vector forms: the code-block word
// conversions into 16-bit lines. InitDequantForms fills a table for a set of
// processor features (kSimd* bits): the per-sample models of dequantise.cpp
// first, then the x86 forms (x86/) the features allow. The arithmetic is exact
// integer arithmetic, so every form of an entry gives its model's samples.
#pragma once

#include <cstdint>

namespace txw2 {

struct DequantForms {
  void (*convertFixed16)(const uint32_t* words, int16_t* out, int32_t count, int32_t multiplier);
  void (*convertReversible16)(const uint32_t* words, int16_t* out, int32_t count, int32_t t);
};

DequantForms InitDequantForms(uint32_t features);

// The table of the process's features (ActiveSimdFeatures). Cheap enough to
// call per block row.
const DequantForms& DequantFormsInUse();

}  // namespace txw2
