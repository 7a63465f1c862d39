// Lifting step parameters, the integer and fixed-point forms, and the vector
// forms checked against their per-sample models (checkasm style).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "codec/blockdec/engine/inverse_transform.h"
#include "codec/blockdec/wavelet/lifting.h"
#include "codec/blockdec/wavelet/lifting_simd.h"
#include "codec/common/int_math.h"
#include "codec/common/simd_dispatch.h"
#include "codec/common/wavelet_kernel.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

TEST(LiftingStep, NineSevenParameters) {
  const WaveletKernel kernel = MakeKernel(Wavelet::k97, false);
  struct Expected {
    int32_t q16, whole;
    bool small;
    int32_t j, r, c;
  };
  const Expected expected[4] = {
      {-103949, -2, false, 0, 27123, 1},
      {-3472, 0, true, 3, -27777, -1},
      {57862, 1, false, 0, -7674, -4},
      {29066, 0, false, 0, 29066, 1},
  };
  for (int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const LiftingStep step = MakeLiftingStep(k, kernel.coefficients[k], kernel.integerShifts[k]);
    EXPECT_EQ(step.targetParity, (k + 1) % 2);
    EXPECT_EQ(step.q16, expected[k].q16);
    EXPECT_EQ(step.whole, expected[k].whole);
    EXPECT_EQ(step.small, expected[k].small);
    EXPECT_EQ(step.doublings, expected[k].j);
    EXPECT_EQ(step.vectorR, expected[k].r);
    EXPECT_EQ(step.vectorC, expected[k].c);
    EXPECT_EQ(step.multiplier, 0);
    EXPECT_EQ(step.shift, 0);
  }
}

TEST(LiftingStep, FiveThreeIntegerSteps) {
  const WaveletKernel kernel = MakeKernel(Wavelet::k53, true);
  const LiftingStep step0 = MakeLiftingStep(0, kernel.coefficients[0], kernel.integerShifts[0]);
  const LiftingStep step1 = MakeLiftingStep(1, kernel.coefficients[1], kernel.integerShifts[1]);
  EXPECT_EQ(step0.multiplier, -1);
  EXPECT_EQ(step0.shift, 1);
  EXPECT_EQ(step1.multiplier, 1);
  EXPECT_EQ(step1.shift, 2);
}

// The integer forms are the reversible lifting of ISO/IEC 15444-1 F.3.8:
// step 1: x - floor((a + b + 2) / 4); step 0: x + floor((a + b) / 2).
TEST(LiftingForms, IntegerFormsAreAnnexFloors) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> value(-20000, 20000);
  for (int32_t i = 0; i < 2000; ++i) {
    const int32_t x = value(rng), a = value(rng), b = value(rng);
    int32_t x32 = x;
    LiftInt32(&x32, &a, &b, 1, 1, 2);
    EXPECT_EQ(x32, x - FloorDiv(int64_t{a} + b + 2, 4));
    x32 = x;
    LiftInt32(&x32, &a, &b, 1, -1, 1);
    EXPECT_EQ(x32, x + FloorDiv(int64_t{a} + b, 2));
    int16_t x16 = static_cast<int16_t>(x / 2);
    const int16_t a16 = static_cast<int16_t>(a / 2), b16 = static_cast<int16_t>(b / 2);
    LiftInt16(&x16, &a16, &b16, 1, -1, 1);
    EXPECT_EQ(x16, static_cast<int16_t>(x / 2 + FloorDiv(a16 + b16, 2)));
  }
  // Extremes wrap to 32 bits instead of overflowing.
  int32_t x = INT32_MIN;
  const int32_t a = INT32_MAX, b = INT32_MAX;
  LiftInt32(&x, &a, &b, 1, 1, 2);
  EXPECT_EQ(x, static_cast<int32_t>(static_cast<int64_t>(INT32_MIN) -
                                    ((int64_t{INT32_MAX} * 2 + 2) >> 2)));
}

TEST(LiftingForms, FixedPointRoundsTheQ16Product) {
  // x - ((a + b) Q + 32768) >> 16 with Q = -103949: 100 + 100 gives -317.
  int16_t x = 0;
  const int16_t a = 100, b = 100;
  LiftFixed16(&x, &a, &b, 1, -103949);
  EXPECT_EQ(x, 317);
  // A sum whose product leaves 32 bits wraps as 32-bit hardware does.
  const int16_t big = 32767;
  x = 0;
  LiftFixed16(&x, &big, &big, 1, -103949);
  const uint32_t wrapped = static_cast<uint32_t>(65534) * static_cast<uint32_t>(-103949) + 32768u;
  EXPECT_EQ(x, static_cast<int16_t>(-static_cast<int16_t>(static_cast<int32_t>(wrapped) >> 16)));
}

std::vector<int16_t> RandomSamples(std::mt19937& rng, int32_t count) {
  std::uniform_int_distribution<int32_t> any(-32768, 32767);
  std::uniform_int_distribution<int32_t> kind(0, 9);
  std::vector<int16_t> v(static_cast<size_t>(count));
  for (int16_t& s : v) {
    const int32_t k = kind(rng);
    // Mostly ordinary values, with the saturation ends and their neighbours.
    s = static_cast<int16_t>(k == 0   ? -32768
                             : k == 1 ? 32767
                             : k == 2 ? any(rng) / 8
                                      : any(rng));
  }
  return v;
}

using SaturatingFn = void(int16_t*, const int16_t*, const int16_t*, int32_t, const LiftingStep&);
using InterleaveFn = void(int16_t*, const int16_t*, const int16_t*, int32_t, int32_t);

class LiftingSaturatingForms : public testing::TestWithParam<test::SimdForm<SaturatingFn>> {};
class LiftingInterleaveForms : public testing::TestWithParam<test::SimdForm<InterleaveFn>> {};

std::vector<LiftingStep> SaturatingSteps() {
  std::vector<LiftingStep> steps;
  const WaveletKernel nineSeven = MakeKernel(Wavelet::k97, false);
  const WaveletKernel fiveThree = MakeKernel(Wavelet::k53, false);
  for (int32_t k = 0; k < 4; ++k) steps.push_back(MakeLiftingStep(k, nineSeven.coefficients[k], 0));
  for (int32_t k = 0; k < 2; ++k) steps.push_back(MakeLiftingStep(k, fiveThree.coefficients[k], 0));
  return steps;
}

TEST_P(LiftingSaturatingForms, MatchModel) {
  const auto form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed("lifting vector");
  std::mt19937 rng(seed);
  for (const LiftingStep& step : SaturatingSteps()) {
    for (int32_t count : {0, 1, 3, 7, 8, 9, 16, 31, 64, 100}) {
      for (int32_t trial = 0; trial < 20; ++trial) {
        const std::vector<int16_t> a = RandomSamples(rng, count + 1);
        const std::vector<int16_t> x = RandomSamples(rng, count);
        std::vector<int16_t> model = x;
        std::vector<int16_t> vector = x;
        // a and b overlap by one sample, as in the horizontal synthesis.
        LiftSaturating16Model(model.data(), a.data(), a.data() + 1, count, step);
        form.run(vector.data(), a.data(), a.data() + 1, count, step);
        ASSERT_EQ(model, vector) << "seed " << seed << " coefficient " << step.coefficient
                                 << " count " << count;
      }
    }
  }
}

using FixedFn = void(int16_t*, const int16_t*, const int16_t*, int32_t, int32_t);
class LiftingFixedForms : public testing::TestWithParam<test::SimdForm<FixedFn>> {};

// The exact vector forms of the fixed-point step against LiftFixed16: the
// multipliers of both kernels and the ends of the range the vector forms
// take (|Q| < 2^30; beyond it they hand the span to the model), over random
// and saturating samples, with guard samples after the span that must stay.
TEST_P(LiftingFixedForms, MatchModel) {
  const auto form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed("lifting fixed point");
  std::mt19937 rng(seed);
  std::vector<int32_t> multipliers;
  for (Wavelet wavelet : {Wavelet::k97, Wavelet::k53}) {
    for (float c : MakeKernel(wavelet, false).coefficients) multipliers.push_back(MakeLiftingStep(0, c, 0).q16);
  }
  for (int32_t q : {0, 1, -1, 32767, 32768, -32768, 65535, -65536, (1 << 30) - 1, -(1 << 30), 1 << 30,
                    INT32_MAX, INT32_MIN}) {
    multipliers.push_back(q);
  }
  constexpr int32_t kGuard = 17;
  for (int32_t q : multipliers) {
    for (int32_t count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 100}) {
      for (int32_t trial = 0; trial < 10; ++trial) {
        const std::vector<int16_t> a = RandomSamples(rng, count + 1);
        std::vector<int16_t> model = RandomSamples(rng, count + kGuard);
        std::vector<int16_t> vector = model;
        LiftFixed16(model.data(), a.data(), a.data() + 1, count, q);
        form.run(vector.data(), a.data(), a.data() + 1, count, q);
        ASSERT_EQ(model, vector) << "seed " << seed << " Q " << q << " count " << count;
      }
    }
  }
}

TEST(LiftingVector, SaturatesAtBothEnds) {
  const LiftingStep step0 = MakeLiftingStep(0, MakeKernel(Wavelet::k97, false).coefficients[0], 0);
  // w = -2: sat(sat(sat(x + t) + t) - hm(sat(t + C), R)). At the top end every
  // partial sum pins at 32767 and hm(32767, 27123) = 13561; at the bottom end
  // they pin at -32768 and hm(-32767, 27123) = -13562.
  int16_t x[2] = {32767, -32768};
  const int16_t a[2] = {32767, -32768};
  LiftSaturating16Model(x, a, a, 2, step0);
  EXPECT_EQ(x[0], 32767 - 13561);
  EXPECT_EQ(x[1], -32768 + 13562);
}

TEST_P(LiftingInterleaveForms, MatchModel) {
  const auto form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed("interleave vector");
  std::mt19937 rng(seed);
  for (int32_t pairs : {0, 1, 5, 8, 13, 16, 40, 45}) {
    for (int32_t shift : {0, 1, 2, 3}) {
      const std::vector<int16_t> first = RandomSamples(rng, pairs);
      const std::vector<int16_t> second = RandomSamples(rng, pairs);
      std::vector<int16_t> model(static_cast<size_t>(2 * pairs + 2), 77);
      std::vector<int16_t> vector = model;
      Interleave16Model(model.data(), first.data(), second.data(), pairs, shift);
      form.run(vector.data(), first.data(), second.data(), pairs, shift);
      ASSERT_EQ(model, vector) << "seed " << seed << " pairs " << pairs << " shift " << shift;
    }
  }
}

const test::SimdForm<SaturatingFn> kSaturatingForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, LiftSaturating16},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, LiftSaturating16Sse2},
    {"Avx2", test::SimdNeed::kAvx2, LiftSaturating16Avx2},
#endif
};
const test::SimdForm<FixedFn> kFixedForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, [](int16_t* x, const int16_t* a, const int16_t* b, int32_t count,
                                                int32_t q) { Simd().liftFixed16(x, a, b, count, q); }},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, LiftFixed16Sse2},
    {"Avx2", test::SimdNeed::kAvx2, LiftFixed16Avx2},
#endif
};
const test::SimdForm<InterleaveFn> kInterleaveForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, Interleave16},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, Interleave16Sse2},
    {"Avx2", test::SimdNeed::kAvx2, Interleave16Avx2},
#endif
};
INSTANTIATE_TEST_SUITE_P(Forms, LiftingSaturatingForms, testing::ValuesIn(kSaturatingForms),
                         test::FormName<SaturatingFn>);
INSTANTIATE_TEST_SUITE_P(Forms, LiftingFixedForms, testing::ValuesIn(kFixedForms), test::FormName<FixedFn>);
INSTANTIATE_TEST_SUITE_P(Forms, LiftingInterleaveForms, testing::ValuesIn(kInterleaveForms),
                         test::FormName<InterleaveFn>);

#if defined(TXW2_SIMD_X86)
// The four 9/7 steps and the interleave over one 1080p line.
TEST(LiftingVector, SpeedUpReport) {
  TXW2_SKIP_UNLESS_BENCH_ASKED();
  std::mt19937 rng(1);
  std::vector<int16_t> x = RandomSamples(rng, 1920), a = RandomSamples(rng, 1921), out(3840);
  const std::vector<LiftingStep> steps = SaturatingSteps();
  const char* names[4] = {"LiftSaturating16 step 0", "LiftSaturating16 step 1", "LiftSaturating16 step 2",
                          "LiftSaturating16 step 3"};
  for (int32_t k = 0; k < 4; ++k) {
    const LiftingStep& step = steps[static_cast<size_t>(k)];
    test::ReportSpeedUp(
        names[k], [&] { LiftSaturating16Sse2(x.data(), a.data(), a.data() + 1, 1920, step); },
        [&] { LiftSaturating16Avx2(x.data(), a.data(), a.data() + 1, 1920, step); }, 2000);
  }
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t q = steps[static_cast<size_t>(k)].q16;
    test::ReportSpeedUp(
        "LiftFixed16 step", [&] { LiftFixed16Sse2(x.data(), a.data(), a.data() + 1, 1920, q); },
        [&] { LiftFixed16Avx2(x.data(), a.data(), a.data() + 1, 1920, q); }, 2000);
  }
  test::ReportSpeedUp(
      "Interleave16", [&] { Interleave16Sse2(out.data(), x.data(), a.data(), 1920, 1); },
      [&] { Interleave16Avx2(out.data(), x.data(), a.data(), 1920, 1); }, 2000);
}
#endif

}  // namespace
}  // namespace txw2
