// SPDX-License-Identifier: BSD-2-Clause
// Inverse wavelet transform of one 1920 x 1080 component, five levels, fed
// with pseudo-random band lines (no tier-1 or tier-2 work).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/blockdec/engine/component_engine.h"

namespace txw2 {
namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
// Going down the levels the heights are 1080, 540, 270, 135 and 68, so the odd 135 exercises the
// uneven split; the widths, 1920 to 120, stay even.
constexpr int32_t kLevels = 5;

// Band lines copied from a block of random samples; small values keep the
// 16-bit fixed-point path in its nominal range.
struct NoiseBand final : BandSource {
  const std::vector<uint8_t>* noise = nullptr;
  int32_t sampleBytes = 2;
  NoiseBand(const std::vector<uint8_t>* samples, int32_t bytes) : noise(samples), sampleBytes(bytes) {}
  int32_t PullBand(LineRecord* line) override {
    // Every line of every band gets the same leading samples, so the width must not exceed the
    // kWidth samples that noise holds.
    std::memcpy(line->storage, noise->data(), static_cast<size_t>(line->width) * static_cast<size_t>(sampleBytes));
    return 1;
  }
};

// Divides by 2^shift rounding up, relying on an arithmetic right shift of the negated value: 135
// with shift 1 gives -(-68) = 68.
int32_t Ceil(int32_t v, int32_t shift) { return -((-v) >> shift); }

// Builds from the full-size level down to the coarsest, each engine owning the next through lower.
void BuildChain(ComponentEngine* top, LinePool* pool, NoiseBand* band, Wavelet wavelet, bool reversible,
                bool sixteenBit, int32_t simd) {
  ComponentEngine* engine = top;
  float scale = 1.0f;
  for (int32_t r = kLevels; r >= 1; --r) {
    const int32_t shift = kLevels - r;
    const int32_t w = Ceil(kWidth, shift), h = Ceil(kHeight, shift);
    LevelLayout levelLayout;
    levelLayout.wavelet = wavelet;
    levelLayout.reversible = reversible;
    levelLayout.decompositionLevel = kLevels - r + 1;
    // The low half takes the extra sample: 135 rows split into 68 low and 67 high, and 68 is also
    // what Ceil gives as the next level's height.
    levelLayout.geometry = {0, h, 0, w, 0, (h + 1) / 2, 0, (w + 1) / 2, 0, h / 2, 0, w / 2};
    SetUpLevel(engine, levelLayout, pool, sixteenBit, scale, ArithmeticOfSimdLevel(simd));
    // Read only after SetUpLevel, since the next coarser level is set up with this level's first
    // scale.
    scale = engine->scales[0];
    // One source can serve all bands because it keeps no read position.
    for (BandSource*& source : engine->sources) source = band;
    if (r > 1) {
      engine->lower = std::make_unique<ComponentEngine>();
      engine = engine->lower.get();
    }
  }
}

void InverseTransform(benchmark::State& state, Wavelet wavelet, bool reversible, bool sixteenBit) {
  const int32_t simd = static_cast<int32_t>(state.range(0));
  std::mt19937 rng(1);
  std::uniform_int_distribution<int32_t> value(-200, 200);
  std::vector<uint8_t> noise(static_cast<size_t>(kWidth) * 4);
  for (int32_t i = 0; i < kWidth; ++i) {
    // The sample format has to match what BuildChain sets up; sixteenBit is tested first, so
    // reversible picks between integer and float only for 4-byte samples.
    if (sixteenBit) {
      const int16_t v = static_cast<int16_t>(value(rng));
      std::memcpy(&noise[static_cast<size_t>(i) * 2], &v, 2);
    } else if (reversible) {
      const int32_t v = value(rng);
      std::memcpy(&noise[static_cast<size_t>(i) * 4], &v, 4);
    } else {
      const float v = static_cast<float>(value(rng)) / 8192.0f;
      std::memcpy(&noise[static_cast<size_t>(i) * 4], &v, 4);
    }
  }
  NoiseBand band{&noise, sixteenBit ? 2 : 4};
  for (auto _ : state) {
    // Pool and chain are rebuilt inside the timed loop, so their set-up cost counts in each
    // iteration.
    LinePool pool;
    ComponentEngine top;
    BuildChain(&top, &pool, &band, wavelet, reversible, sixteenBit, simd);
    LineRecord line;
    // The output line is reserved before the pool is finalised and bound after it; BuildChain,
    // which also takes the pool, comes earlier still.
    ReserveLine(pool, line, kWidth, sixteenBit);
    FinalisePool(pool);
    BindLine(pool, line);
    for (int32_t y = 0; y < kHeight; ++y) PullLine(&top, &line);
    benchmark::DoNotOptimize(line.storage);
  }
  // Counts samples, so the reported rate is samples per second.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void NineSeven16(benchmark::State& s) { InverseTransform(s, Wavelet::k97, false, true); }
void NineSevenFloat(benchmark::State& s) { InverseTransform(s, Wavelet::k97, false, false); }
void FiveThree16(benchmark::State& s) { InverseTransform(s, Wavelet::k53, true, true); }
void FiveThree32(benchmark::State& s) { InverseTransform(s, Wavelet::k53, true, false); }

// The argument reaches BuildChain as the SIMD level.
BENCHMARK(NineSeven16)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(NineSevenFloat)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(FiveThree16)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(FiveThree32)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace txw2
