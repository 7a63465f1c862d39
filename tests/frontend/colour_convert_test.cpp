// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/colour/colour_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/frontend/colour_test_lines.h"
#include "tests/support/test_seed.h"

namespace txw2 {
namespace {

using test::BoundRecords;
using test::FakeLines;
using test::GuardedPicture;

// How finely chroma is sampled against luma: one chroma sample covers a block of 1x1, 2x2 or 4x4
// pixels.
enum class Layout { kFull, kHalf, kQuarter };

// Base-2 logarithm of the block's side, used for columns and rows alike, so kQuarter gives 2 and a
// block 4 pixels wide and high.
int32_t ChromaShift(Layout layout) { return layout == Layout::kFull ? 0 : (layout == Layout::kHalf ? 1 : 2); }
// Luma records needed beyond the first. Together they make one per row of a block: 1, 2 or 4.
int32_t ExtraLumaRecords(Layout layout) { return layout == Layout::kFull ? 0 : (layout == Layout::kHalf ? 1 : 3); }

// Runs the converter of `layout` over known lines and keeps what it wrote.
struct ColourRun {
  Layout layout;
  int32_t rows, width, simdLevel;
  // Index 0 is luma, 1 and 2 are the chroma components. They start empty, so one of the Fill
  // methods must come before Run and Expected.
  FakeLines<int16_t> components[3];
  GuardedPicture picture;

  ColourRun(Layout l, int32_t rowCount, int32_t w, int32_t simd)
      : layout(l), rows(rowCount), width(w), simdLevel(simd), picture(rowCount, 3 * w) {}

  // Rounds up, so a partial block at the right edge still has its own sample: width 10 in kQuarter
  // gives (10 + 3) >> 2 = 3.
  int32_t ChromaWidth() const { return (width + (1 << ChromaShift(layout)) - 1) >> ChromaShift(layout); }
  int32_t ChromaRows() const { return (rows + (1 << ChromaShift(layout)) - 1) >> ChromaShift(layout); }

  // Every sample distinct enough that a wrong line or column shows in the bytes.
  void FillPattern() {
    // Luma stays within -3200..3199, well inside 16 bits, and x % 32 fills the five fraction bits
    // so that rounding is exercised too. Lines are appended, so this is called once per run.
    for (int32_t r = 0; r < rows; ++r) {
      auto& line = components[0].lines.emplace_back();
      for (int32_t x = 0; x < width; ++x)
        line.push_back(static_cast<int16_t>(((r * 7 + x * 13) % 200 - 100) * 32 + x % 32));
    }
    // The column step is 11 for component 1 and 22 for component 2, so exchanged chroma components
    // change the bytes.
    for (int32_t c = 1; c < 3; ++c) {
      for (int32_t r = 0; r < ChromaRows(); ++r) {
        auto& line = components[c].lines.emplace_back();
        for (int32_t j = 0; j < ChromaWidth(); ++j)
          line.push_back(static_cast<int16_t>(((r * 37 + j * 11 * c) % 160 - 80) * 32 + j % 7));
      }
    }
  }

  // Replaces the lines rather than appending, with the same line counts and lengths as
  // FillPattern.
  void FillConstant(int16_t y, int16_t c1, int16_t c2) {
    components[0].lines.assign(static_cast<size_t>(rows), std::vector<int16_t>(static_cast<size_t>(width), y));
    components[1].lines.assign(static_cast<size_t>(ChromaRows()),
                               std::vector<int16_t>(static_cast<size_t>(ChromaWidth()), c1));
    components[2].lines.assign(static_cast<size_t>(ChromaRows()),
                               std::vector<int16_t>(static_cast<size_t>(ChromaWidth()), c2));
  }

  void Run() {
    // Record order matters: luma, the two chroma components, then the further luma records at full
    // width.
    std::vector<int32_t> widths = {width, ChromaWidth(), ChromaWidth()};
    for (int32_t i = 0; i < ExtraLumaRecords(layout); ++i) widths.push_back(width);
    BoundRecords records(widths, true);
    LineSource* const sources[3] = {components[0].Source(), components[1].Source(), components[2].Source()};
    const OutputView view = picture.View(24, simdLevel);
    if (layout == Layout::kFull) ConvertFullChroma(view, sources, records.records.data(), rows);
    if (layout == Layout::kHalf) ConvertHalfChroma(view, sources, records.records.data(), rows);
    if (layout == Layout::kQuarter) ConvertQuarterChroma(view, sources, records.records.data(), rows);
  }

  // Whether pixel (x, r) belongs to a 4-column group of the vectorised form.
  bool Vectorised(int32_t x, int32_t r) const {
    // Columns past the last whole group of 4 are scalar: at width 9, columns 0 to 7 are vectorised
    // and column 8 is not. Levels 0 and 1 count as scalar throughout.
    if (simdLevel != 2 || x >= (width & ~3)) return false;
    const int32_t groupRows = 1 << ChromaShift(layout);
    // Rows must also fill a whole block: 6 rows in kQuarter give 6 / 4 * 4 = 4, so rows 4 and 5
    // are scalar, and with 3 rows none is vectorised.
    return r < rows / groupRows * groupRows;
  }

  // The pixel as the scalar equation or the vector form's model gives it.
  void Expected(int32_t x, int32_t r, uint8_t out[3]) const {
    const int32_t shift = ChromaShift(layout);
    const int16_t* luma[1] = {&components[0].lines[static_cast<size_t>(r)][static_cast<size_t>(x)]};
    uint8_t* rowsOut[1] = {out};
    const size_t line = static_cast<size_t>(r >> shift), sample = static_cast<size_t>(x >> shift);
    const ColourRows pixel{luma, rowsOut, 1, &components[1].lines[line][sample], &components[2].lines[line][sample], 0};
    if (Vectorised(x, r)) {
      ColourRowsVectorModel(pixel, 1);
    } else {
      ColourRowsScalar(pixel, 0, 1);
    }
  }
};

const char* Name(Layout layout) {
  return layout == Layout::kFull ? "full" : (layout == Layout::kHalf ? "half" : "quarter");
}

// Every pixel takes its own luma sample and the chroma sample of its block,
// with the vector/scalar split of the tail rules; all pixels are written and
// nothing outside the picture is; each line is pulled once.
TEST(ColourConvert, PixelsTakeTheirChromaBlockInEveryForm) {
  // Sizes include one exact group (1 x 4), pictures too narrow or too low for any group, and ones
  // with both vector and scalar parts, such as kQuarter with 7 rows, where rows 4 to 6 are the
  // tail.
  const struct {
    Layout layout;
    int32_t rows, width;
  } cases[] = {
      {Layout::kFull, 3, 9},     {Layout::kFull, 1, 4},     {Layout::kFull, 2, 19},    {Layout::kHalf, 5, 5},
      {Layout::kHalf, 1, 5},     {Layout::kHalf, 4, 8},     {Layout::kHalf, 6, 13},    {Layout::kHalf, 2, 1},
      {Layout::kQuarter, 3, 10}, {Layout::kQuarter, 6, 10}, {Layout::kQuarter, 8, 17}, {Layout::kQuarter, 1, 3},
      {Layout::kQuarter, 7, 4},
  };
  for (const auto& c : cases) {
    for (int32_t simd : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << Name(c.layout) << " rows " << c.rows << " width " << c.width << " simd "
                                      << simd);
      ColourRun run(c.layout, c.rows, c.width, simd);
      run.FillPattern();
      run.Run();
      run.picture.ExpectGuardsIntact();
      EXPECT_EQ(run.components[0].pulled, c.rows);
      // Chroma pulls follow the rounded-up row count: kHalf with 5 rows pulls 5 luma lines and 3
      // of each chroma component.
      EXPECT_EQ(run.components[1].pulled, run.ChromaRows());
      EXPECT_EQ(run.components[2].pulled, run.ChromaRows());
      for (int32_t r = 0; r < c.rows; ++r) {
        for (int32_t x = 0; x < c.width; ++x) {
          uint8_t expected[3];
          run.Expected(x, r, expected);
          const uint8_t* got = run.picture.Row(r) + 3 * x;
          ASSERT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(expected, expected + 3))
              << "pixel " << x << " row " << r;
        }
      }
    }
  }
}

// Neutral and extreme luma give the same bytes in the scalar and vector forms.
TEST(ColourConvert, NeutralAndClippedLumaInEveryForm) {
  // The byte is y / 32 + 128, rounded and clipped: 4064 gives 127 + 128 = 255 exactly, while 4095
  // would round to 256 and is clipped.
  const struct {
    int16_t y;
    uint8_t byte;
  } cases[] = {
      {0, 128}, {-4096, 0}, {4064, 255}, {4095, 255}, {32767, 255}, {-32768, 0},
  };
  for (const auto& c : cases) {
    for (Layout layout : {Layout::kFull, Layout::kHalf, Layout::kQuarter}) {
      for (int32_t simd : {0, 2}) {
        SCOPED_TRACE(testing::Message() << Name(layout) << " y " << c.y << " simd " << simd);
        // With 5 rows of 9 columns, level 2 takes the vector form for some pixels and the scalar
        // form for the tail in each layout, so both must agree within one picture.
        ColourRun run(layout, 5, 9, simd);
        // Zero chroma adds nothing, so all three bytes of a pixel equal the luma byte.
        run.FillConstant(c.y, 0, 0);
        run.Run();
        for (int32_t r = 0; r < 5; ++r) {
          for (int32_t i = 0; i < 27; ++i) ASSERT_EQ(run.picture.Row(r)[i], c.byte) << "row " << r << " byte " << i;
        }
      }
    }
  }
}

// Halves round upwards. The clamp comes before the cast because converting an out-of-range double
// to uint8_t is undefined.
uint8_t ClipRound(double value) { return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0)); }

// The scalar equation is the irreversible colour transform of ISO/IEC 15444-1
// G.3 to within one step, with the second chroma component in byte 0; the
// vector form stays within two steps of it.
TEST(ColourConvert, ScalarFollowsTheColourTransformAndVectorStaysNear) {
  const uint32_t seed = test::PrintedSeed("colour rows");
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  // In units of 1/32 this is -128 to just under 128, the nominal range of an 8-bit component.
  std::uniform_int_distribution<int32_t> sample(-4096, 4095);
  constexpr int32_t kWidth = 64;
  std::vector<int16_t> y(kWidth), c1(kWidth), c2(kWidth);
  for (int32_t round = 0; round < 200; ++round) {
    for (int32_t x = 0; x < kWidth; ++x) {
      y[x] = static_cast<int16_t>(sample(random));
      c1[x] = static_cast<int16_t>(sample(random));
      c2[x] = static_cast<int16_t>(sample(random));
    }
    uint8_t scalar[3 * kWidth], vector[3 * kWidth];
    const int16_t* luma[1] = {y.data()};
    uint8_t* outScalar[1] = {scalar};
    uint8_t* outVector[1] = {vector};
    // Shift 0 pairs each pixel with its own chroma sample, and kWidth is a multiple of 4, so the
    // vector call has whole groups.
    ColourRowsScalar(ColourRows{luma, outScalar, 1, c1.data(), c2.data(), 0}, 0, kWidth);
    ColourRowsVector(ColourRows{luma, outVector, 1, c1.data(), c2.data(), 0}, kWidth);
    for (int32_t x = 0; x < kWidth; ++x) {
      const double luma8 = y[x] / 32.0, cb = c1[x] / 32.0, cr = c2[x] / 32.0;
      // With y = 0, c1 = 0 and c2 = 3200, cr is 100 and the bytes are 255 (268.2 clipped), 57
      // (56.59 rounded) and 128.
      const uint8_t reference[3] = {ClipRound(luma8 + 1.402 * cr + 128),
                                    ClipRound(luma8 - 0.344136 * cb - 0.714136 * cr + 128),
                                    ClipRound(luma8 + 1.772 * cb + 128)};
      for (int32_t b = 0; b < 3; ++b) {
        ASSERT_LE(std::abs(scalar[3 * x + b] - reference[b]), 1) << "x " << x << " byte " << b;
        // Measured against the scalar bytes, not the reference, so the vector form may lie up to 3
        // from the reference. The subtraction is done in int and cannot wrap.
        ASSERT_LE(std::abs(vector[3 * x + b] - scalar[3 * x + b]), 2) << "x " << x << " byte " << b;
      }
    }
  }
}

}  // namespace
}  // namespace txw2
