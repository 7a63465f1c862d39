// SPDX-License-Identifier: BSD-2-Clause
// checkasm-style checker of the dequantisation table (dequant_forms.h): under
// every mask the processor honours, each 16-bit conversion of the table in
// use against its per-sample model on random and extreme words and
// multipliers, every span length up to a few vectors, spans starting anywhere
// in a line, and guard samples on both sides left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "codec/blockdec/dequant/dequant_forms.h"
#include "codec/blockdec/dequant/dequantise.h"
#include "tests/support/checkasm.h"

namespace txw2 {
namespace {

// A new entry needs its case below.
static_assert(sizeof(DequantForms) == 2 * sizeof(void (*)()), "every entry of the dequantisation table has a case");

using ConvertFn = void(const uint32_t*, int16_t*, int32_t, int32_t);
using DequantFormsCheck = test::FormsUnderMask;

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

// One span of `count` words converted `start` samples into a line by the
// form and by the model; the whole line, guards on both sides included, must
// match.
void ExpectSameSpan(ConvertFn* form, ConvertFn* model, const std::vector<uint32_t>& words, int32_t start,
                    int32_t parameter) {
  const int32_t count = static_cast<int32_t>(words.size());
  std::vector<int16_t> expected(static_cast<size_t>(start + count + 1), kGuard), actual(expected);
  model(words.data(), expected.data() + start, count, parameter);
  form(words.data(), actual.data() + start, count, parameter);
  for (size_t i = 0; i < expected.size(); ++i) {
    const int32_t at = static_cast<int32_t>(i) - start;
    ASSERT_EQ(actual[i], expected[i]) << "sample " << at << " of " << count << " from " << start << ", word "
                                      << std::hex << (at >= 0 && at < count ? words[static_cast<size_t>(at)] : 0)
                                      << std::dec << ", parameter " << parameter;
  }
}

TEST_P(DequantFormsCheck, ConvertFixed16MatchesModel) {
  const uint32_t seed = Seed("convert fixed16");
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int32_t kMultipliers[] = {0, 1, -1, 16384, 8192, INT32_MAX, INT32_MIN, 0x12345678, -0x0FEDCBA9};
  for (int32_t trial = 0; trial < 400; ++trial) {
    const int32_t count = trial % 57;
    const int32_t multiplier =
        trial % 3 == 0 ? kMultipliers[random() % std::size(kMultipliers)] : static_cast<int32_t>(random());
    ExpectSameSpan(DequantFormsInUse().convertFixed16, ConvertFixed16SpanModel, MakeWords(random, count), 1 + trial % 8,
                   multiplier);
    if (HasFatalFailure()) return;
  }
}

TEST_P(DequantFormsCheck, ConvertReversible16MatchesModel) {
  const uint32_t seed = Seed("convert reversible16");
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int32_t kShifts[] = {0, 1, 15, 16, 17, 23, 30, 31, 32, -1, -5};  // the last three take the model
  for (int32_t trial = 0; trial < 11 * 57; ++trial) {
    const int32_t count = trial % 57;
    const int32_t t = kShifts[(trial / 57) % std::size(kShifts)];
    ExpectSameSpan(DequantFormsInUse().convertReversible16, ConvertReversible16SpanModel, MakeWords(random, count),
                   1 + trial % 8, t);
    if (HasFatalFailure()) return;
  }
}

TXW2_CHECK_FORMS_UNDER_EVERY_MASK(DequantFormsCheck);

// One 64-sample block row, as the code-block conversion sees it: the SSE2
// table against the widest.
TEST(DequantForms, SpeedUpReport) {
  TXW2_SKIP_UNLESS_BENCH_ASKED();
  const DequantForms sse2 = InitDequantForms(kSimdSse2);
  const DequantForms wide = InitDequantForms(ProcessorSimdFeatures());
  std::mt19937 random(1);
  const std::vector<uint32_t> words = MakeWords(random, 64);
  std::vector<int16_t> out(64);
  test::ReportSpeedUp(
      "ConvertFixed16Span", [&] { sse2.convertFixed16(words.data(), out.data(), 64, 0x12345); },
      [&] { wide.convertFixed16(words.data(), out.data(), 64, 0x12345); }, 20000);
  test::ReportSpeedUp(
      "ConvertReversible16Span", [&] { sse2.convertReversible16(words.data(), out.data(), 64, 19); },
      [&] { wide.convertReversible16(words.data(), out.data(), 64, 19); }, 20000);
}

}  // namespace
}  // namespace txw2
