// SPDX-License-Identifier: BSD-2-Clause
#include "codec/params/quant_steps.h"

#include <cmath>
#include <vector>

#include "codec/common/wavelet_kernel.h"
#include "codec/params/param_store.h"

namespace txw2 {

StepExponents ConvertStep(float step) {
  // Doublings of the step until it reaches 1.0; a step of 0 or below never
  // does, and anything past 31 doublings ends as epsilon 31 anyway.
  constexpr int32_t kDoublingLimit = 256;
  StepExponents e;
  float scaled = step;
  while (scaled < 1.0f && e.epsilon < kDoublingLimit) {
    scaled *= 2.0f;
    ++e.epsilon;
  }
  const float mu = std::floor((scaled - 1.0f) * 2048.0f + 0.5f);
  if (!(mu < 2048.0f)) {  // also catches a step that is not a number
    e.mu = 0;
    e.epsilon -= 1;
  } else if (!(mu >= 0.0f)) {
    // A step of 0 or below (minus infinity included) never reached 1.0; the
    // epsilon limit below makes it (31, 0). No conversion of a value that
    // does not fit.
    e.mu = 0;
  } else {
    e.mu = static_cast<int32_t>(mu);
  }
  if (e.epsilon > 31) {
    e.epsilon = 31;
    e.mu = 0;
  } else if (e.epsilon < 0) {
    e.epsilon = 0;
    e.mu = 2047;
  }
  return e;
}

float StepValue(StepExponents exponents) {
  return std::ldexp(1.0f + static_cast<float>(exponents.mu) / 2048.0f, -exponents.epsilon);
}

namespace {

// One upsample-and-filter stage: w[2i + j] += v[i] g[j].
std::vector<float> UpsampleConvolve(const std::vector<float>& v, const float* g, int32_t gCount) {
  std::vector<float> w(2 * v.size() - 1 + gCount - 1, 0.0f);
  for (size_t i = 0; i < v.size(); ++i) {
    for (int32_t j = 0; j < gCount; ++j) w[2 * i + j] += v[i] * g[j];
  }
  return w;
}

}  // namespace

float SubbandEnergy(Wavelet wavelet, int32_t level, bool highPass) {
  if (level <= 0) return 1.0f;
  const SynthesisTaps taps = SynthesisFilters(MakeKernel(wavelet, false));
  const int32_t direct = level > 4 ? 4 : level;
  std::vector<float> v = highPass ? std::vector<float>(taps.high, taps.high + taps.highCount)
                                  : std::vector<float>(taps.low, taps.low + taps.lowCount);
  for (int32_t d = 1; d < direct; ++d) v = UpsampleConvolve(v, taps.low, taps.lowCount);
  float energy = 0.0f;
  for (float tap : v) energy += tap * tap;
  return level > 4 ? std::ldexp(energy, level - 4) : energy;
}

void DeriveSteps(ParamGroup* group, float delta, bool llOnly, int32_t levels, Wavelet wavelet) {
  if (levels <= 0) {
    setFloat(group, ParamKey::Sqcd_S, 0, 0, delta);
    return;
  }
  setFloat(group, ParamKey::Sqcd_S, 0, 0, delta / SubbandEnergy(wavelet, levels, false));
  if (llOnly) return;
  for (int32_t d = levels; d >= 1; --d) {
    const int32_t k = levels - d;
    const float low = SubbandEnergy(wavelet, d, false);
    const float high = SubbandEnergy(wavelet, d, true);
    const float product = low * high;
    const float norm = static_cast<float>(std::sqrt(static_cast<double>(product)));
    setFloat(group, ParamKey::Sqcd_S, 3 * k + 1, 0, delta / norm);
    setFloat(group, ParamKey::Sqcd_S, 3 * k + 2, 0, delta / norm);
    setFloat(group, ParamKey::Sqcd_S, 3 * k + 3, 0, delta / high);
  }
}

}  // namespace txw2
