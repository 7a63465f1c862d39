// SPDX-License-Identifier: BSD-2-Clause
#include "codec/common/wavelet_kernel.h"

#include <bit>

namespace txw2 {
namespace {

// ISO/IEC 15444-1 F.4.8.2: the 9/7 lifting parameters alpha, beta, gamma and
// delta, fixed by their single-precision bit patterns.
constexpr uint32_t kIrreversibleBits[4] = {0xBFCB0673u, 0xBD5901AEu, 0x3F620676u, 0x3EE31355u};

// Inverse lifting of a unit sample at `unitPosition` over positions
// -kReach .. kReach + 1; returns the signal, offset by kReach.
constexpr int32_t kReach = 2 * kMaxLiftingSteps;
struct Signal {
  float x[2 * kReach + 2] = {};
  float& at(int32_t position) { return x[position + kReach]; }
};

// Undoes the lifting steps in place, last to first. A step writes one parity and reads only the
// other, so the order of positions within a step does not matter, but the order of steps does.
Signal Synthesise(const WaveletKernel& kernel, int32_t unitPosition) {
  Signal s;
  s.at(unitPosition) = 1.0f;
  for (int32_t k = kernel.stepCount - 1; k >= 0; --k) {
    const int32_t parity = (k + 1) % 2;
    const float c = kernel.coefficients[k];
    // Stops one short of each end of the array, because every update reads both neighbours.
    for (int32_t p = -kReach + 1; p <= kReach; ++p) {
      // The mask yields 1 for negative odd positions too, where % would yield -1 and miss the
      // parity.
      if ((p & 1) != parity) continue;
      const float sum = s.at(p - 1) + s.at(p + 1);
      const float product = c * sum;
      s.at(p) = s.at(p) - product;
    }
  }
  return s;
}

}  // namespace

WaveletKernel MakeKernel(Wavelet wavelet, bool reversible) {
  WaveletKernel kernel;
  kernel.wavelet = wavelet;
  kernel.reversible = reversible;
  if (wavelet == Wavelet::k53) {
    kernel.stepCount = 2;
    kernel.coefficients[0] = -0.5f;
    kernel.coefficients[1] = 0.25f;
    if (reversible) {
      kernel.integerShifts[0] = 1;
      kernel.integerShifts[1] = 2;
    }
  } else {
    kernel.stepCount = 4;
    for (int32_t k = 0; k < 4; ++k) kernel.coefficients[k] = std::bit_cast<float>(kIrreversibleBits[k]);
  }
  kernel.eLow = kernel.stepCount - 1;
  kernel.eHigh = kernel.stepCount;
  if (reversible) {
    kernel.nl = kernel.nh = 1.0f;
    return kernel;
  }
  // Needs stepCount and the coefficients set above; the normalisation factors are not read.
  const SynthesisTaps taps = SynthesisFilters(kernel);
  float lowSum = 0.0f;
  for (int32_t j = 0; j < taps.lowCount; ++j) lowSum += taps.low[j];
  float highAlternating = 0.0f;
  const int32_t centre = (taps.highCount - 1) / 2;
  for (int32_t j = 0; j < taps.highCount; ++j) {
    highAlternating += ((j - centre) % 2 == 0) ? taps.high[j] : -taps.high[j];
  }
  // The factors cross over: the low-pass taps give nh and the high-pass taps give nl. For the 5/3
  // steps the low taps 0.5, 1, 0.5 sum to 2, so nh is 0.5; the high taps -0.125, -0.25, 0.75,
  // -0.25, -0.125 with alternating signs sum to 1, so nl is 1.
  kernel.nh = 1.0f / lowSum;
  kernel.nl = 1.0f / highAlternating;
  return kernel;
}

SynthesisTaps SynthesisFilters(const WaveletKernel& kernel) {
  SynthesisTaps taps;
  // Clamped to 1 .. kMaxLiftingSteps so that the 2n - 1 and 2n + 1 taps fit their arrays; the
  // caller's kernel stays unchanged.
  const int32_t n =
      kernel.stepCount < 1 ? 1 : (kernel.stepCount > kMaxLiftingSteps ? kMaxLiftingSteps : kernel.stepCount);
  WaveletKernel bounded = kernel;
  bounded.stepCount = n;
  taps.lowCount = 2 * n - 1;
  taps.highCount = 2 * n + 1;
  Signal low = Synthesise(bounded, 0);
  for (int32_t j = 0; j < taps.lowCount; ++j) taps.low[j] = low.at(j - (n - 1));
  Signal high = Synthesise(bounded, 1);
  // With n = 2 this reads positions -1 to 3, centred on the unit sample at 1.
  for (int32_t j = 0; j < taps.highCount; ++j) taps.high[j] = high.at(1 + j - n);
  return taps;
}

}  // namespace txw2
