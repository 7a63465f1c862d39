// checkasm-style agreement of each form of the vectorised converters (SSE2,
// AVX2, and the one picked per call) with the models of their per-sample
// arithmetic, on random and extreme samples (seed printed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "codec/frontend/colour/colour_convert.h"
#include "codec/frontend/colour/colour_convert_simd.h"
#include "codec/frontend/colour/single_component_convert.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

// The 16-bit ends provoke overflow in sums, the values around 4096 (128 * 32) sit where the output
// byte clips, and those around 0 and 32 sit on the edges of one output step.
constexpr int16_t kExtremes[] = {-32768, -32767, -4097, -4096, -33, -32, -31, -1, 0,
                                 1, 31, 32, 4064, 4095, 4096, 32766, 32767};

// One generator feeds all draws, so a printed seed reproduces a failing case only if the cases
// before it run in the same order with the same sizes.
struct Samples {
  std::mt19937 random;
  explicit Samples(uint32_t seed) : random(seed) {}
  // Half of the samples from the extremes, the rest uniform over 16 bits.
  int16_t Next() {
    if (random() % 2 == 0) return kExtremes[random() % std::size(kExtremes)];
    // The cast keeps the low 16 of the generator's 32 bits, so every int16_t value is equally
    // likely.
    return static_cast<int16_t>(random());
  }
  std::vector<int16_t> Line(int32_t count) {
    std::vector<int16_t> line(static_cast<size_t>(count));
    for (auto& s : line) s = Next();
    return line;
  }
};

// Fills the output buffers before a conversion, so that a write past the last pixel shows up in
// the comparison.
constexpr uint8_t kGuard = 0x5A;

using ColourFn = void(const ColourRows&, int32_t);
using GreyFn = void(const int16_t*, int32_t, uint8_t*);
// The fixture is empty and exists to carry the form under test as its parameter. Forms compared
// with the vector model and forms compared with the scalar equations need separate suites, because
// the two rules can give different bytes for the same sample.
class ColourSimdForms : public testing::TestWithParam<test::SimdForm<ColourFn>> {};
class GreySimdForms : public testing::TestWithParam<test::SimdForm<GreyFn>> {};

// One case: random luma rows and chroma lines exactly as long as the columns
// need (a read past them shows under ASan), converted by `form` and by the
// reference; whole output buffers, past the last pixel included, must match.
void ExpectSameRows(Samples& samples, ColourFn* form, ColourFn* reference, int32_t shift, int32_t rowCount,
                    int32_t columns) {
  SCOPED_TRACE(testing::Message() << "shift " << shift << " rows " << rowCount << " columns " << columns);
  std::vector<std::vector<int16_t>> luma;
  for (int32_t i = 0; i < rowCount; ++i) luma.push_back(samples.Line(columns));
  // Rounds up so that a partial block has its sample: 5 columns at shift 2 need (5 + 3) >> 2 = 2
  // chroma samples.
  const int32_t chroma = (columns + (1 << shift) - 1) >> shift;
  const std::vector<int16_t> c1 = samples.Line(chroma), c2 = samples.Line(chroma);
  // All four buffers exist even when rowCount is smaller, so a write into a row that was not asked
  // for is caught as well. The 8 spare bytes behind the pixels receive any overrun.
  std::vector<std::vector<uint8_t>> vector(4, std::vector<uint8_t>(3 * columns + 8, kGuard));
  std::vector<std::vector<uint8_t>> expected = vector;
  const int16_t* lumaRows[4] = {};
  uint8_t* vectorRows[4] = {};
  uint8_t* expectedRows[4] = {};
  for (int32_t i = 0; i < rowCount; ++i) {
    lumaRows[i] = luma[i].data();
    vectorRows[i] = vector[i].data();
    expectedRows[i] = expected[i].data();
  }
  // Both calls read the same luma and chroma and differ only in their output rows, so a mismatch
  // comes from the arithmetic or from a stray write.
  form(ColourRows{lumaRows, vectorRows, rowCount, c1.data(), c2.data(), shift}, columns);
  reference(ColourRows{lumaRows, expectedRows, rowCount, c1.data(), c2.data(), shift}, columns);
  ASSERT_EQ(vector, expected);
  // Equality alone would accept an overrun that the form and the reference share, so the last
  // spare byte is checked against the guard itself.
  for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(vector[i].back(), kGuard);
}

// Every chroma layout, the given row counts and the widths first, first + step, ... last.
void ExpectSameOverCases(const test::SimdForm<ColourFn>& form, ColourFn* reference,
                         std::initializer_list<int32_t> rowCounts, int32_t first, int32_t step, int32_t last) {
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  // The generator runs on across the cases, which gives each shape fresh samples instead of a
  // prefix of the same line.
  Samples samples(seed);
  for (int32_t shift = 0; shift <= 2; ++shift) {
    for (int32_t rowCount : rowCounts) {
      for (int32_t columns = first; columns <= last; columns += step) {
        ExpectSameRows(samples, form.run, reference, shift, rowCount, columns);
        // A failed ASSERT leaves only the helper it stands in. Without this check the loops would
        // go on and bury the first mismatch under later ones.
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Any width, not only whole groups: a region converts the part of a row that
// lies in the whole picture's groups, which may end anywhere.
TEST_P(ColourSimdForms, ThreeComponentFormsMatchTheModelAtAnyWidth) {
  TXW2_SKIP_UNLESS_RUNNABLE(GetParam());
  ExpectSameOverCases(GetParam(), ColourRowsVectorModel, {1, 2, 4}, 0, 1, 70);
}

// Any count from any first sample of a line: each pixel's byte depends on
// its sample alone, wherever the converted part starts and ends.
TEST_P(GreySimdForms, GreyFormsMatchTheModelAtAnyStartAndCount) {
  const auto form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Samples samples(seed);
  for (int32_t start = 0; start < 8; ++start) {
    for (int32_t count = 0; count <= 100; ++count) {
      const std::vector<int16_t> line = samples.Line(start + count);  // exactly as long: a read past shows under ASan
      std::vector<uint8_t> vector(static_cast<size_t>(start + count) + 8, kGuard), model = vector;
      form.run(line.data() + start, count, vector.data() + start);
      GreyRowVectorModel(line.data() + start, count, model.data() + start);
      ASSERT_EQ(vector, model) << "start " << start << " count " << count;
    }
  }
}

// The exact forms give the scalar equations' bytes for any width and any
// number of rows sharing the chroma (the odd last row, a partial group).
class ColourExactForms : public testing::TestWithParam<test::SimdForm<ColourFn>> {};
class GreyExactForms : public testing::TestWithParam<test::SimdForm<GreyFn>> {};

// Adapts ColourRowsScalar, which takes a first and an end column, to the ColourFn signature that
// the shared helper calls.
void ScalarOverAll(const ColourRows& rows, int32_t columns) { ColourRowsScalar(rows, 0, columns); }

TEST_P(ColourExactForms, MatchTheScalarEquation) {
  TXW2_SKIP_UNLESS_RUNNABLE(GetParam());
  // Widths 0 to 70 in steps of 1 cover the empty row and every remainder a group can leave. Three
  // rows make an incomplete group at shift 2.
  ExpectSameOverCases(GetParam(), ScalarOverAll, {1, 2, 3, 4}, 0, 1, 70);
}

TEST_P(GreyExactForms, MatchTheScalarRounding) {
  const auto form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Samples samples(seed);
  for (int32_t count = 0; count <= 100; ++count) {
    const std::vector<int16_t> line = samples.Line(count);
    std::vector<uint8_t> vector(static_cast<size_t>(count) + 8, kGuard), scalar = vector;
    form.run(line.data(), count, vector.data());
    GreyRowScalar(line.data(), count, scalar.data());
    ASSERT_EQ(vector, scalar) << "count " << count;
  }
  // Every 16-bit sample once, the saturating end of the rounding included.
  std::vector<int16_t> all(65536);
  // Index 0 holds -32768 and index 65535 holds 32767. From 32752 upwards, adding the rounding
  // constant 16 no longer fits in 16 bits, so a form that wraps instead of saturating fails here.
  for (int32_t i = 0; i < 65536; ++i) all[static_cast<size_t>(i)] = static_cast<int16_t>(i - 32768);
  std::vector<uint8_t> vector(all.size()), scalar(all.size());
  form.run(all.data(), 65536, vector.data());
  GreyRowScalar(all.data(), 65536, scalar.data());
  ASSERT_EQ(vector, scalar);
}

// Float lines to 16-bit samples: the vector forms against Float16RowScalar on
// the clamp's edges, code boundaries and their neighbours, NaN, infinities,
// zeros of both signs and subnormals, random samples around the range, and
// float bit patterns across the whole 32-bit space.
using Float16Fn = void(const float*, int32_t, uint8_t*);
class Float16Forms : public testing::TestWithParam<test::SimdForm<Float16Fn>> {};

std::vector<float> Float16Extremes() {
  // A sample v corresponds to code v * 65536 + 32768. The third value is 32767 / 65536 and gives
  // the top code 65535, whereas 0.5 would give 65536 and must be clamped. 1e-40 is too small for a
  // normal float and is stored as a subnormal.
  std::vector<float> v = {-0.5f, 0.5f, 0.4999847412109375f, -0.0f, 0.0f, 1e-40f, -1e-40f, 1e30f, -1e30f,
                          std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (int32_t code : {0, 1, 2, 32767, 32768, 32769, 65534, 65535}) {
    // The result is exact: the difference is a small integer and the divisor a power of two. Code
    // 0 gives -0.5 and code 32768 gives 0, whose neighbours below are the smallest subnormals.
    const float edge = (static_cast<float>(code) - 32768.0f) / 65536.0f;  // where the floor steps
    v.push_back(edge);
    v.push_back(std::nextafter(edge, -1.0f));
    v.push_back(std::nextafter(edge, 1.0f));
  }
  return v;
}

void ExpectSameFloat16(Float16Fn* form, const std::vector<float>& samples) {
  const int32_t count = static_cast<int32_t>(samples.size());
  // Two bytes per sample, then 16 guard bytes that must come out equal in both buffers.
  std::vector<uint8_t> vector(2 * samples.size() + 16, kGuard), scalar = vector;
  form(samples.data(), count, vector.data());
  Float16RowScalar(samples.data(), count, scalar.data());
  ASSERT_EQ(vector, scalar) << "count " << count;
}

TEST_P(Float16Forms, MatchTheScalarCodes) {
  const auto form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  const std::vector<float> extremes = Float16Extremes();
  // Reaches 0.1 beyond the range at both ends, so some of the random samples are clamped.
  std::uniform_real_distribution<float> around(-0.6f, 0.6f);
  for (int32_t count = 0; count <= 70; ++count) {
    std::vector<float> line(static_cast<size_t>(count));
    for (float& s : line) s = random() % 2 == 0 ? extremes[random() % extremes.size()] : around(random);
    ExpectSameFloat16(form.run, line);
    if (HasFatalFailure()) return;
  }
  std::vector<float> patterns;
  // The counter has 64 bits because a 32-bit one would wrap before it could exceed the limit, and
  // the loop would not end. The step gives about a million patterns, and since it is odd the low
  // mantissa bits vary too.
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4093) {
    float f;
    const uint32_t word = static_cast<uint32_t>(bits);
    // Copying the bytes reinterprets the word as a float without breaking the aliasing rules.
    std::memcpy(&f, &word, sizeof f);
    patterns.push_back(f);
  }
  ExpectSameFloat16(form.run, patterns);
}

const test::SimdForm<Float16Fn> kFloat16Forms[] = {
    {"Dispatched", test::SimdNeed::kNothing, Float16Row},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, Float16RowSse2},
#endif
};
INSTANTIATE_TEST_SUITE_P(Forms, Float16Forms, testing::ValuesIn(kFloat16Forms), test::FormName<Float16Fn>);

// The model's saturation points, stated once by hand.
TEST(ColourSimd, ModelSaturatesAtTheEnds) {
  // The form tests compare against the model, so a mistake common to both would pass there; these
  // literal bytes pin the model down. In output steps the samples are -128, 127, 1023 and -1024;
  // adding 128 gives 0, 255, 1151 and -896, and the last two clamp to 255 and 0.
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

// "Dispatched" calls the entry point that picks a form itself, while the other entries name one
// form directly, so that a form the dispatcher passes over on this processor is still tested. The
// second field states what the processor must offer before the test may run.
const test::SimdForm<ColourFn> kColourForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, ColourRowsVector},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, ColourRowsVectorSse2},
    {"Ssse3", test::SimdNeed::kSsse3, ColourRowsVectorSsse3},
#endif
};
const test::SimdForm<GreyFn> kGreyForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, GreyRowVector},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, GreyRowVectorSse2},
    {"Avx2", test::SimdNeed::kAvx2, GreyRowVectorAvx2},
#endif
};
// These forms are held to the scalar bytes at any width, so they must not be moved into the tables
// above, whose tests use the model and whole groups.
const test::SimdForm<ColourFn> kColourExactForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, ColourRowsExact},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, ColourRowsExactSse2},
    {"Ssse3", test::SimdNeed::kSsse3, ColourRowsExactSsse3},
#endif
};
const test::SimdForm<GreyFn> kGreyExactForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, GreyRowExact},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, GreyRowExactSse2},
    {"Avx2", test::SimdNeed::kAvx2, GreyRowExactAvx2},
#endif
};
// The parameterised tests run only through these instantiations. A new form needs just an entry in
// its table.
INSTANTIATE_TEST_SUITE_P(Forms, ColourExactForms, testing::ValuesIn(kColourExactForms), test::FormName<ColourFn>);
INSTANTIATE_TEST_SUITE_P(Forms, GreyExactForms, testing::ValuesIn(kGreyExactForms), test::FormName<GreyFn>);
INSTANTIATE_TEST_SUITE_P(Forms, ColourSimdForms, testing::ValuesIn(kColourForms), test::FormName<ColourFn>);
INSTANTIATE_TEST_SUITE_P(Forms, GreySimdForms, testing::ValuesIn(kGreyForms), test::FormName<GreyFn>);

#if defined(TXW2_SIMD_X86)
// One 1080p row pair of each chroma layout, and one grey row.
TEST(ColourSimd, SpeedUpReport) {
  TXW2_SKIP_UNLESS_BENCH_ASKED();
  if (!CpuHasSsse3()) GTEST_SKIP() << "speed report: the processor lacks SSSE3";
  // The fixed seed gives every run the same samples, so timings can be compared between runs.
  Samples samples(1);
  const std::vector<int16_t> y0 = samples.Line(1920), y1 = samples.Line(1920);
  // Full-width chroma serves all three layouts: shift 0 reads all 1920 samples, shift 1 the first
  // 960 and shift 2 the first 480.
  const std::vector<int16_t> c1 = samples.Line(1920), c2 = samples.Line(1920);
  std::vector<uint8_t> out0(3 * 1920), out1(3 * 1920), grey(1920);
  const int16_t* luma[2] = {y0.data(), y1.data()};
  uint8_t* out[2] = {out0.data(), out1.data()};
  const char* names[3] = {"ColourRowsVector full", "ColourRowsVector half", "ColourRowsVector quarter"};
  for (int32_t shift = 0; shift <= 2; ++shift) {
    // The row count stays at 2 even for the quarter layout, because luma and out hold two
    // pointers.
    const ColourRows rows{luma, out, shift == 0 ? 1 : 2, c1.data(), c2.data(), shift};
    test::ReportSpeedUp(
        names[shift], [&] { ColourRowsVectorSse2(rows, 1920); }, [&] { ColourRowsVectorSsse3(rows, 1920); }, 500,
        "ssse3");
  }
  test::ReportSpeedUp(
      "GreyRowVector", [&] { GreyRowVectorSse2(y0.data(), 1920, grey.data()); },
      [&] { GreyRowVectorAvx2(y0.data(), 1920, grey.data()); }, 2000);
  const char* exactNames[3] = {"ColourRowsExact full", "ColourRowsExact half", "ColourRowsExact quarter"};
  for (int32_t shift = 0; shift <= 2; ++shift) {
    const ColourRows rows{luma, out, shift == 0 ? 1 : 2, c1.data(), c2.data(), shift};
    test::ReportSpeedUp(
        exactNames[shift], [&] { ColourRowsExactSse2(rows, 1920); }, [&] { ColourRowsExactSsse3(rows, 1920); }, 500,
        "ssse3");
  }
  test::ReportSpeedUp(
      "GreyRowExact", [&] { GreyRowExactSse2(y0.data(), 1920, grey.data()); },
      [&] { GreyRowExactAvx2(y0.data(), 1920, grey.data()); }, 2000);
}
#endif

}  // namespace
}  // namespace txw2
