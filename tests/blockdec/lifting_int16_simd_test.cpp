// checkasm-style check of each form of the vector reversible 16-bit lifting
// step (SSE2, AVX2, and the one picked per call) against its per-sample model
// (LiftInt16): random and extreme samples, the 5/3 steps' multipliers and
// shifts plus others that take the model, every span length up to a few
// vectors, guard samples on both sides left alone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/blockdec/lifting.h"
#include "codec/blockdec/lifting_simd.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

using LiftInt16Fn = void(int16_t*, const int16_t*, const int16_t*, int32_t, int32_t, int32_t);
using Form = test::SimdForm<LiftInt16Fn>;

constexpr int16_t kGuard = 0x5A5A;

int16_t Sample(std::mt19937& random) {
  static const int16_t kExtremes[] = {-32768, 32767, -32767, 0, 1, -1, 16384, -16384};
  if (random() % 4 == 0) return kExtremes[random() % std::size(kExtremes)];
  return static_cast<int16_t>(random());
}

class LiftingInt16Simd : public testing::TestWithParam<Form> {};

TEST_P(LiftingInt16Simd, SpanMatchesModel) {
  const Form form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  struct Step {
    int32_t multiplier, shift;
  } const steps[] = {{1, 1}, {-1, 1}, {1, 2}, {-1, 2}, {1, 0}, {-1, 0}, {1, 15}, {-1, 31}, {3, 2}, {-2, 1}};
  for (int32_t trial = 0; trial < 1000; ++trial) {
    const Step step = steps[trial % std::size(steps)];
    const int32_t count = (trial / 3) % 71;
    std::vector<int16_t> a(static_cast<size_t>(count)), b(a.size());
    std::vector<int16_t> expected(a.size() + 2, kGuard);
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = Sample(random);
      b[i] = Sample(random);
      expected[i + 1] = Sample(random);
    }
    std::vector<int16_t> actual = expected;
    LiftInt16(expected.data() + 1, a.data(), b.data(), count, step.multiplier, step.shift);
    form.run(actual.data() + 1, a.data(), b.data(), count, step.multiplier, step.shift);
    for (int32_t i = 0; i < count + 2; ++i) {
      ASSERT_EQ(actual[i], expected[i]) << "sample " << i - 1 << " of " << count << ", multiplier "
                                        << step.multiplier << ", shift " << step.shift;
    }
  }
}

const Form kForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, LiftInt16Span},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, LiftInt16Sse2},
    {"Avx2", test::SimdNeed::kAvx2, LiftInt16Avx2},
#endif
};
INSTANTIATE_TEST_SUITE_P(Forms, LiftingInt16Simd, testing::ValuesIn(kForms), test::FormName<LiftInt16Fn>);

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
