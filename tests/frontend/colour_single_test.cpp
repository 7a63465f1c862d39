// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/colour/single_component_convert.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/frontend/colour_test_lines.h"

namespace txw2 {
namespace {

using test::BoundRecords;
using test::FakeLines;
using test::GuardedPicture;

// Converts `lines` with the given depth and SIMD level; returns the picture.
template <typename Sample>
GuardedPicture Convert(const std::vector<std::vector<Sample>>& lines, int32_t rowBytes, int32_t bitsPerPixel,
                       int32_t simdLevel) {
  const auto rows = static_cast<int32_t>(lines.size());
  GuardedPicture picture(rows, rowBytes);
  FakeLines<Sample> fake{lines};
  BoundRecords records({static_cast<int32_t>(lines[0].size())}, sizeof(Sample) == 2);
  ConvertSingleComponent(picture.View(bitsPerPixel, simdLevel), fake, &records.records[0], rows);
  EXPECT_EQ(fake.pulled, rows);
  picture.ExpectGuardsIntact();
  return picture;
}

std::vector<uint8_t> RowBytes(GuardedPicture& picture, int32_t r) {
  return std::vector<uint8_t>(picture.Row(r), picture.Row(r) + picture.rowBytes);
}

// 8-pixel groups by the vector rule (floor) when the SIMD level is not 0, the
// last width mod 8 pixels and the scalar form by the rounding rule.
TEST(ColourSingle, GreyGroupsAndTail) {
  // -16 tells the rules apart: scalar ((-16 + 16) >> 5) + 128 = 128, vector (-16 >> 5) + 128 = 127.
  std::vector<int16_t> line = {0, -4096, 4064, 8000, -16, 16, 31, -32768, 0, -4096, 4064, 8000, -16};
  const std::vector<uint8_t> scalar = {128, 0, 255, 255, 128, 129, 129, 0, 128, 0, 255, 255, 128};
  std::vector<uint8_t> vector = scalar;
  vector[4] = 127;
  vector[5] = 128;
  vector[6] = 128;
  for (int32_t simd : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "simd " << simd);
    GuardedPicture picture = Convert<int16_t>({line, line}, 13, 8, simd);
    for (int32_t r = 0; r < 2; ++r) EXPECT_EQ(RowBytes(picture, r), simd == 0 ? scalar : vector);
  }
}

TEST(ColourSingle, SixteenBitLittleEndianWithClamps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float v;
    uint16_t code;
  } cases[] = {
      {0.0f, 32768},
      {0.5f, 65535},
      {0.75f, 65535},
      {inf, 65535},
      {0.4999847412109375f, 65535},
      {-0.5f, 0},
      {-3.0f, 0},
      {-inf, 0},
      {nan, 0},
      {1.0f / 65536, 32769},
      {-1.0f / 65536, 32767},
      {0.25f + 1.0f / 131072, 49153},  // half a step rounds up
  };
  std::vector<float> line;
  std::vector<uint8_t> expected;
  for (const auto& c : cases) {
    line.push_back(c.v);
    expected.push_back(static_cast<uint8_t>(c.code));
    expected.push_back(static_cast<uint8_t>(c.code >> 8));
  }
  GuardedPicture picture = Convert<float>({line}, 2 * static_cast<int32_t>(line.size()), 16, 2);
  EXPECT_EQ(RowBytes(picture, 0), expected);
}

// Width 3: the first pair in three bytes, the last pixel as a 16-bit word, 5 bytes in all.
TEST(ColourSingle, TwelveBitPacking) {
  auto v = [](int32_t code) { return static_cast<float>(code - 2048) / 4096.0f; };
  GuardedPicture picture = Convert<float>({{v(0xABC), v(0x123), v(0x456)}, {0.5f, -0.5f, 2.0f}}, 5, 12, 2);
  EXPECT_EQ(RowBytes(picture, 0), (std::vector<uint8_t>{0xBC, 0x3A, 0x12, 0x56, 0x04}));
  EXPECT_EQ(RowBytes(picture, 1), (std::vector<uint8_t>{0xFF, 0x0F, 0x00, 0xFF, 0x0F}));
}

// Float lines of any other depth are pulled and nothing is written.
TEST(ColourSingle, OtherFloatDepthsWriteNothing) {
  for (int32_t bits : {10, 14, 20}) {
    SCOPED_TRACE(testing::Message() << "bits " << bits);
    // No row bytes: every byte of the picture must keep its guard.
    Convert<float>({{0.1f, 0.2f}, {0.3f, 0.4f}, {0.0f, 0.0f}}, 0, bits, 0);
  }
}

}  // namespace
}  // namespace txw2
