// checkasm-style check of each form of the vector rescaling of reversible
// 16-bit lines (SSE2, AVX2, and the one picked per call) against its
// per-sample model: random and extreme samples, every bit depth
// from 1 to 38 (and outside it), every span length up to a few vectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "codec/frontend/colour/reversible_lines.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

using RescaleFn = void(int16_t*, int32_t, int32_t);
using Form = test::SimdForm<RescaleFn>;
class ReversibleSimd : public testing::TestWithParam<Form> {};

TEST_P(ReversibleSimd, RescaleMatchesModel) {
  const Form form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  static const int16_t kExtremes[] = {-32768, 32767, -1, 0, 1, 4095, -4096, 255, -256};
  for (int32_t depth = -1; depth <= 40; ++depth) {
    for (int32_t count = 0; count <= 43; ++count) {
      std::vector<int16_t> expected(static_cast<size_t>(count));
      for (int16_t& s : expected) {
        s = random() % 3 == 0 ? kExtremes[random() % std::size(kExtremes)] : static_cast<int16_t>(random());
      }
      std::vector<int16_t> actual = expected;
      RescaleReversible16(expected.data(), count, depth);
      form.run(actual.data(), count, depth);
      ASSERT_EQ(actual, expected) << "depth " << depth << ", count " << count;
    }
  }
}

const Form kForms[] = {
    {"Dispatched", test::SimdNeed::kNothing, RescaleReversible16Span},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, RescaleReversible16Sse2},
    {"Avx2", test::SimdNeed::kAvx2, RescaleReversible16Avx2},
#endif
};
INSTANTIATE_TEST_SUITE_P(Forms, ReversibleSimd, testing::ValuesIn(kForms), test::FormName<RescaleFn>);

#if defined(TXW2_SIMD_X86)
// One 1080p line of 8-bit samples.
TEST(ReversibleSimdSpeed, SpeedUpReport) {
  TXW2_SKIP_UNLESS_BENCH_ASKED();
  std::vector<int16_t> line(1920, 77);
  test::ReportSpeedUp(
      "RescaleReversible16Span", [&] { RescaleReversible16Sse2(line.data(), 1920, 8); },
      [&] { RescaleReversible16Avx2(line.data(), 1920, 8); }, 2000);
}
#endif

}  // namespace
}  // namespace txw2
