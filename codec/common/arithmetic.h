// SPDX-License-Identifier: BSD-2-Clause
// The arithmetic a frame is decoded with, as the frame descriptor's SIMD level
// selects it. The level's values once named instruction sets; what they
// choose is the rounding, never the speed: every instruction-set form of an
// arithmetic gives the same bytes. Translated once, at the decode entry.
#pragma once

#include <cstdint>

namespace txw2 {

enum class Arithmetic : uint8_t {
  kReference,       // level 0: the scalar equations' rounding throughout
  kTruncatingGrey,  // level 1 (and any level but 0 and 2): 16-bit grey in truncating groups of 8
  kVector,          // level 2: truncating colour and grey groups, saturating 16-bit lifting
};

constexpr Arithmetic ArithmeticOfSimdLevel(int32_t level) {
  if (level == 0) return Arithmetic::kReference;
  return level == 2 ? Arithmetic::kVector : Arithmetic::kTruncatingGrey;
}

// Whether the one-component converter takes 16-bit samples in truncating groups.
constexpr bool TruncatesGrey(Arithmetic arithmetic) { return arithmetic != Arithmetic::kReference; }
// Whether the three-component converters take pixels in truncating groups.
constexpr bool TruncatesColour(Arithmetic arithmetic) { return arithmetic == Arithmetic::kVector; }
// Whether 16-bit fixed-point lifting saturates.
constexpr bool SaturatesLifting(Arithmetic arithmetic) { return arithmetic == Arithmetic::kVector; }

}  // namespace txw2
