// checkasm-style check of each form of the vector reversible 32-bit lifting
// step (SSE2, and the one picked per call) against its per-sample model
// (LiftInt32, 64-bit intermediates): samples at the ends of the 32-bit range
// where a + b overflows, the 5/3 steps' multipliers and shifts plus others
// that take the model, every span length up to a few vectors, guard samples on
// both sides left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "codec/blockdec/lifting.h"
#include "codec/blockdec/lifting_simd.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

using LiftInt32Fn = void(int32_t *, const int32_t *, const int32_t *, int32_t, int32_t, int32_t);
using Form = test::SimdForm<LiftInt32Fn>;

constexpr int32_t kGuard = 0x5A5A5A5A;

int32_t Sample(std::mt19937 &random) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  static const int32_t kExtremes[] = {kMin, kMin + 1, kMax, kMax - 1, 0, 1, -1, 2, -2, 1 << 30, -(1 << 30)};
  switch (random() % 4) {
    case 0:
      return kExtremes[random() % std::size(kExtremes)];
    case 1:
      return static_cast<int32_t>(random() % 4096) - 2048;  // the sizes real lines hold
    default:
      return static_cast<int32_t>(random());
  }
}

class LiftingInt32Simd : public testing::TestWithParam<Form> {};

TEST_P(LiftingInt32Simd, SpanMatchesModel) {
  const Form form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  struct Step {
    int32_t multiplier, shift;
  } const steps[] = {{1, 1},  {-1, 1},  {1, 2},  {-1, 2},  {1, 0}, {-1, 0},
                     {1, 29}, {-1, 29}, {1, 30}, {-1, 31}, {3, 2}, {-2, 1}};
  for (int32_t trial = 0; trial < 2000; ++trial) {
    const Step step = steps[trial % std::size(steps)];
    const int32_t count = (trial / 3) % 23;
    std::vector<int32_t> a(static_cast<size_t>(count)), b(a.size());
    std::vector<int32_t> expected(a.size() + 2, kGuard);
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = Sample(random);
      b[i] = Sample(random);
      expected[i + 1] = Sample(random);
    }
    std::vector<int32_t> actual = expected;
    LiftInt32(expected.data() + 1, a.data(), b.data(), count, step.multiplier, step.shift);
    form.run(actual.data() + 1, a.data(), b.data(), count, step.multiplier, step.shift);
    for (int32_t i = 0; i < count + 2; ++i) {
      ASSERT_EQ(actual[i], expected[i]) << "sample " << i - 1 << " of " << count << ", multiplier " << step.multiplier
                                        << ", shift " << step.shift;
    }
  }
}

const Form kForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, LiftInt32Span},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, LiftInt32Sse2},
#endif
};
INSTANTIATE_TEST_SUITE_P(Forms, LiftingInt32Simd, testing::ValuesIn(kForms), test::FormName<LiftInt32Fn>);

}  // namespace
}  // namespace txw2
