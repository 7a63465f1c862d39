// SPDX-License-Identifier: BSD-2-Clause
// How the lines of a component's band decoders and inverse transform hold
// their samples: the sample size the drivers choose (16-bit lines for outputs
// of 8 bits or fewer a sample, 32-bit lines otherwise) crossed with the
// component's transform (integers for the reversible one).
#pragma once

#include <cstdint>

namespace txw2 {

enum class LineFormat : uint8_t {
  kFloat,    // 32-bit floats: irreversible transform, 32-bit lines
  kInt32,    // 32-bit integers: reversible transform, 32-bit lines
  kInt16,    // 16-bit integers: reversible transform, 16-bit lines
  kFixed16,  // 16-bit fixed point, 13 fractional bits: irreversible transform, 16-bit lines
};

constexpr LineFormat FormatOf(bool sixteenBitLines, bool reversible) {
  if (sixteenBitLines) return reversible ? LineFormat::kInt16 : LineFormat::kFixed16;
  return reversible ? LineFormat::kInt32 : LineFormat::kFloat;
}

// Lines of 16-bit samples (kInt16, kFixed16); else of 32-bit ones.
constexpr bool SixteenBitLines(LineFormat format) {
  return format == LineFormat::kInt16 || format == LineFormat::kFixed16;
}

// Integer samples of the reversible transform (kInt16, kInt32).
constexpr bool ReversibleLines(LineFormat format) {
  return format == LineFormat::kInt16 || format == LineFormat::kInt32;
}

constexpr int32_t SampleBytes(LineFormat format) { return SixteenBitLines(format) ? 2 : 4; }

}  // namespace txw2
