// checkasm-style checks of the vector 16-bit conversions against their
// per-sample models: random and extreme words and multipliers, every span
// length up to a few vectors, and guard samples on both sides left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "codec/blockdec/dequantise.h"

namespace txw2 {
namespace {

constexpr int16_t kGuard = 0x5A5A;

std::vector<uint32_t> MakeWords(std::mt19937& random, int32_t count) {
  static const uint32_t kExtremes[] = {0u,          0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 32767u,
                                       32768u,      0x80008000u, 0x80007FFFu, 65535u,      0x7FFF8000u,
                                       0xFFFF7FFFu, 0x40000000u, 0xC0000000u, 0x40018000u, 0x00018000u};
  std::vector<uint32_t> words(static_cast<size_t>(count));
  for (uint32_t& w : words) {
    const uint32_t pick = random() % 4;
    if (pick == 0) {
      w = kExtremes[random() % std::size(kExtremes)];
    } else {
      // A magnitude of random bit length, as coded bit-planes give.
      const uint32_t bits = random() % 32;
      const uint32_t magnitude = bits == 0 ? 0 : (static_cast<uint32_t>(random()) >> (32 - bits)) & 0x7FFFFFFFu;
      w = magnitude | ((random() & 1) << 31);
    }
  }
  return words;
}

TEST(DequantiseSimd, SpanMatchesModel) {
  const uint32_t seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int32_t kMultipliers[] = {0, 1, -1, 16384, 8192, INT32_MAX, INT32_MIN, 0x12345678, -0x0FEDCBA9};
  for (int32_t trial = 0; trial < 400; ++trial) {
    const int32_t count = trial % 40;
    const int32_t multiplier =
        trial % 3 == 0 ? kMultipliers[random() % std::size(kMultipliers)] : static_cast<int32_t>(random());
    const std::vector<uint32_t> words = MakeWords(random, count);
    std::vector<int16_t> expected(static_cast<size_t>(count) + 2, kGuard), actual(expected);
    ConvertFixed16SpanModel(words.data(), expected.data() + 1, count, multiplier);
    ConvertFixed16Span(words.data(), actual.data() + 1, count, multiplier);
    for (int32_t i = 0; i < count + 2; ++i) {
      ASSERT_EQ(actual[i], expected[i]) << "sample " << i - 1 << " of " << count << ", word " << std::hex
                                        << (i >= 1 && i <= count ? words[i - 1] : 0) << ", multiplier "
                                        << multiplier;
    }
  }
}

TEST(DequantiseSimd, ReversibleSpanMatchesModel) {
  const uint32_t seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int32_t kShifts[] = {0, 1, 15, 16, 17, 23, 30, 31, 32, -1, -5};  // the last three take the model
  for (int32_t trial = 0; trial < 440; ++trial) {
    const int32_t count = trial % 40;
    const int32_t t = kShifts[(trial / 40) % std::size(kShifts)];
    const std::vector<uint32_t> words = MakeWords(random, count);
    std::vector<int16_t> expected(static_cast<size_t>(count) + 2, kGuard), actual(expected);
    ConvertReversible16SpanModel(words.data(), expected.data() + 1, count, t);
    ConvertReversible16Span(words.data(), actual.data() + 1, count, t);
    for (int32_t i = 0; i < count + 2; ++i) {
      ASSERT_EQ(actual[i], expected[i]) << "sample " << i - 1 << " of " << count << ", word " << std::hex
                                        << (i >= 1 && i <= count ? words[i - 1] : 0) << std::dec << ", t " << t;
    }
  }
}

}  // namespace
}  // namespace txw2
