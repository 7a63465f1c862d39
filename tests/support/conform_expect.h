// SPDX-License-Identifier: BSD-2-Clause
// What a frame decode must write, computed independently of the codec from
// decoded component planes: the converters' colour equation (scalar and
// vectorised per-sample arithmetic with their group and tail rules), the grey
// layouts, and readers that turn an output picture back into planes.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/frontend/colour/output_view.h"
#include "tests/support/conform_picture.h"

namespace txw2::test {

// The 16-bit line sample a converter receives for an unsigned `bits`-bit sample
// of a reversible component: level shift removed, scaled to 13 fractional bits
// of full scale (x 2^(13 - bits), a right shift above 13 bits).
int32_t LineSample16(int32_t sample, int32_t bits);

// One pixel through the converters' colour equation; bytes 0, 1, 2 of the pixel.
void ScalarColourPixel(int32_t y, int32_t c1, int32_t c2, uint8_t out[3]);
void VectorColourPixel(int32_t y, int32_t c1, int32_t c2, uint8_t out[3]);

// Where an expected picture lies in the whole picture of its resolution, and
// that picture's size: the vectorised converters group a region's pixels as
// they group the whole picture's. A width of 0: the picture is the whole one.
struct WholePicturePlace {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Output picture (stride x luma height bytes, untouched bytes `fill`) that the
// three-component converters produce from 8-bit planes Y, C1, C2 whose chroma is
// subsampled by `factor` (1, 2 or 4); `vectorised` selects the SIMD level 2 forms.
std::vector<uint8_t> ExpectedYccOutput(const std::vector<Plane>& ycc, int32_t factor, int32_t stride, bool vectorised,
                                       uint8_t fill, const WholePicturePlace& place = {});
// Output picture for three colour planes the decoder reconstructs itself:
// byte 0 from the first plane, 1 from the second, 2 from the third.
std::vector<uint8_t> ExpectedColourOutput(const std::vector<Plane>& colours, int32_t stride, uint8_t fill);
// Output picture of one unsigned component of plane.bits bits: one byte a pixel up
// to 8 bits (through the 16-bit line path at `simdLevel`), 12-bit packed, 16-bit
// little-endian. Other depths write nothing.
std::vector<uint8_t> ExpectedGreyOutput(const Plane& plane, int32_t stride, int32_t simdLevel, uint8_t fill,
                                        const WholePicturePlace& place = {});

// Planes read back from an output picture: three byte planes for RGB24, or the
// grey samples (on the output's scale: bytes up to 8 bits, 12- or 16-bit values).
std::vector<Plane> ReadRgbOutput(const std::vector<uint8_t>& output, int32_t width, int32_t height, int32_t stride);
Plane ReadGreyOutput(const std::vector<uint8_t>& output, int32_t width, int32_t height, int32_t stride, int32_t bits);

// Bytes of an output picture that the decode must never touch (row padding).
// Returns the index of the first such byte that differs from `fill`, or -1.
int64_t FirstTouchedPadding(const std::vector<uint8_t>& output, int32_t rowBytes, int32_t stride, uint8_t fill);

}  // namespace txw2::test
