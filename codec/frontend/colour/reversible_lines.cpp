// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/colour/reversible_lines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/frontend/colour/colour_forms.h"

namespace txw2 {
namespace {

// An 8-bit output byte from a reconstructed colour of a B-bit component.
inline uint8_t ColourByte(int32_t value, int32_t bitDepth) {
  // The level shift comes before the clip: at 8 bits, -128 becomes 0 and 200 becomes 328, then
  // 255.
  const int32_t shifted = std::clamp(value + (1 << (bitDepth - 1)), 0, (1 << bitDepth) - 1);
  // Shallow depths are shifted up without filling the low bits, so the 4-bit maximum 15 gives 240.
  return static_cast<uint8_t>(bitDepth >= 8 ? shifted >> (bitDepth - 8) : shifted << (8 - bitDepth));
}

}  // namespace

void ComponentLines::Pull(LineRecord* line) {
  const int32_t shown = line->width;
  // The engine writes its whole line, so the record shows that width during the pull and gets its
  // own back afterwards. Only the shown samples are rescaled.
  line->width = lineWidth;
  engine->Pull(line);
  line->width = shown;
  if (!rescale) return;
  if (line->sixteenBit) {
    RescaleReversible16Span(line->Samples16(), shown, bitDepth);
  } else {
    RescaleReversibleFloat(line->storage, shown, bitDepth);
  }
}

void RescaleReversible16(int16_t* samples, int32_t count, int32_t bitDepth) {
  const int32_t depth = ClampDepth(bitDepth);
  for (int32_t x = 0; x < count; ++x) {
    const int32_t s = samples[x];
    // Multiplying avoids left-shifting a negative value. At depth 8 a sample of 100 becomes 3200,
    // while 1100 gives 35200 and saturates to 32767.
    const int32_t scaled = depth <= 13 ? s * (1 << (13 - depth)) : s >> (depth - 13);
    samples[x] = static_cast<int16_t>(std::clamp(scaled, -32768, 32767));
  }
}

void RescaleReversible16Span(int16_t* samples, int32_t count, int32_t bitDepth) {
  ColourFormsInUse().rescaleReversible16(samples, count, bitDepth);
}

void RescaleReversibleFloat(void* samples, int32_t count, int32_t bitDepth) {
  const float scale = std::ldexp(1.0f, -ClampDepth(bitDepth));
  auto* bytes = static_cast<uint8_t*>(samples);
  for (int32_t x = 0; x < count; ++x) {
    int32_t s;
    // Each float replaces the integer in the same four bytes; memcpy avoids reading one type
    // through a pointer to the other.
    std::memcpy(&s, bytes + 4 * x, 4);
    const float v = static_cast<float>(s) * scale;
    std::memcpy(bytes + 4 * x, &v, 4);
  }
}

// Works on unscaled integers, so a ComponentLines source must have rescale off here.
void ConvertReversibleColour(const OutputView& view, LineSource* const sources[3], LineRecord* records,
                             int32_t rowCount, int32_t bitDepth) {
  // Colours of up to 16 bits are formed from 16-bit samples; wider ones are not
  // produced by a three-component picture of 8-bit components.
  const int32_t depth = std::clamp(bitDepth, 1, 16);
  const int32_t width = records[0].width;
  for (int32_t r = 0; r < rowCount; ++r) {
    for (int32_t c = 0; c < 3; ++c) sources[c]->Pull(&records[c]);
    const int16_t* y0 = records[0].Samples16();
    const int16_t* y1 = records[1].Samples16();
    const int16_t* y2 = records[2].Samples16();
    uint8_t* out = view.output + static_cast<int64_t>(r) * view.stride;
    for (int32_t x = 0; x < width; ++x) {
      // The shift rounds down for negative sums too, where dividing by 4 would round towards zero.
      // With samples 10, 3 and -6 the sum -3 gives -1, so green is 11 and the outer colours are 5
      // and 14.
      const int32_t green = y0[x] - ((y1[x] + y2[x]) >> 2);
      out[3 * x + 0] = ColourByte(green + y2[x], depth);
      out[3 * x + 1] = ColourByte(green, depth);
      out[3 * x + 2] = ColourByte(green + y1[x], depth);
    }
  }
}

}  // namespace txw2
