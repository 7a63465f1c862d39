// SPDX-License-Identifier: BSD-2-Clause
// checkasm-style checker of the wavelet table (wavelet_forms.h): under every
// mask the processor honours, each entry of the table in use against its
// per-sample model on seeded random and extreme samples, every span length
// up to a few vectors, spans starting anywhere in a line, and guard samples
// around the span that must stay as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec/blockdec/wavelet/lifting.h"
#include "codec/blockdec/wavelet/wavelet_forms.h"
#include "codec/common/wavelet_kernel.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

// A new entry needs its case below.
static_assert(sizeof(WaveletForms) == 5 * sizeof(void (*)()), "every entry of the wavelet table has a case");

using WaveletFormsCheck = test::FormsUnderMask;

// Samples before and after a span that a form must leave alone.
constexpr int32_t kGuard = 17;

// Mostly ordinary values, with the saturation ends and their neighbours.
std::vector<int16_t> RandomSamples(std::mt19937& rng, int32_t count) {
  std::uniform_int_distribution<int32_t> any(-32768, 32767);
  std::uniform_int_distribution<int32_t> kind(0, 9);
  std::vector<int16_t> v(static_cast<size_t>(count));
  for (int16_t& s : v) {
    const int32_t k = kind(rng);
    s = static_cast<int16_t>(k == 0 ? -32768 : k == 1 ? 32767 : k == 2 ? any(rng) / 8 : any(rng));
  }
  return v;
}

std::vector<LiftingStep> SaturatingSteps() {
  std::vector<LiftingStep> steps;
  const WaveletKernel nineSeven = MakeKernel(Wavelet::k97, false);
  const WaveletKernel fiveThree = MakeKernel(Wavelet::k53, false);
  for (int32_t k = 0; k < 4; ++k) steps.push_back(MakeLiftingStep(k, nineSeven.coefficients[k], 0));
  for (int32_t k = 0; k < 2; ++k) steps.push_back(MakeLiftingStep(k, fiveThree.coefficients[k], 0));
  return steps;
}

// One 16-bit step over `count` samples starting `start` samples into a line
// with guards on both sides; a and b overlap by one sample, as in the
// horizontal synthesis. The whole line, guards included, must match.
template <typename Run, typename Model>
void ExpectSameSpan16(std::mt19937& rng, int32_t count, int32_t start, Run&& run, Model&& model) {
  const std::vector<int16_t> a = RandomSamples(rng, start + count + 1);
  std::vector<int16_t> expected = RandomSamples(rng, start + count + kGuard);
  std::vector<int16_t> actual = expected;
  model(expected.data() + start, a.data() + start, a.data() + start + 1, count);
  run(actual.data() + start, a.data() + start, a.data() + start + 1, count);
  ASSERT_EQ(actual, expected) << "count " << count << " start " << start;
}

TEST_P(WaveletFormsCheck, LiftSaturating16MatchesModel) {
  const auto form = WaveletFormsInUse().liftSaturating16;
  const uint32_t seed = Seed("lifting saturating");
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  for (const LiftingStep& step : SaturatingSteps()) {
    SCOPED_TRACE(testing::Message() << "coefficient " << step.coefficient);
    for (int32_t count : {0, 1, 3, 7, 8, 9, 16, 31, 64, 100}) {
      for (int32_t trial = 0; trial < 20; ++trial) {
        ExpectSameSpan16(
            rng, count, trial % 16,
            [&](int16_t* x, const int16_t* a, const int16_t* b, int32_t n) { form(x, a, b, n, step); },
            [&](int16_t* x, const int16_t* a, const int16_t* b, int32_t n) {
              LiftSaturating16Model(x, a, b, n, step);
            });
        if (HasFatalFailure()) return;
      }
    }
  }
}

// The multipliers of both kernels and the ends of the range the vector forms
// take (|Q| < 2^30; beyond it they hand the span to the model).
TEST_P(WaveletFormsCheck, LiftFixed16MatchesModel) {
  const auto form = WaveletFormsInUse().liftFixed16;
  const uint32_t seed = Seed("lifting fixed point");
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::vector<int32_t> multipliers;
  for (Wavelet wavelet : {Wavelet::k97, Wavelet::k53}) {
    for (float c : MakeKernel(wavelet, false).coefficients) multipliers.push_back(MakeLiftingStep(0, c, 0).q16);
  }
  for (int32_t q :
       {0, 1, -1, 32767, 32768, -32768, 65535, -65536, (1 << 30) - 1, -(1 << 30), 1 << 30, INT32_MAX, INT32_MIN}) {
    multipliers.push_back(q);
  }
  for (int32_t q : multipliers) {
    SCOPED_TRACE(testing::Message() << "Q " << q);
    for (int32_t count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 100}) {
      for (int32_t trial = 0; trial < 10; ++trial) {
        ExpectSameSpan16(
            rng, count, (3 * trial) % 16,
            [&](int16_t* x, const int16_t* a, const int16_t* b, int32_t n) { form(x, a, b, n, q); },
            [&](int16_t* x, const int16_t* a, const int16_t* b, int32_t n) { LiftFixed16(x, a, b, n, q); });
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_P(WaveletFormsCheck, Interleave16MatchesModel) {
  const auto form = WaveletFormsInUse().interleave16;
  const uint32_t seed = Seed("interleave");
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  for (int32_t pairs : {0, 1, 5, 8, 13, 16, 40, 45}) {
    for (int32_t shift : {0, 1, 2, 3}) {
      for (int32_t start : {0, 1, 3, 8}) {
        const std::vector<int16_t> first = RandomSamples(rng, start + pairs);
        const std::vector<int16_t> second = RandomSamples(rng, start + pairs);
        std::vector<int16_t> model(static_cast<size_t>(start + 2 * pairs + 2), 77);
        std::vector<int16_t> vector = model;
        Interleave16Model(model.data() + start, first.data() + start, second.data() + start, pairs, shift);
        form(vector.data() + start, first.data() + start, second.data() + start, pairs, shift);
        ASSERT_EQ(model, vector) << "seed " << seed << " pairs " << pairs << " shift " << shift << " start " << start;
      }
    }
  }
}

struct IntegerStep {
  int32_t multiplier, shift;
};

int16_t Sample16(std::mt19937& random) {
  static const int16_t kExtremes[] = {-32768, 32767, -32767, 0, 1, -1, 16384, -16384};
  if (random() % 4 == 0) return kExtremes[random() % std::size(kExtremes)];
  return static_cast<int16_t>(random());
}

// The ends of the 32-bit range, where a + b overflows 32 bits, and the sizes
// real lines hold.
int32_t Sample32(std::mt19937& random) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  static const int32_t kExtremes[] = {kMin, kMin + 1, kMax, kMax - 1, 0, 1, -1, 2, -2, 1 << 30, -(1 << 30)};
  switch (random() % 4) {
    case 0:
      return kExtremes[random() % std::size(kExtremes)];
    case 1:
      return static_cast<int32_t>(random() % 4096) - 2048;
    default:
      return static_cast<int32_t>(random());
  }
}

template <typename T>
using IntegerLiftFn = void(T*, const T*, const T*, int32_t, int32_t, int32_t);

// `trials` spans of every length below `lengths`, cycling through `steps`,
// each starting a few samples into its line between guard samples that must
// stay as they were.
template <typename T>
void ExpectIntegerSpansMatchModel(IntegerLiftFn<T>* form, IntegerLiftFn<T>* model, T (*sample)(std::mt19937&),
                                  uint32_t seed, std::initializer_list<IntegerStep> steps, int32_t trials,
                                  int32_t lengths) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const T guard = static_cast<T>(0x5A5A5A5A);
  for (int32_t trial = 0; trial < trials; ++trial) {
    const IntegerStep step = steps.begin()[trial % steps.size()];
    const int32_t count = (trial / 3) % lengths;
    const int32_t start = 1 + trial % 8;
    std::vector<T> a(static_cast<size_t>(start + count)), b(a.size());
    std::vector<T> expected(a.size() + 1, guard);
    for (size_t i = static_cast<size_t>(start); i < a.size(); ++i) {
      a[i] = sample(random);
      b[i] = sample(random);
      expected[i] = sample(random);
    }
    std::vector<T> actual = expected;
    model(expected.data() + start, a.data() + start, b.data() + start, count, step.multiplier, step.shift);
    form(actual.data() + start, a.data() + start, b.data() + start, count, step.multiplier, step.shift);
    ASSERT_EQ(actual, expected) << "count " << count << ", start " << start << ", multiplier " << step.multiplier
                                << ", shift " << step.shift;
  }
}

TEST_P(WaveletFormsCheck, LiftInt16MatchesModel) {
  ExpectIntegerSpansMatchModel<int16_t>(
      WaveletFormsInUse().liftInt16, LiftInt16, Sample16, Seed("lifting int16"),
      {{1, 1}, {-1, 1}, {1, 2}, {-1, 2}, {1, 0}, {-1, 0}, {1, 15}, {-1, 31}, {3, 2}, {-2, 1}}, 1000, 71);
}

TEST_P(WaveletFormsCheck, LiftInt32MatchesModel) {
  ExpectIntegerSpansMatchModel<int32_t>(
      WaveletFormsInUse().liftInt32, LiftInt32, Sample32, Seed("lifting int32"),
      {{1, 1}, {-1, 1}, {1, 2}, {-1, 2}, {1, 0}, {-1, 0}, {1, 29}, {-1, 29}, {1, 30}, {-1, 31}, {3, 2}, {-2, 1}}, 2000,
      23);
}

TXW2_CHECK_FORMS_UNDER_EVERY_MASK(WaveletFormsCheck);

// The four 9/7 steps, the two 5/3 steps and the interleave over one 1080p
// line: the SSE2 table against the widest.
TEST(WaveletForms, SpeedUpReport) {
  TXW2_SKIP_UNLESS_BENCH_ASKED();
  const WaveletForms sse2 = InitWaveletForms(kSimdSse2);
  const WaveletForms wide = InitWaveletForms(ProcessorSimdFeatures());
  std::mt19937 rng(1);
  std::vector<int16_t> x = RandomSamples(rng, 1920), a = RandomSamples(rng, 1921), out(3840);
  const std::vector<LiftingStep> steps = SaturatingSteps();
  const char* names[4] = {"LiftSaturating16 step 0", "LiftSaturating16 step 1", "LiftSaturating16 step 2",
                          "LiftSaturating16 step 3"};
  for (int32_t k = 0; k < 4; ++k) {
    const LiftingStep& step = steps[static_cast<size_t>(k)];
    test::ReportSpeedUp(
        names[k], [&] { sse2.liftSaturating16(x.data(), a.data(), a.data() + 1, 1920, step); },
        [&] { wide.liftSaturating16(x.data(), a.data(), a.data() + 1, 1920, step); }, 2000);
  }
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t q = steps[static_cast<size_t>(k)].q16;
    test::ReportSpeedUp(
        "LiftFixed16 step", [&] { sse2.liftFixed16(x.data(), a.data(), a.data() + 1, 1920, q); },
        [&] { wide.liftFixed16(x.data(), a.data(), a.data() + 1, 1920, q); }, 2000);
  }
  test::ReportSpeedUp(
      "Interleave16", [&] { sse2.interleave16(out.data(), x.data(), a.data(), 1920, 1); },
      [&] { wide.interleave16(out.data(), x.data(), a.data(), 1920, 1); }, 2000);
  std::vector<int16_t> y(1920), line(1921);
  for (int16_t& s : line) s = static_cast<int16_t>(rng() % 4096);
  const struct {
    const char* name;
    int32_t multiplier, shift;
  } integerSteps[] = {{"LiftInt16 (-1, 1)", -1, 1}, {"LiftInt16 (1, 2)", 1, 2}};
  for (const auto& step : integerSteps) {
    test::ReportSpeedUp(
        step.name, [&] { sse2.liftInt16(y.data(), line.data(), line.data() + 1, 1920, step.multiplier, step.shift); },
        [&] { wide.liftInt16(y.data(), line.data(), line.data() + 1, 1920, step.multiplier, step.shift); }, 2000);
  }
}

}  // namespace
}  // namespace txw2
