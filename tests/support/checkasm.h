// SPDX-License-Identifier: BSD-2-Clause
// What the checkasm-style tests share: the fixture that runs a stage's checker
// once per mask of kSimdTestMasks (each entry of the stage's table in use
// checked against its per-sample model on the same seeded inputs), the skip
// for a mask the processor cannot honour, the printed seed, and the speed
// report asked for with TXW2_CHECKASM_BENCH=1 (printed only, never asserted).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/common/simd_cpu.h"
#include "codec/common/simd_features.h"
#include "tests/support/simd_mask.h"
#include "tests/support/test_seed.h"

namespace txw2::test {

// A stage's checker: a suite of cases over every entry of the stage's table,
// run once per mask of kSimdTestMasks with that mask in force, so that each
// case compares the entry of the table in use against its model. Masks the
// processor cannot honour skip.
class FormsUnderMask : public testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    if ((ProcessorSimdFeatures() & GetParam()) != GetParam()) {
      GTEST_SKIP() << SimdFeaturesName(GetParam()) << " forms: the processor lacks their instructions";
    }
    mask_.emplace(GetParam());
  }
  void TearDown() override { mask_.reset(); }
  // The printed seed of a case, named after the entry and the mask.
  uint32_t Seed(const char* entry) const {
    return PrintedSeed((std::string(entry) + " " + SimdFeaturesName(GetParam())).c_str());
  }

 private:
  std::optional<ScopedSimdMask> mask_;
};

inline std::string MaskName(const testing::TestParamInfo<uint32_t>& info) { return SimdFeaturesName(info.param); }

inline bool CheckasmBenchRequested() {
  const char* value = std::getenv("TXW2_CHECKASM_BENCH");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// Nanoseconds per call of `call`: the median of 9 rounds of `calls` calls.
template <typename Call>
double NanosecondsPerCall(Call&& call, int32_t calls) {
  std::vector<double> rounds;
  for (int32_t round = 0; round < 9; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < calls; ++i) call();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    rounds.push_back(spent.count() / calls);
  }
  std::nth_element(rounds.begin(), rounds.begin() + 4, rounds.end());
  return rounds[4];
}

// Times the SSE2 form and a wider form (AVX2 unless named) of one routine on
// the same work and prints both.
template <typename Sse2Call, typename WideCall>
void ReportSpeedUp(const char* routine, Sse2Call&& sse2, WideCall&& wide, int32_t calls,
                   const char* wideName = "avx2") {
  const double sse2Time = NanosecondsPerCall(sse2, calls);
  const double wideTime = NanosecondsPerCall(wide, calls);
  std::printf("checkasm %-28s sse2 %9.1f ns  %-5s %9.1f ns  speed-up %.2fx\n", routine, sse2Time, wideName, wideTime,
              sse2Time / wideTime);
}

}  // namespace txw2::test

// Instantiates a stage's checker once per mask of kSimdTestMasks.
#define TXW2_CHECK_FORMS_UNDER_EVERY_MASK(Checker) \
  INSTANTIATE_TEST_SUITE_P(Masks, Checker, testing::ValuesIn(::txw2::test::kSimdTestMasks), ::txw2::test::MaskName)

// Skips a speed report unless it was asked for and both forms can run.
#define TXW2_SKIP_UNLESS_BENCH_ASKED()                                                                    \
  if (!::txw2::test::CheckasmBenchRequested()) GTEST_SKIP() << "speed report: set TXW2_CHECKASM_BENCH=1"; \
  if (!::txw2::CpuHasAvx2()) GTEST_SKIP() << "speed report: the processor lacks AVX2"
