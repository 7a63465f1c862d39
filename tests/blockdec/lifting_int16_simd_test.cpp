// checkasm-style check of the vector reversible 16-bit lifting step against
// its per-sample model (LiftInt16): random and extreme samples, the 5/3
// steps' multipliers and shifts plus others that take the model, every span
// length up to a few vectors, guard samples on both sides left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "codec/blockdec/lifting.h"

namespace txw2 {
namespace {

constexpr int16_t kGuard = 0x5A5A;

int16_t Sample(std::mt19937& random) {
  static const int16_t kExtremes[] = {-32768, 32767, -32767, 0, 1, -1, 16384, -16384};
  if (random() % 4 == 0) return kExtremes[random() % std::size(kExtremes)];
  return static_cast<int16_t>(random());
}

TEST(LiftingInt16Simd, SpanMatchesModel) {
  const uint32_t seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  struct Step {
    int32_t multiplier, shift;
  } const steps[] = {{1, 1}, {-1, 1}, {1, 2}, {-1, 2}, {1, 0}, {-1, 0}, {1, 15}, {-1, 31}, {3, 2}, {-2, 1}};
  for (int32_t trial = 0; trial < 600; ++trial) {
    const Step step = steps[trial % std::size(steps)];
    const int32_t count = (trial / 3) % 41;
    std::vector<int16_t> a(static_cast<size_t>(count)), b(a.size());
    std::vector<int16_t> expected(a.size() + 2, kGuard);
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = Sample(random);
      b[i] = Sample(random);
      expected[i + 1] = Sample(random);
    }
    std::vector<int16_t> actual = expected;
    LiftInt16(expected.data() + 1, a.data(), b.data(), count, step.multiplier, step.shift);
    LiftInt16Span(actual.data() + 1, a.data(), b.data(), count, step.multiplier, step.shift);
    for (int32_t i = 0; i < count + 2; ++i) {
      ASSERT_EQ(actual[i], expected[i]) << "sample " << i - 1 << " of " << count << ", multiplier "
                                        << step.multiplier << ", shift " << step.shift;
    }
  }
}

}  // namespace
}  // namespace txw2
