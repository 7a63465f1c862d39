// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/api/drivers.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "codec/codestream/codestream.h"
#include "codec/codestream/tile_component.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/frame_descriptor.h"
#include "codec/frontend/colour/reversible_lines.h"
#include "codec/frontend/colour/single_component_convert.h"
#include "tests/frontend/colour_test_lines.h"
#include "tests/support/test_seed.h"

namespace txw2 {
namespace {

using test::BoundRecords;
using test::FakeLines;
using test::GuardedPicture;

// The vertical factor comes first, so {1, 2} in the tables below means xRsiz 2 with yRsiz 1.
struct Factors {
  int32_t y, x;
};

// Each row sets only the subsampling factors of three components. The code is nonzero when
// component 0 is 1x1 and both chroma components share the factor 1, 2 or 4 in both directions; 0
// stands for a refusal and selects the second half of the loop body.
TEST(Drivers, SamplingIsCheckedBeforeAnythingIsWritten) {
  const struct {
    Factors c0, c1, c2;
    int32_t code;
  } cases[] = {
      {{1, 1}, {1, 1}, {1, 1}, kSamplingCodeFull},
      {{1, 1}, {2, 2}, {2, 2}, kSamplingCodeHalved},
      {{1, 1}, {4, 4}, {4, 4}, kSamplingCodeQuartered},
      {{2, 2}, {1, 1}, {1, 1}, 0},  // component 0 subsampled, whatever the chroma
      {{2, 2}, {2, 2}, {2, 2}, 0},
      {{1, 2}, {1, 1}, {1, 1}, 0},
      {{1, 1}, {1, 2}, {1, 2}, 0},  // chroma halved along the lines only
      {{1, 1}, {2, 1}, {2, 1}, 0},
      {{1, 1}, {2, 2}, {4, 4}, 0},  // chroma components disagree
      {{1, 1}, {1, 1}, {2, 2}, 0},
      {{1, 1}, {3, 3}, {3, 3}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c0.y << c.c0.x << c.c1.y << c.c1.x << c.c2.y << c.c2.x);
    Tile tile;
    tile.componentCount = 3;
    tile.components = std::make_unique<TileComponent[]>(3);
    const Factors factors[3] = {c.c0, c.c1, c.c2};
    for (int32_t i = 0; i < 3; ++i) {
      tile.components[i].yRsiz = factors[i].y;
      tile.components[i].xRsiz = factors[i].x;
    }
    EXPECT_EQ(SamplingCodeOf(tile.components.get()), c.code);
    // Accepted layouts stop here, since this tile holds nothing a driver could decode.
    if (c.code != 0) continue;
    // A refused tile: -1, and the picture keeps every byte (the tile has no
    // resolutions; a driver that went on would fault on them).
    GuardedPicture picture(4, 12);
    EXPECT_EQ(DecodeThreeComponents(&tile, picture.View(24, 2)), DEC_ERR_SAMPLING);
    // Zeroed only after the driver has run: with no bytes per row counted as picture, the guard
    // check covers the pixels as well as the margins.
    picture.rowBytes = 0;
    picture.ExpectGuardsIntact();
  }
}

TEST(Drivers, ReversibleSamplesReachTheConvertersScale) {
  // The 16-bit scale has 13 bits, so a sample shifts left by 13 - depth, or right when the depth
  // is larger. At depth 8, 127 * 32 = 4064, while 2000 * 32 = 64000 saturates to 32767. At depth
  // 16 the shift is 3 to the right and rounds down: 7 gives 0 but -1 stays -1.
  const struct {
    int32_t depth;
    int16_t in, out;
  } sixteen[] = {
      {8, 127, 4064}, {8, -128, -4096}, {8, 0, 0},        {8, 1000, 32000},    {8, 2000, 32767}, {8, -2000, -32768},
      {1, 1, 4096},   {4, -8, -4096},   {13, 4095, 4095}, {16, -32768, -4096}, {16, 7, 0},       {16, -1, -1},
  };
  for (const auto& c : sixteen) {
    int16_t sample = c.in;
    RescaleReversible16(&sample, 1, c.depth);
    EXPECT_EQ(sample, c.out) << "depth " << c.depth << " sample " << c.in;
  }
  // The float scale divides by 2^depth, so full range is -0.5 up to just under 0.5: -2048 / 4096 =
  // -0.5 at depth 12. Every expected value is exact in a float, which is why the comparison below
  // needs no tolerance.
  const struct {
    int32_t depth;
    int32_t in;
    float out;
  } floats[] = {
      {12, 2047, 2047.0f / 4096},    {12, -2048, -0.5f}, {16, -32768, -0.5f},
      {16, 32767, 32767.0f / 65536}, {9, 0, 0.0f},       {23, 1 << 22, 0.5f},
  };
  for (const auto& c : floats) {
    // The rescaling works in place and leaves float bits in the int32_t storage; memcpy reads them
    // back without breaking the aliasing rules.
    int32_t line[1] = {c.in};
    RescaleReversibleFloat(line, 1, c.depth);
    float value;
    std::memcpy(&value, line, 4);
    EXPECT_EQ(value, c.out) << "depth " << c.depth << " sample " << c.in;
  }
}

// The engine's plain integers through the component line source and the grey
// converter: lossless samples come out exactly as they went in, and the record
// may show fewer samples than the engine writes.
TEST(Drivers, LosslessGreySamplesComeOutExact) {
  // low and high span the whole signed range of the depth, and sixteenBit picks the engine's line
  // type. The 16-bit and 12-bit pictures take the 32-bit path.
  const struct {
    int32_t bits;
    int32_t depth;
    int32_t low, high;
    bool sixteenBit;
  } cases[] = {
      {8, 8, -128, 127, true},
      {16, 16, -32768, 32767, false},
      {12, 12, -2048, 2047, false},
  };
  for (const auto& c : cases) {
    for (int32_t simd : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "bits " << c.bits << " simd " << simd);
      const int32_t engineWidth = c.high - c.low + 1;
      const int32_t shown = engineWidth - 3;  // the picture is narrower than the tile
      std::vector<int32_t> wide(static_cast<size_t>(engineWidth));
      // A ramp holding each sample value once, apart from the three highest, which fall outside
      // the shown width.
      for (int32_t x = 0; x < engineWidth; ++x) wide[x] = c.low + x;
      FakeLines<int16_t> fake16;
      FakeLines<int32_t> fake32;
      if (c.sixteenBit) {
        fake16.lines.emplace_back(wide.begin(), wide.end());
      } else {
        fake32.lines.push_back(wide);
      }
      ComponentLines lines;
      lines.engine = c.sixteenBit ? fake16.Source() : fake32.Source();
      lines.lineWidth = engineWidth;
      lines.bitDepth = c.depth;
      lines.rescale = true;
      BoundRecords records({engineWidth}, c.sixteenBit);
      // The records are bound at the engine's width and narrowed afterwards, so a converter that
      // trusted lineWidth for its output would run into the guards.
      records.records[0].width = shown;
      // Two 12-bit pixels share 3 bytes and an odd last one takes 2: 4093 shown pixels need 2046 *
      // 3 + 2 = 6140 bytes, which (3 * 4093 + 1) / 2 also gives.
      const int32_t rowBytes = c.bits == 8 ? shown : (c.bits == 16 ? 2 * shown : (3 * shown + 1) / 2);
      GuardedPicture picture(1, rowBytes);
      ConvertSingleComponent(picture.View(c.bits, simd), lines, &records.records[0], 1);
      picture.ExpectGuardsIntact();
      EXPECT_EQ(records.records[0].width, shown);
      const uint8_t* row = picture.Row(0);
      for (int32_t x = 0; x < shown; ++x) {
        // Output codes are unsigned, so the lowest sample maps to 0: at 8 bits, -128 becomes 0 and
        // 124 becomes 252.
        const int32_t code = wide[x] - c.low;
        int32_t got = row[x];
        if (c.bits == 16) got = row[2 * x] | row[2 * x + 1] << 8;
        if (c.bits == 12) {
          const uint8_t* pair = row + 3 * (x / 2);
          // Codes 0x123 and 0x456 are stored as 23 61 45: the middle byte holds the top nibble of
          // the first pixel below the low nibble of the second.
          got = x % 2 == 0 ? pair[0] | (pair[1] & 0x0F) << 8 : pair[1] >> 4 | pair[2] << 4;
          // The unpaired last pixel is read with its whole second byte, so the unused upper nibble
          // must be zero.
          if (x == shown - 1 && shown % 2 == 1) got = pair[0] | pair[1] << 8;
        }
        ASSERT_EQ(got, code) << "x " << x;
      }
    }
  }
}

// ISO/IEC 15444-1 G.2: pictures coded with the forward reversible colour
// transform come back exactly, red (from component 2) in byte 0, blue (from
// component 1) in byte 2.
TEST(Drivers, ReversibleColourTransformIsInvertedExactly) {
  const uint32_t seed = test::PrintedSeed("drivers");
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  // An odd width leaves pixels over after any whole number of vectors, so the tail of each line is
  // checked too.
  constexpr int32_t kRows = 3, kWidth = 257;
  std::vector<uint8_t> rgb(3 * kRows * kWidth);
  for (auto& byte : rgb) byte = static_cast<uint8_t>(random());
  for (int32_t i = 0; i < 6; ++i) rgb[i] = i < 3 ? 0 : 255;  // the corners of the cube
  FakeLines<int16_t> components[3];
  for (int32_t r = 0; r < kRows; ++r) {
    for (auto& c : components) c.lines.emplace_back(kWidth);
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint8_t* pixel = &rgb[3 * (r * kWidth + x)];
      const int32_t red = pixel[0] - 128, green = pixel[1] - 128, blue = pixel[2] - 128;
      // The shift must round down for negative sums, or the inverse is off by one. Pixel (200,
      // 100, 50) is (72, -28, -78) after the level shift and gives -62 >> 2 = -16, with
      // differences -50 and 100; the inverse finds green as -16 - (50 >> 2) = -28.
      components[0].lines[r][x] = static_cast<int16_t>((red + 2 * green + blue) >> 2);
      components[1].lines[r][x] = static_cast<int16_t>(blue - green);
      components[2].lines[r][x] = static_cast<int16_t>(red - green);
    }
  }
  BoundRecords records({kWidth, kWidth, kWidth}, true);
  LineSource* const sources[3] = {components[0].Source(), components[1].Source(), components[2].Source()};
  GuardedPicture picture(kRows, 3 * kWidth);
  ConvertReversibleColour(picture.View(24, 2), sources, records.records.data(), kRows, 8);
  picture.ExpectGuardsIntact();
  for (int32_t r = 0; r < kRows; ++r) {
    const std::vector<uint8_t> expected(rgb.begin() + 3 * r * kWidth, rgb.begin() + 3 * (r + 1) * kWidth);
    ASSERT_EQ(std::vector<uint8_t>(picture.Row(r), picture.Row(r) + 3 * kWidth), expected) << "row " << r;
  }
}

}  // namespace
}  // namespace txw2
