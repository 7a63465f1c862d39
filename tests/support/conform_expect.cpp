// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/conform_expect.h"

#include <algorithm>

namespace txw2::test {
namespace {

// Models in plain integer arithmetic the bytes that a decode should write, and reads such bytes
// back into planes. For luma and chroma input, each sample becomes a 16-bit line sample and then
// passes through a scalar or a vector form of the colour equation, chosen by the pixel's position.
// The two forms round differently, so that choice is part of the expected result. Colour planes
// that are already reconstructed are merely clamped and interleaved, while grey takes a layout
// that depends on its depth. Bytes that no pixel covers keep the fill value, which
// FirstTouchedPadding looks for.
int32_t Saturate16(int32_t v) { return std::clamp(v, -32768, 32767); }
uint8_t Saturate8(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// floor(a * w / 2^19) as the vector unit forms it: the high 16 bits of the
// 32-bit product, then an arithmetic shift by 3.
int32_t ProductHigh(int32_t a, int32_t w) { return ((a * w) >> 16) >> 3; }

// The shift rounds towards minus infinity, unlike division: -33 gives -2, where -33 / 32 gives -1.
int32_t FloorDiv32(int32_t v) { return v >> 5; }

void PutColourPixel(std::vector<uint8_t>* out, size_t at, bool vectorised, int32_t y, int32_t c1, int32_t c2) {
  uint8_t pixel[3];
  if (vectorised) {
    VectorColourPixel(y, c1, c2, pixel);
  } else {
    ScalarColourPixel(y, c1, c2, pixel);
  }
  std::copy(pixel, pixel + 3, out->begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// An 8-bit 255 becomes 127 * 32 = 4064, and a 16-bit 65535 becomes 32767 >> 3 = 4095, so different
// depths share one scale. Scaling up multiplies instead of shifting because the centred value can
// be negative.
int32_t LineSample16(int32_t sample, int32_t bits) {
  const int32_t centred = sample - (1 << (bits - 1));
  if (bits <= 13) return Saturate16(centred * (1 << (13 - bits)));
  return Saturate16(centred >> (bits - 13));
}

// Rounds twice: 8192 is half of 2^14 for the coefficients, and 16 is half of 32 for the line
// scale. With y = 0, c1 = 0 and c2 = 64, byte 0 is 1478272 >> 14 = 90, then (90 + 16) >> 5 = 3,
// giving 131.
void ScalarColourPixel(int32_t y, int32_t c1, int32_t c2, uint8_t out[3]) {
  const int32_t base = y * 16384 + 8192;
  out[0] = Saturate8(((((base + c2 * 22970) >> 14) + 16) >> 5) + 128);
  out[1] = Saturate8(((((base - c1 * 5638 - c2 * 11700) >> 14) + 16) >> 5) + 128);
  out[2] = Saturate8(((((base + c1 * 29032) >> 14) + 16) >> 5) + 128);
}

// Floors each product instead of rounding the sum. The input that gives 131 in the scalar form (y
// = 0, c2 = 64) gives 1470080 >> 19 = 2 here, hence 130.
void VectorColourPixel(int32_t y, int32_t c1, int32_t c2, uint8_t out[3]) {
  const int32_t t0 = Saturate16(ProductHigh(c2, 22970) + 128);
  // The two products are floored separately before being subtracted. For c1 = c2 = -32 both become
  // -1, so the term is 130, while the scalar form yields 129.
  const int32_t t1 = Saturate16(128 - Saturate16(ProductHigh(c2, 11700) + ProductHigh(c1, 5638)));
  const int32_t t2 = Saturate16(ProductHigh(c1, 29032) + 128);
  const int32_t y5 = FloorDiv32(y);
  out[0] = Saturate8(Saturate16(y5 + t0));
  out[1] = Saturate8(Saturate16(y5 + t1));
  out[2] = Saturate8(Saturate16(y5 + t2));
}

std::vector<uint8_t> ExpectedYccOutput(const std::vector<Plane>& ycc, int32_t factor, int32_t stride, bool vectorised,
                                       uint8_t fill, const WholePicturePlace& place) {
  const Plane& luma = ycc[0];
  const int32_t width = luma.width;
  const int32_t height = luma.height;
  std::vector<uint8_t> out(static_cast<size_t>(stride) * height, fill);
  // The vectorised converters take the whole picture's whole groups of 4
  // columns of whole row groups (1, 2 or 4 rows); the rest of each row and a
  // last partial row group go through the scalar equation.
  const int32_t wholeWidth = place.width > 0 ? place.width : width;
  // The width decides whether a place was given, for the height as well.
  const int32_t wholeHeight = place.width > 0 ? place.height : height;
  // A whole picture 10 columns wide and 5 rows high with factor 2 has 8 vector columns and 4
  // vector rows.
  const int32_t vectorColumns = wholeWidth - wholeWidth % 4;
  const int32_t vectorRows = wholeHeight - wholeHeight % factor;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Position is taken in the whole picture, so a cropped region switches between the forms at
      // the same pixels as the full decode.
      const bool vector = vectorised && place.x0 + x < vectorColumns && place.y0 + y < vectorRows;
      const int32_t l = LineSample16(luma.At(x, y), 8);
      // Chroma is repeated, not interpolated: every pixel of a factor x factor block uses the same
      // sample.
      const int32_t c1 = LineSample16(ycc[1].At(x / factor, y / factor), 8);
      const int32_t c2 = LineSample16(ycc[2].At(x / factor, y / factor), 8);
      PutColourPixel(&out, static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x), vector, l, c1, c2);
    }
  }
  return out;
}

std::vector<uint8_t> ExpectedColourOutput(const std::vector<Plane>& colours, int32_t stride, uint8_t fill) {
  const int32_t width = colours[0].width;
  const int32_t height = colours[0].height;
  std::vector<uint8_t> out(static_cast<size_t>(stride) * height, fill);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < 3; ++c) {
        out[static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x) + c] = Saturate8(colours[c].At(x, y));
      }
    }
  }
  return out;
}

std::vector<uint8_t> ExpectedGreyOutput(const Plane& plane, int32_t stride, int32_t simdLevel, uint8_t fill,
                                        const WholePicturePlace& place) {
  const int32_t width = plane.width;
  std::vector<uint8_t> out(static_cast<size_t>(stride) * plane.height, fill);
  const int32_t wholeWidth = place.width > 0 ? place.width : width;
  for (int32_t y = 0; y < plane.height; ++y) {
    uint8_t* row = &out[static_cast<size_t>(y) * stride];
    if (plane.bits <= 8) {
      // The whole picture's groups of 8 by the vector form, its last pixels by the scalar one.
      const int32_t vectorColumns = simdLevel != 0 ? wholeWidth - wholeWidth % 8 : 0;
      for (int32_t x = 0; x < width; ++x) {
        const int32_t s = LineSample16(plane.At(x, y), plane.bits);
        // For in-range samples both forms agree, as a depth of at most 8 bits makes s a multiple
        // of 32. Shallow samples are widened: a 3-bit 5 becomes 1024 and then 160.
        row[x] = place.x0 + x < vectorColumns ? Saturate8(FloorDiv32(s) + 128) : Saturate8(((s + 16) >> 5) + 128);
      }
    } else if (plane.bits == 16) {
      for (int32_t x = 0; x < width; ++x) {
        row[2 * x] = static_cast<uint8_t>(plane.At(x, y));
        row[2 * x + 1] = static_cast<uint8_t>(plane.At(x, y) >> 8);
      }
    } else if (plane.bits == 12) {
      int32_t x = 0;
      // Two pixels share three bytes, low bits first: 0xABC and 0x123 are stored as BC 3A 12.
      for (; x + 1 < width; x += 2) {
        const int32_t p0 = plane.At(x, y);
        const int32_t p1 = plane.At(x + 1, y);
        uint8_t* at = row + 3 * (x / 2);
        at[0] = static_cast<uint8_t>(p0);
        at[1] = static_cast<uint8_t>(((p0 >> 8) & 0x0F) | ((p1 & 0x0F) << 4));
        at[2] = static_cast<uint8_t>(p1 >> 4);
      }
      // The last pixel of an odd width takes two bytes; the third byte of its group keeps the fill
      // value.
      if (x < width) {
        row[3 * (x / 2)] = static_cast<uint8_t>(plane.At(x, y));
        row[3 * (x / 2) + 1] = static_cast<uint8_t>((plane.At(x, y) >> 8) & 0x0F);
      }
    }
  }
  return out;
}

std::vector<Plane> ReadRgbOutput(const std::vector<uint8_t>& output, int32_t width, int32_t height, int32_t stride) {
  std::vector<Plane> planes(3, MakePlane(width, height, 8));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < 3; ++c) {
        planes[c].At(x, y) = output[static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x) + c];
      }
    }
  }
  return planes;
}

Plane ReadGreyOutput(const std::vector<uint8_t>& output, int32_t width, int32_t height, int32_t stride, int32_t bits) {
  Plane plane = MakePlane(width, height, bits <= 8 ? 8 : bits);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = &output[static_cast<size_t>(y) * stride];
    for (int32_t x = 0; x < width; ++x) {
      int32_t value = 0;
      if (bits <= 8) {
        value = row[x];
      } else if (bits == 16) {
        value = row[2 * x] | (row[2 * x + 1] << 8);
      } else {
        const uint8_t* at = row + 3 * (x / 2);
        // Undoes the packing of ExpectedGreyOutput. The even pixel needs just the first two bytes,
        // so an odd width does not read a third.
        value = x % 2 == 0 ? at[0] | ((at[1] & 0x0F) << 8) : (at[1] >> 4) | (at[2] << 4);
      }
      plane.At(x, y) = value;
    }
  }
  return plane;
}

int64_t FirstTouchedPadding(const std::vector<uint8_t>& output, int32_t rowBytes, int32_t stride, uint8_t fill) {
  for (size_t row = 0; row * stride < output.size(); ++row) {
    for (int32_t i = rowBytes; i < stride; ++i) {
      const size_t at = row * stride + i;
      // The size test allows a buffer that ends without padding after its last row.
      if (at < output.size() && output[at] != fill) return static_cast<int64_t>(at);
    }
  }
  return -1;
}

}  // namespace txw2::test
