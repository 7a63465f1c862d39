// SPDX-License-Identifier: BSD-2-Clause
// checkasm-style checker of the colour table (colour_forms.h): under every
// mask the processor honours, each entry of the table in use against the
// model of its per-sample arithmetic on random and extreme samples (seed
// printed), lines starting anywhere in their buffers, and the bytes before and
// after the output left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec/frontend/colour/colour_convert.h"
#include "codec/frontend/colour/colour_forms.h"
#include "codec/frontend/colour/reversible_lines.h"
#include "codec/frontend/colour/single_component_convert.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

// A new entry needs its case below.
static_assert(sizeof(ColourForms) == 6 * sizeof(void (*)()), "every entry of the colour table has a case");

using ColourFormsCheck = test::FormsUnderMask;

constexpr int16_t kExtremes[] = {-32768, -32767, -4097, -4096, -33,  -32,  -31,   -1,   0,
                                 1,      31,     32,    4064,  4095, 4096, 32766, 32767};

struct Samples {
  std::mt19937 random;
  explicit Samples(uint32_t seed) : random(seed) {}
  // Half of the samples from the extremes, the rest uniform over 16 bits.
  int16_t Next() {
    if (random() % 2 == 0) return kExtremes[random() % std::size(kExtremes)];
    return static_cast<int16_t>(random());
  }
  // `start` samples before the line's first (which a form must not read:
  // they are as random as the line), then exactly `count`, so that a read
  // past the end shows under ASan.
  std::vector<int16_t> Line(int32_t count, int32_t start = 0) {
    std::vector<int16_t> line(static_cast<size_t>(start + count));
    for (auto& s : line) s = Next();
    return line;
  }
};

constexpr uint8_t kGuard = 0x5A;

using ColourFn = void(const ColourRows&, int32_t);
using GreyFn = void(const int16_t*, int32_t, uint8_t*);

// One case: random luma rows and chroma lines exactly as long as the columns
// need, each starting `start` samples into its buffer, converted by `form`
// and by the model into rows that start 3 x start bytes into theirs; whole
// output buffers, before the first pixel and past the last included, must
// match.
void ExpectSameRows(Samples& samples, ColourFn* form, ColourFn* model, int32_t shift, int32_t rowCount, int32_t columns,
                    int32_t start) {
  SCOPED_TRACE(testing::Message() << "shift " << shift << " rows " << rowCount << " columns " << columns << " start "
                                  << start);
  std::vector<std::vector<int16_t>> luma;
  for (int32_t i = 0; i < rowCount; ++i) luma.push_back(samples.Line(columns, start));
  const int32_t chroma = (columns + (1 << shift) - 1) >> shift;
  const std::vector<int16_t> c1 = samples.Line(chroma, start), c2 = samples.Line(chroma, start);
  std::vector<std::vector<uint8_t>> vector(4, std::vector<uint8_t>(3 * (start + columns) + 8, kGuard));
  std::vector<std::vector<uint8_t>> expected = vector;
  const int16_t* lumaRows[4] = {};
  uint8_t* vectorRows[4] = {};
  uint8_t* expectedRows[4] = {};
  for (int32_t i = 0; i < rowCount; ++i) {
    lumaRows[i] = luma[i].data() + start;
    vectorRows[i] = vector[i].data() + 3 * start;
    expectedRows[i] = expected[i].data() + 3 * start;
  }
  form(ColourRows{lumaRows, vectorRows, rowCount, c1.data() + start, c2.data() + start, shift}, columns);
  model(ColourRows{lumaRows, expectedRows, rowCount, c1.data() + start, c2.data() + start, shift}, columns);
  ASSERT_EQ(vector, expected);
  for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(vector[i].back(), kGuard);
}

// Every chroma layout, the given row counts and the widths first, first + step, ... last.
void ExpectSameOverCases(ColourFn* form, ColourFn* model, uint32_t seed, std::initializer_list<int32_t> rowCounts,
                         int32_t first, int32_t step, int32_t last) {
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Samples samples(seed);
  for (int32_t shift = 0; shift <= 2; ++shift) {
    for (int32_t rowCount : rowCounts) {
      for (int32_t columns = first; columns <= last; columns += step) {
        ExpectSameRows(samples, form, model, shift, rowCount, columns, (columns + rowCount) % 9);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Any width, not only whole groups: a region converts the part of a row that
// lies in the whole picture's groups, which may end anywhere.
TEST_P(ColourFormsCheck, ColourRowsVectorMatchesModelAtAnyWidth) {
  ExpectSameOverCases(ColourFormsInUse().colourRowsVector, ColourRowsVectorModel, Seed("colour rows vector"), {1, 2, 4},
                      0, 1, 70);
}

// The exact forms give the scalar equation's bytes for any width and any
// number of rows sharing the chroma (the odd last row, a partial group).
TEST_P(ColourFormsCheck, ColourRowsExactMatchesTheScalarEquation) {
  ExpectSameOverCases(ColourFormsInUse().colourRowsExact, ColourRowsExactModel, Seed("colour rows exact"), {1, 2, 3, 4},
                      0, 1, 70);
}

// One grey line of `count` samples from `start` into its buffer, into an
// output from `start` into its own; whole buffers compared.
void ExpectSameGrey(Samples& samples, GreyFn* form, GreyFn* model, int32_t count, int32_t start) {
  const std::vector<int16_t> line = samples.Line(count, start);
  std::vector<uint8_t> vector(static_cast<size_t>(start + count) + 8, kGuard), expected = vector;
  form(line.data() + start, count, vector.data() + start);
  model(line.data() + start, count, expected.data() + start);
  ASSERT_EQ(vector, expected) << "count " << count << " start " << start;
}

// Any count from any first sample of a line: each pixel's byte depends on its
// sample alone, wherever the converted part starts and ends.
TEST_P(ColourFormsCheck, GreyRowVectorMatchesModelAtAnyStartAndCount) {
  const uint32_t seed = Seed("grey row vector");
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Samples samples(seed);
  for (int32_t count = 0; count <= 100; ++count) {
    for (int32_t start = 0; start < 8; ++start) {
      ExpectSameGrey(samples, ColourFormsInUse().greyRowVector, GreyRowVectorModel, count, start);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(ColourFormsCheck, GreyRowExactMatchesTheScalarRounding) {
  const auto form = ColourFormsInUse().greyRowExact;
  const uint32_t seed = Seed("grey row exact");
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Samples samples(seed);
  for (int32_t count = 0; count <= 100; ++count) {
    ExpectSameGrey(samples, form, GreyRowScalar, count, count % 7);
    if (HasFatalFailure()) return;
  }
  // Every 16-bit sample once, the saturating end of the rounding included.
  std::vector<int16_t> all(65536);
  for (int32_t i = 0; i < 65536; ++i) all[static_cast<size_t>(i)] = static_cast<int16_t>(i - 32768);
  std::vector<uint8_t> vector(all.size()), scalar(all.size());
  form(all.data(), 65536, vector.data());
  GreyRowScalar(all.data(), 65536, scalar.data());
  ASSERT_EQ(vector, scalar);
}

// Every bit depth from 1 to 38 (and outside it), every span length up to a
// few vectors, in place from a few samples into the line.
TEST_P(ColourFormsCheck, RescaleReversible16MatchesModel) {
  const auto form = ColourFormsInUse().rescaleReversible16;
  const uint32_t seed = Seed("rescale reversible16");
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  static const int16_t kRescaleExtremes[] = {-32768, 32767, -1, 0, 1, 4095, -4096, 255, -256};
  for (int32_t depth = -1; depth <= 40; ++depth) {
    for (int32_t count = 0; count <= 43; ++count) {
      const int32_t start = (depth + 1 + count) % 8;  // depth runs from -1
      std::vector<int16_t> expected(static_cast<size_t>(start + count + 1));
      for (int16_t& s : expected) {
        s = random() % 3 == 0 ? kRescaleExtremes[random() % std::size(kRescaleExtremes)]
                              : static_cast<int16_t>(random());
      }
      std::vector<int16_t> actual = expected;
      RescaleReversible16(expected.data() + start, count, depth);
      form(actual.data() + start, count, depth);
      ASSERT_EQ(actual, expected) << "depth " << depth << ", count " << count << ", start " << start;
    }
  }
}

// Float lines to 16-bit samples: the clamp's edges, code boundaries and their
// neighbours, NaN, infinities, zeros of both signs and subnormals, random
// samples around the range, and float bit patterns across the whole 32-bit
// space.
using Float16Fn = void(const float*, int32_t, uint8_t*);

std::vector<float> Float16Extremes() {
  std::vector<float> v = {-0.5f,
                          0.5f,
                          0.4999847412109375f,
                          -0.0f,
                          0.0f,
                          1e-40f,
                          -1e-40f,
                          1e30f,
                          -1e30f,
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
  for (int32_t code : {0, 1, 2, 32767, 32768, 32769, 65534, 65535}) {
    const float edge = (static_cast<float>(code) - 32768.0f) / 65536.0f;  // where the floor steps
    v.push_back(edge);
    v.push_back(std::nextafter(edge, -1.0f));
    v.push_back(std::nextafter(edge, 1.0f));
  }
  return v;
}

// The samples from `start` into their line, the output from 2 x start bytes
// into its buffer; whole buffers compared.
void ExpectSameFloat16(Float16Fn* form, const std::vector<float>& line, int32_t start) {
  const int32_t count = static_cast<int32_t>(line.size()) - start;
  std::vector<uint8_t> vector(2 * line.size() + 16, kGuard), scalar = vector;
  form(line.data() + start, count, vector.data() + 2 * start);
  Float16RowScalar(line.data() + start, count, scalar.data() + 2 * start);
  ASSERT_EQ(vector, scalar) << "count " << count << " start " << start;
}

TEST_P(ColourFormsCheck, Float16RowMatchesTheScalarCodes) {
  const auto form = ColourFormsInUse().float16Row;
  const uint32_t seed = Seed("float16 row");
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  const std::vector<float> extremes = Float16Extremes();
  std::uniform_real_distribution<float> around(-0.6f, 0.6f);
  for (int32_t count = 0; count <= 70; ++count) {
    const int32_t start = count % 5;
    std::vector<float> line(static_cast<size_t>(start + count));
    for (float& s : line) s = random() % 2 == 0 ? extremes[random() % extremes.size()] : around(random);
    ExpectSameFloat16(form, line, start);
    if (HasFatalFailure()) return;
  }
  std::vector<float> patterns;
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4093) {
    float f;
    const uint32_t word = static_cast<uint32_t>(bits);
    std::memcpy(&f, &word, sizeof f);
    patterns.push_back(f);
  }
  ExpectSameFloat16(form, patterns, 0);
}

TXW2_CHECK_FORMS_UNDER_EVERY_MASK(ColourFormsCheck);

// The model's saturation points, stated once by hand.
TEST(ColourForms, ModelSaturatesAtTheEnds) {
  const int16_t y[4] = {-4096, 4064, 32767, -32768};
  const int16_t zero[4] = {};
  uint8_t out[12];
  const int16_t* luma[1] = {y};
  uint8_t* rows[1] = {out};
  ColourRowsVectorModel(ColourRows{luma, rows, 1, zero, zero, 0}, 4);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
            (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}));
  uint8_t grey[4];
  GreyRowVectorModel(y, 4, grey);
  EXPECT_EQ(std::vector<uint8_t>(grey, grey + 4), (std::vector<uint8_t>{0, 255, 255, 0}));
}

// One 1080p row pair of each chroma layout, one grey row and one line of
// 8-bit reversible samples: the SSE2 table against the widest.
TEST(ColourForms, SpeedUpReport) {
  TXW2_SKIP_UNLESS_BENCH_ASKED();
  if (!CpuHasSsse3()) GTEST_SKIP() << "speed report: the processor lacks SSSE3";
  const ColourForms sse2 = InitColourForms(kSimdSse2);
  const ColourForms wide = InitColourForms(ProcessorSimdFeatures());
  Samples samples(1);
  const std::vector<int16_t> y0 = samples.Line(1920), y1 = samples.Line(1920);
  const std::vector<int16_t> c1 = samples.Line(1920), c2 = samples.Line(1920);
  std::vector<uint8_t> out0(3 * 1920), out1(3 * 1920), grey(1920);
  const int16_t* luma[2] = {y0.data(), y1.data()};
  uint8_t* out[2] = {out0.data(), out1.data()};
  const char* names[3] = {"ColourRowsVector full", "ColourRowsVector half", "ColourRowsVector quarter"};
  for (int32_t shift = 0; shift <= 2; ++shift) {
    const ColourRows rows{luma, out, shift == 0 ? 1 : 2, c1.data(), c2.data(), shift};
    test::ReportSpeedUp(
        names[shift], [&] { sse2.colourRowsVector(rows, 1920); }, [&] { wide.colourRowsVector(rows, 1920); }, 500,
        "ssse3");
  }
  test::ReportSpeedUp(
      "GreyRowVector", [&] { sse2.greyRowVector(y0.data(), 1920, grey.data()); },
      [&] { wide.greyRowVector(y0.data(), 1920, grey.data()); }, 2000);
  const char* exactNames[3] = {"ColourRowsExact full", "ColourRowsExact half", "ColourRowsExact quarter"};
  for (int32_t shift = 0; shift <= 2; ++shift) {
    const ColourRows rows{luma, out, shift == 0 ? 1 : 2, c1.data(), c2.data(), shift};
    test::ReportSpeedUp(
        exactNames[shift], [&] { sse2.colourRowsExact(rows, 1920); }, [&] { wide.colourRowsExact(rows, 1920); }, 500,
        "ssse3");
  }
  test::ReportSpeedUp(
      "GreyRowExact", [&] { sse2.greyRowExact(y0.data(), 1920, grey.data()); },
      [&] { wide.greyRowExact(y0.data(), 1920, grey.data()); }, 2000);
  std::vector<int16_t> line(1920, 77);
  test::ReportSpeedUp(
      "RescaleReversible16Span", [&] { sse2.rescaleReversible16(line.data(), 1920, 8); },
      [&] { wide.rescaleReversible16(line.data(), 1920, 8); }, 2000);
}

}  // namespace
}  // namespace txw2
