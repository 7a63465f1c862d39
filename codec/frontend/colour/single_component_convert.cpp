// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/colour/single_component_convert.h"

#include <cmath>

#include "codec/frontend/colour/colour_forms.h"
#include "codec/frontend/colour/colour_weights.h"

namespace txw2 {
namespace {

// Clamps v to [low, high]; written so that a NaN sample takes the lower bound.
inline float Clamp(float v, float low, float high) {
  const float above = v > low ? v : low;
  return above < high ? above : high;
}

// The 12-bit clamp, like kFloat16High, stops one output step short of 0.5.
constexpr float kHigh12 = 0.499755859375f;  // 0.5 - 2^-12

// The clamp keeps the scaled sum at 0.5 or above, so the unsigned conversion never sees a
// negative: -0.5 gives 0, 0 gives 32768 and the upper bound gives 65535.
inline uint32_t Code16(float v) {
  return static_cast<uint32_t>(std::floor(Clamp(v, -0.5f, kFloat16High) * 65536.0f + 32768.5f));
}

inline uint32_t Code12(float v) {
  // The clamp already holds the code to 0..4095, the bound the packing needs: a wider first code
  // would spill into its neighbour's bits.
  return static_cast<uint32_t>(std::floor(Clamp(v, -0.5f, kHigh12) * 4096.0f + 2048.5f)) & 0xFFFu;
}

}  // namespace

// The SIMD exact forms finish their rows here, so a change to the rounding must be made in them
// too.
void GreyRowScalar(const int16_t* samples, int32_t count, uint8_t* out) {
  for (int32_t x = 0; x < count; ++x) {
    // Halves round up: 15 gives 128, 16 gives 129, -16 gives 128 and -17 gives 127.
    const int32_t value = ((samples[x] + 16) >> 5) + 128;
    out[x] = ClipToByte(value);
  }
}

void GreyRowExact(const int16_t* samples, int32_t count, uint8_t* out) {
  ColourFormsInUse().greyRowExact(samples, count, out);
}

void GreyRowVectorModel(const int16_t* samples, int32_t count, uint8_t* out) {
  // Without the rounding term, 31 gives 128 and -1 gives 127, where GreyRowScalar gives 129 and
  // 128.
  for (int32_t x = 0; x < count; ++x) out[x] = ClipToByte((samples[x] >> 5) + 128);
}

void GreyRowVector(const int16_t* samples, int32_t count, uint8_t* out) {
  ColourFormsInUse().greyRowVector(samples, count, out);
}

void Float16RowScalar(const float* samples, int32_t count, uint8_t* out) {
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t code = Code16(samples[x]);
    out[2 * x] = static_cast<uint8_t>(code);
    out[2 * x + 1] = static_cast<uint8_t>(code >> 8);
  }
}

void Float16Row(const float* samples, int32_t count, uint8_t* out) {
  ColourFormsInUse().float16Row(samples, count, out);
}

void Float12RowScalar(const float* samples, int32_t count, uint8_t* out) {
  int32_t x = 0;
  for (; x + 2 <= count; x += 2, out += 3) {
    const uint32_t p0 = Code12(samples[x]);
    const uint32_t p1 = Code12(samples[x + 1]);
    out[0] = static_cast<uint8_t>(p0);
    // The middle byte is shared: codes 0xABC and 0x123 are stored as BC 3A 12.
    out[1] = static_cast<uint8_t>((p0 >> 8) | (p1 << 4));
    out[2] = static_cast<uint8_t>(p1 >> 4);
  }
  // The loop has already moved out past the full pairs; a last code 0xABC is stored as BC 0A.
  if (x < count) {
    const uint32_t p = Code12(samples[x]);
    out[0] = static_cast<uint8_t>(p);
    out[1] = static_cast<uint8_t>(p >> 8);
  }
}

void ConvertSingleComponent(const OutputView& view, LineSource& source, LineRecord* record, int32_t rowCount) {
  const int32_t width = record->width;
  for (int32_t r = 0; r < rowCount; ++r) {
    // The one record is reused, so each row is converted before the next pull. Lines are consumed
    // even when the depth matches no branch below.
    source.Pull(record);
    // Widened before multiplying, so a large picture's row offset does not overflow 32 bits.
    uint8_t* out = view.output + static_cast<int64_t>(r) * view.stride;
    if (record->sixteenBit) {
      const int16_t* samples = record->Samples16();
      if (TruncatesGrey(view.arithmetic)) {
        // The whole picture's 8-pixel groups by the vector form, its last
        // pixels by the scalar equation, wherever the row starts.
        const int32_t grouped = VectorColumns(view, width, 8);
        if (grouped > 0) GreyRowVector(samples, grouped, out);
        // With no groups this covers the whole row.
        GreyRowScalar(samples + grouped, width - grouped, out + grouped);
      } else {
        GreyRowExact(samples, width, out);
      }
    } else if (view.bitsPerPixel == 16) {
      Float16Row(record->SamplesFloat(), width, out);
    } else if (view.bitsPerPixel == 12) {
      Float12RowScalar(record->SamplesFloat(), width, out);
    }
  }
}

}  // namespace txw2
