// SPDX-License-Identifier: BSD-2-Clause
// The suite's own model of the output picture must be right before it can
// judge the decoder: anchor values of the colour equation and the grey layouts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/conform_expect.h"

namespace txw2::test {
namespace {

TEST(ColourReference, EquationAnchorsInBothForms) {
  struct Anchor {
    int32_t y, c1, c2;
    uint8_t want[3];
  };
  const Anchor anchors[] = {
      {0, 0, 0, {128, 128, 128}},    {-4096, 0, 0, {0, 0, 0}},
      {4064, 0, 0, {255, 255, 255}}, {32767, 0, 0, {255, 255, 255}},
      {-32768, 0, 0, {0, 0, 0}},     {0, 0, 4064, {255, 37, 128}},  // strong second chroma: byte 0
      {0, 4064, 0, {128, 84, 255}},                                 // strong first chroma: byte 2
  };
  for (const Anchor& a : anchors) {
    uint8_t scalar[3], vector[3];
    ScalarColourPixel(a.y, a.c1, a.c2, scalar);
    VectorColourPixel(a.y, a.c1, a.c2, vector);
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(scalar[k], a.want[k]) << "scalar Y " << a.y << " C1 " << a.c1 << " C2 " << a.c2 << " byte " << k;
      EXPECT_NEAR(vector[k], a.want[k], 2) << "vector Y " << a.y << " C1 " << a.c1 << " C2 " << a.c2 << " byte " << k;
    }
  }
  // The vectorised form truncates where the scalar one rounds: never more than 2 apart.
  uint32_t seed = 20240611u;
  std::printf("seed %u\n", seed);
  for (int32_t i = 0; i < 100000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int32_t y = static_cast<int32_t>(seed >> 16) % 8192 - 4096;
    const int32_t c1 = static_cast<int32_t>(seed & 0xFFFF) % 8192 - 4096;
    const int32_t c2 = static_cast<int32_t>((seed >> 8) & 0xFFFF) % 8192 - 4096;
    uint8_t scalar[3], vector[3];
    ScalarColourPixel(y, c1, c2, scalar);
    VectorColourPixel(y, c1, c2, vector);
    for (int32_t k = 0; k < 3; ++k) ASSERT_LE(std::abs(scalar[k] - vector[k]), 2) << y << " " << c1 << " " << c2;
  }
}

TEST(ColourReference, GreyLayoutsRoundTrip) {
  Plane twelve = MakePlane(3, 2, 12);
  twelve.samples = {0xABC, 0x123, 0xFED, 0x000, 0xFFF, 0x801};
  const std::vector<uint8_t> packed = ExpectedGreyOutput(twelve, 12, 0, 0xEE);
  const std::vector<uint8_t> row0 = {0xBC, 0x3A, 0x12, 0xED, 0x0F, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 6), row0);
  EXPECT_EQ(OutputRowBytes(12, 3), 5);
  EXPECT_EQ(ReadGreyOutput(packed, 3, 2, 12, 12).samples, twelve.samples);

  Plane sixteen = MakePlane(2, 1, 16);
  sixteen.samples = {0x1234, 0xFFFF};
  const std::vector<uint8_t> words = ExpectedGreyOutput(sixteen, 8, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(words.begin(), words.begin() + 4), (std::vector<uint8_t>{0x34, 0x12, 0xFF, 0xFF}));
  EXPECT_EQ(ReadGreyOutput(words, 2, 1, 8, 16).samples, sixteen.samples);

  // Reversible samples reach the lines on the 13-bit scale: bytes come back exact.
  EXPECT_EQ(LineSample16(200, 8), 72 * 32);
  EXPECT_EQ(LineSample16(0, 16), -4096);
  Plane eight = MakePlane(9, 1, 8);
  eight.samples = {0, 1, 127, 128, 129, 254, 255, 77, 3};
  for (int32_t simd : {0, 1, 2}) {
    const std::vector<uint8_t> bytes = ExpectedGreyOutput(eight, 12, simd, 0);
    EXPECT_EQ(ReadGreyOutput(bytes, 9, 1, 12, 8).samples, eight.samples) << "SIMD level " << simd;
  }
}

}  // namespace
}  // namespace txw2::test
