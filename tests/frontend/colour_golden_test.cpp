// SPDX-License-Identifier: BSD-2-Clause
// The level-0 colour equation against bytes worked out by hand from the
// fixed-point ICT of ISO/IEC 15444-1 G.3 (weights 1.402, 0.344136, 0.714136,
// 1.772 in 14-bit fixed point, 5 fraction bits in, round to nearest, clip).
// The expectations are literals, not computed by any converter code: each of
// the four weights moved by one in either direction changes at least one row
// of the table, and so do the rounding terms.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/frontend/colour/colour_convert.h"
#include "tests/frontend/colour_test_lines.h"

namespace txw2 {
namespace {

struct GoldenPixel {
  int16_t y, c1, c2;
  uint8_t bytes[3];
};

constexpr GoldenPixel kGolden[] = {
    {0, 0, 0, {128, 128, 128}},       // mid grey in every byte
    {-4096, 0, 0, {0, 0, 0}},         // -128 on the 8-bit scale
    {4064, 0, 0, {255, 255, 255}},    // +127
    {8000, 0, 0, {255, 255, 255}},    // clipped high
    {-4097, 0, 0, {0, 0, 0}},         // clipped low
    {0, 4095, -4096, {0, 175, 255}},  // chroma extremes, C2 to byte 0, C1 to byte 2
    {0, -4096, 4095, {255, 81, 0}},
    {-294, -163, -852, {82, 140, 110}},  // rows that tell each weight from its neighbours
    {-793, -692, 3156, {242, 40, 65}},
    {254, -1287, -1600, {66, 185, 65}},
    {1649, 1117, -1522, {113, 201, 241}},
    {1386, 1358, -1155, {121, 182, 247}},
    {-998, 1242, 2553, {209, 26, 166}},
    {446, -1796, -882, {103, 181, 43}},
    {1465, -2642, -1565, {105, 237, 27}},
};

TEST(ColourGolden, ScalarEquationGivesTheHandWorkedBytes) {
  constexpr int32_t kWidth = static_cast<int32_t>(std::size(kGolden));
  test::FakeLines<int16_t> components[3];
  for (auto& component : components) component.lines.emplace_back();
  for (const GoldenPixel& pixel : kGolden) {
    components[0].lines[0].push_back(pixel.y);
    components[1].lines[0].push_back(pixel.c1);
    components[2].lines[0].push_back(pixel.c2);
  }
  test::BoundRecords records({kWidth, kWidth, kWidth}, true);
  test::GuardedPicture picture(1, 3 * kWidth);
  LineSource* const sources[3] = {components[0].Source(), components[1].Source(), components[2].Source()};

  ConvertFullChroma(picture.View(24, 0), sources, records.records.data(), 1);

  for (int32_t x = 0; x < kWidth; ++x) {
    const GoldenPixel& pixel = kGolden[x];
    for (int32_t b = 0; b < 3; ++b) {
      EXPECT_EQ(picture.Row(0)[3 * x + b], pixel.bytes[b])
          << "byte " << b << " of Y " << pixel.y << " C1 " << pixel.c1 << " C2 " << pixel.c2;
    }
  }
  picture.ExpectGuardsIntact();
}

}  // namespace
}  // namespace txw2
