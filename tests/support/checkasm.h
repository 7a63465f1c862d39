// What the checkasm-style tests share: the instruction-set forms of a routine
// as test parameters (each form checked against the per-sample model on the
// same seeded inputs), the skip for a form the processor cannot run, the
// printed seed, and the speed report asked for with TXW2_CHECKASM_BENCH=1
// (printed only, never asserted).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codec/blockdec/simd_cpu.h"

namespace txw2::test {

// One form of a routine: its name, whether it needs AVX2, and its function.
template <typename Fn>
struct SimdForm {
  const char* name;
  bool needsAvx2;
  Fn* run;
};

template <typename Fn>
void PrintTo(const SimdForm<Fn>& form, std::ostream* os) {
  *os << form.name;
}

template <typename Fn>
std::string FormName(const testing::TestParamInfo<SimdForm<Fn>>& info) {
  return info.param.name;
}

inline uint32_t PrintedSeed(const char* what) {
  const uint32_t seed = std::random_device{}();
  std::printf("%s seed %u\n", what, seed);
  return seed;
}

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

// Times the SSE2 and the AVX2 form of one routine on the same work and prints both.
template <typename Sse2Call, typename Avx2Call>
void ReportSpeedUp(const char* routine, Sse2Call&& sse2, Avx2Call&& avx2, int32_t calls) {
  const double sse2Time = NanosecondsPerCall(sse2, calls);
  const double avx2Time = NanosecondsPerCall(avx2, calls);
  std::printf("checkasm %-28s sse2 %9.1f ns  avx2 %9.1f ns  speed-up %.2fx\n", routine, sse2Time, avx2Time,
              sse2Time / avx2Time);
}

}  // namespace txw2::test

// Skips the calling test when the processor cannot run the form.
#define TXW2_SKIP_UNLESS_RUNNABLE(form)               \
  if ((form).needsAvx2 && !::txw2::CpuHasAvx2()) \
  GTEST_SKIP() << (form).name << " form: the processor lacks AVX2"

// Skips a speed report unless it was asked for and both forms can run.
#define TXW2_SKIP_UNLESS_BENCH_ASKED()                                                 \
  if (!::txw2::test::CheckasmBenchRequested())                                         \
    GTEST_SKIP() << "speed report: set TXW2_CHECKASM_BENCH=1";                         \
  if (!::txw2::CpuHasAvx2()) GTEST_SKIP() << "speed report: the processor lacks AVX2"
