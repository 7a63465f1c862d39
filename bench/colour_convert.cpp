// SPDX-License-Identifier: BSD-2-Clause
// Converter speed on a 1920 x 1080 picture, scalar against vector forms. Lines
// come from a source that leaves the records as they are, so only the
// conversion is timed.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codec/frontend/api/frame_descriptor.h"
#include "codec/frontend/colour/colour_convert.h"
#include "codec/frontend/colour/single_component_convert.h"

namespace txw2 {
namespace {

// Times the picture converters at two SIMD levels by running whole frames through them. Each
// benchmark fills a set of line records with random samples, wraps an output buffer in a view and
// calls one converter per iteration. The source does nothing when a line is pulled, so the same
// prepared lines feed the whole picture.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

struct Lines {
  LinePool pool;
  LineRecord records[6];
  // Every line is reserved before the pool is finalised, and samples are touched only after
  // BindLine. The fixed seed gives scalar and vector runs identical input.
  explicit Lines(const int32_t widths[6], bool sixteenBit) {
    for (int32_t i = 0; i < 6; ++i) ReserveLine(pool, records[i], widths[i], sixteenBit);
    FinalisePool(pool);
    std::mt19937 random(1);
    for (auto& record : records) {
      BindLine(pool, record);
      for (int32_t x = 0; x < record.width; ++x) {
        if (sixteenBit) {
          // Values run from -4096 to 4095; the cast to a signed type comes first so that the
          // subtraction can go negative.
          record.Samples16()[x] = static_cast<int16_t>(static_cast<int32_t>(random() % 8192) - 4096);
        } else {
          // Values run from -0.5 to just below 0.5.
          record.SamplesFloat()[x] = static_cast<float>(random() % 65536) / 65536.0f - 0.5f;
        }
      }
    }
  }
};

// Leaves the records as they are.
struct Unchanged final : LineSource {
  void Pull(LineRecord*) override {}
};

void ThreeComponents(benchmark::State& state, int32_t shift) {
  // Chroma width rounds up: shift 1 gives 960 and shift 2 gives 480 for 1920.
  const int32_t chroma = (kWidth + (1 << shift) - 1) >> shift;
  const int32_t widths[6] = {kWidth, chroma, chroma, kWidth, kWidth, kWidth};
  Lines lines(widths, true);
  const auto stride = static_cast<int32_t>(RgbStride(kWidth));
  std::vector<uint8_t> picture(static_cast<size_t>(stride) * kHeight);
  const OutputView view{picture.data(), stride, 24, ArithmeticOfSimdLevel(static_cast<int32_t>(state.range(0)))};
  Unchanged unchanged;
  // The source holds no state, so one object can stand for all three components.
  LineSource* const sources[3] = {&unchanged, &unchanged, &unchanged};
  for (auto _ : state) {
    if (shift == 0) ConvertFullChroma(view, sources, lines.records, kHeight);
    if (shift == 1) ConvertHalfChroma(view, sources, lines.records, kHeight);
    if (shift == 2) ConvertQuarterChroma(view, sources, lines.records, kHeight);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void FullChroma(benchmark::State& state) { ThreeComponents(state, 0); }
void HalfChroma(benchmark::State& state) { ThreeComponents(state, 1); }
void QuarterChroma(benchmark::State& state) { ThreeComponents(state, 2); }

void SingleComponent(benchmark::State& state) {
  const int32_t bits = static_cast<int32_t>(state.range(1));
  const int32_t widths[6] = {kWidth, 0, 0, 0, 0, 0};
  // Eight-bit output is fed from 16-bit lines, the deeper outputs from float lines.
  Lines lines(widths, bits == 8);
  // A 24-bit row is longer than 8, 12 or 16 bits per pixel need, so one buffer size serves all
  // depths.
  const auto stride = static_cast<int32_t>(RgbStride(kWidth));
  std::vector<uint8_t> picture(static_cast<size_t>(stride) * kHeight);
  const OutputView view{picture.data(), stride, bits, ArithmeticOfSimdLevel(static_cast<int32_t>(state.range(0)))};
  Unchanged unchanged;
  for (auto _ : state) {
    ConvertSingleComponent(view, unchanged, &lines.records[0], kHeight);
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(FullChroma)->Arg(0)->Arg(2);
BENCHMARK(HalfChroma)->Arg(0)->Arg(2);
BENCHMARK(QuarterChroma)->Arg(0)->Arg(2);
BENCHMARK(SingleComponent)->Args({0, 8})->Args({2, 8})->Args({0, 12})->Args({0, 16});

}  // namespace
}  // namespace txw2
