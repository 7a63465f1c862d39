// checkasm-style checks of each form of the vector 16-bit conversions (SSE2,
// AVX2, and the one picked per call) against their per-sample models: random
// and extreme words and multipliers, every span length up to a few vectors,
// and guard samples on both sides left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "codec/blockdec/dequant/dequantise.h"
#include "codec/blockdec/dequant/dequantise_simd.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

using ConvertFn = void(const uint32_t*, int16_t*, int32_t, int32_t);
using Form = test::SimdForm<ConvertFn>;

// Fills both buffers before a conversion, so a write outside the span shows as a difference,
// unless it happens to store this same value.
constexpr int16_t kGuard = 0x5A5A;

// Words are sign and magnitude: bit 31 is the sign, the lower 31 bits the magnitude. About a
// quarter come from the table of extremes; a count of 0 gives an empty vector.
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
      // Zero bits need their own branch, since shifting a 32-bit value by 32 is undefined.
      // Otherwise the shift bounds the length: 5 bits shift by 27 and leave 0 to 31.
      const uint32_t magnitude = bits == 0 ? 0 : (static_cast<uint32_t>(random()) >> (32 - bits)) & 0x7FFFFFFFu;
      // The sign is drawn independently of the magnitude, so negative zero occurs here too.
      w = magnitude | ((random() & 1) << 31);
    }
  }
  return words;
}

// The two fixtures are separate types so that each conversion can be instantiated with its own
// list of forms.
class DequantiseFixed16 : public testing::TestWithParam<Form> {};
class DequantiseReversible16 : public testing::TestWithParam<Form> {};

TEST_P(DequantiseFixed16, SpanMatchesModel) {
  const Form form = GetParam();
  // Must come before the form is called: AVX2 instructions on a processor without them would end
  // the whole test program.
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int32_t kMultipliers[] = {0, 1, -1, 16384, 8192, INT32_MAX, INT32_MIN, 0x12345678, -0x0FEDCBA9};
  for (int32_t trial = 0; trial < 400; ++trial) {
    // Lengths run from 0 to 56, so empty spans and tails shorter than a vector are covered, and
    // 400 trials reach each length at least seven times.
    const int32_t count = trial % 57;
    const int32_t multiplier =
        trial % 3 == 0 ? kMultipliers[random() % std::size(kMultipliers)] : static_cast<int32_t>(random());
    const std::vector<uint32_t> words = MakeWords(random, count);
    // One guard sample goes on each side. Starting the output at index 1 also means that a form
    // cannot count on an aligned destination.
    std::vector<int16_t> expected(static_cast<size_t>(count) + 2, kGuard), actual(expected);
    ConvertFixed16SpanModel(words.data(), expected.data() + 1, count, multiplier);
    form.run(words.data(), actual.data() + 1, count, multiplier);
    for (int32_t i = 0; i < count + 2; ++i) {
      // Samples -1 and count are the guards, for which the message prints word 0. The stream stays
      // in hexadecimal, so the multiplier is printed that way as well.
      ASSERT_EQ(actual[i], expected[i]) << "sample " << i - 1 << " of " << count << ", word " << std::hex
                                        << (i >= 1 && i <= count ? words[i - 1] : 0) << ", multiplier "
                                        << multiplier;
    }
  }
}

TEST_P(DequantiseReversible16, SpanMatchesModel) {
  const Form form = GetParam();
  TXW2_SKIP_UNLESS_RUNNABLE(form);
  const uint32_t seed = test::PrintedSeed(form.name);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // The shift drops the low bits of the magnitude, so 31 already leaves 0 from 31 bits, while a
  // negative value shifts left.
  const int32_t kShifts[] = {0, 1, 15, 16, 17, 23, 30, 31, 32, -1, -5};  // the last three take the model
  // Each pair of shift and length runs exactly once: trial 100 takes shift 1 (100 / 57 = 1) with
  // length 43. The 11 has to follow the number of entries in kShifts.
  for (int32_t trial = 0; trial < 11 * 57; ++trial) {
    const int32_t count = trial % 57;
    const int32_t t = kShifts[(trial / 57) % std::size(kShifts)];
    const std::vector<uint32_t> words = MakeWords(random, count);
    std::vector<int16_t> expected(static_cast<size_t>(count) + 2, kGuard), actual(expected);
    ConvertReversible16SpanModel(words.data(), expected.data() + 1, count, t);
    form.run(words.data(), actual.data() + 1, count, t);
    for (int32_t i = 0; i < count + 2; ++i) {
      ASSERT_EQ(actual[i], expected[i]) << "sample " << i - 1 << " of " << count << ", word " << std::hex
                                        << (i >= 1 && i <= count ? words[i - 1] : 0) << std::dec << ", t " << t;
    }
  }
}

// The dispatched entry stands outside the condition, so the list is never empty on other
// processors. SSE2 counts as present wherever the x86 forms are built; only AVX2 states a need.
const Form kFixed16Forms[] = {
    {"Dispatched", test::SimdNeed::kNothing, ConvertFixed16Span},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, ConvertFixed16Sse2},
    {"Avx2", test::SimdNeed::kAvx2, ConvertFixed16Avx2},
#endif
};
const Form kReversible16Forms[] = {
    {"Dispatched", test::SimdNeed::kNothing, ConvertReversible16Span},
#if defined(TXW2_SIMD_X86)
    {"Sse2", test::SimdNeed::kNothing, ConvertReversible16Sse2},
    {"Avx2", test::SimdNeed::kAvx2, ConvertReversible16Avx2},
#endif
};
INSTANTIATE_TEST_SUITE_P(Forms, DequantiseFixed16, testing::ValuesIn(kFixed16Forms), test::FormName<ConvertFn>);
INSTANTIATE_TEST_SUITE_P(Forms, DequantiseReversible16, testing::ValuesIn(kReversible16Forms),
                         test::FormName<ConvertFn>);

#if defined(TXW2_SIMD_X86)
// One 64-sample block row, as the code-block conversion sees it.
TEST(DequantiseSimd, SpeedUpReport) {
  TXW2_SKIP_UNLESS_BENCH_ASKED();
  // The constant seed gives both forms, and every run, the same 64 words to convert.
  std::mt19937 random(1);
  const std::vector<uint32_t> words = MakeWords(random, 64);
  std::vector<int16_t> out(64);
  // Only time is measured here; the outputs share one buffer and are not compared, which the
  // parameterised tests above do.
  test::ReportSpeedUp(
      "ConvertFixed16Span", [&] { ConvertFixed16Sse2(words.data(), out.data(), 64, 0x12345); },
      [&] { ConvertFixed16Avx2(words.data(), out.data(), 64, 0x12345); }, 20000);
  // A shift of 19 keeps the top 12 of the 31 magnitude bits, so the results fit in 16 bits with
  // their sign.
  test::ReportSpeedUp(
      "ConvertReversible16Span", [&] { ConvertReversible16Sse2(words.data(), out.data(), 64, 19); },
      [&] { ConvertReversible16Avx2(words.data(), out.data(), 64, 19); }, 20000);
}
#endif

}  // namespace
}  // namespace txw2
