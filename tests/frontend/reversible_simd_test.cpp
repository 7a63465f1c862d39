// checkasm-style check of the vector rescaling of reversible 16-bit lines
// against its per-sample model: random and extreme samples, every bit depth
// from 1 to 38 (and outside it), every span length up to a few vectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "codec/frontend/reversible_lines.h"

namespace txw2 {
namespace {

TEST(ReversibleSimd, RescaleMatchesModel) {
  const uint32_t seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  static const int16_t kExtremes[] = {-32768, 32767, -1, 0, 1, 4095, -4096, 255, -256};
  for (int32_t depth = -1; depth <= 40; ++depth) {
    for (int32_t count = 0; count <= 27; ++count) {
      std::vector<int16_t> expected(static_cast<size_t>(count));
      for (int16_t& s : expected) {
        s = random() % 3 == 0 ? kExtremes[random() % std::size(kExtremes)] : static_cast<int16_t>(random());
      }
      std::vector<int16_t> actual = expected;
      RescaleReversible16(expected.data(), count, depth);
      RescaleReversible16Span(actual.data(), count, depth);
      ASSERT_EQ(actual, expected) << "depth " << depth << ", count " << count;
    }
  }
}

}  // namespace
}  // namespace txw2
