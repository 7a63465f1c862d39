// checkasm-style check of each form of the vector reversible lifting steps
// (16-bit: SSE2, AVX2; 32-bit: SSE2; and the ones picked per call) against
// their per-sample models (LiftInt16, and LiftInt32 with its 64-bit
// intermediates): random and extreme samples, the 5/3 steps' multipliers and
// shifts plus others that take the model, every span length up to a few
// vectors, guard samples on both sides left alone.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec/blockdec/wavelet/lifting.h"
#include "codec/blockdec/wavelet/lifting_simd.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

template <typename T>
using LiftFn = void(T*, const T*, const T*, int32_t, int32_t, int32_t);
using LiftInt16Fn = LiftFn<int16_t>;
using LiftInt32Fn = LiftFn<int32_t>;

struct Step {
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

// `trials` spans of every length below `lengths`, cycling through `steps`,
// each between guard samples that must stay as they were.
template <typename T>
void ExpectSpansMatchModel(const test::SimdForm<LiftFn<T>>& form, LiftFn<T>* model, T (*sample)(std::mt19937&),
                           std::initializer_list<Step> steps, int32_t trials, int32_t lengths) {
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const T guard = static_cast<T>(0x5A5A5A5A);
  for (int32_t trial = 0; trial < trials; ++trial) {
    const Step step = steps.begin()[trial % steps.size()];
    const int32_t count = (trial / 3) % lengths;
    std::vector<T> a(static_cast<size_t>(count)), b(a.size());
    std::vector<T> expected(a.size() + 2, guard);
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = sample(random);
      b[i] = sample(random);
      expected[i + 1] = sample(random);
    }
    std::vector<T> actual = expected;
    model(expected.data() + 1, a.data(), b.data(), count, step.multiplier, step.shift);
    form.run(actual.data() + 1, a.data(), b.data(), count, step.multiplier, step.shift);
    for (int32_t i = 0; i < count + 2; ++i) {
      ASSERT_EQ(actual[i], expected[i]) << "sample " << i - 1 << " of " << count << ", multiplier "
                                        << step.multiplier << ", shift " << step.shift;
    }
  }
}

class LiftingInt16Simd : public testing::TestWithParam<test::SimdForm<LiftInt16Fn>> {};
class LiftingInt32Simd : public testing::TestWithParam<test::SimdForm<LiftInt32Fn>> {};

TEST_P(LiftingInt16Simd, SpanMatchesModel) {
  ExpectSpansMatchModel<int16_t>(GetParam(), LiftInt16, Sample16,
                                 {{1, 1}, {-1, 1}, {1, 2}, {-1, 2}, {1, 0}, {-1, 0}, {1, 15}, {-1, 31}, {3, 2}, {-2, 1}},
                                 1000, 71);
}

TEST_P(LiftingInt32Simd, SpanMatchesModel) {
  ExpectSpansMatchModel<int32_t>(
      GetParam(), LiftInt32, Sample32,
      {{1, 1}, {-1, 1}, {1, 2}, {-1, 2}, {1, 0}, {-1, 0}, {1, 29}, {-1, 29}, {1, 30}, {-1, 31}, {3, 2}, {-2, 1}}, 2000,
      23);
}

const test::SimdForm<LiftInt16Fn> kInt16Forms[] = {
    {"Dispatched", test::SimdNeed::kNothing, LiftInt16Span},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, LiftInt16Sse2},
    {"Avx2", test::SimdNeed::kAvx2, LiftInt16Avx2},
#endif
};
const test::SimdForm<LiftInt32Fn> kInt32Forms[] = {
    {"Dispatched", test::SimdNeed::kNothing, LiftInt32Span},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, LiftInt32Sse2},
#endif
};
INSTANTIATE_TEST_SUITE_P(Forms, LiftingInt16Simd, testing::ValuesIn(kInt16Forms), test::FormName<LiftInt16Fn>);
INSTANTIATE_TEST_SUITE_P(Forms, LiftingInt32Simd, testing::ValuesIn(kInt32Forms), test::FormName<LiftInt32Fn>);

#if defined(TXW2_SIMD_X86)
// The two 5/3 steps over one 1080p line.
TEST(LiftingInt16Simd, SpeedUpReport) {
  TXW2_SKIP_UNLESS_BENCH_ASKED();
  std::mt19937 random(1);
  std::vector<int16_t> x(1920), a(1921);
  for (int16_t& s : a) s = static_cast<int16_t>(random() % 4096);
  struct Step {
    const char* name;
    int32_t multiplier, shift;
  } const steps[] = {{"LiftInt16 (-1, 1)", -1, 1}, {"LiftInt16 (1, 2)", 1, 2}};
  for (const Step& step : steps) {
    test::ReportSpeedUp(
        step.name, [&] { LiftInt16Sse2(x.data(), a.data(), a.data() + 1, 1920, step.multiplier, step.shift); },
        [&] { LiftInt16Avx2(x.data(), a.data(), a.data() + 1, 1920, step.multiplier, step.shift); }, 2000);
  }
}
#endif

}  // namespace
}  // namespace txw2
