// SPDX-License-Identifier: BSD-2-Clause
// The two wavelet kernels of ISO/IEC 15444-1 Annex F as lifting records: the
// reversible 5/3 and the irreversible 9/7.
#pragma once

#include <cstdint>

namespace txw2 {

inline constexpr int32_t kMaxLiftingSteps = 4;

// The wavelet a tile-component is coded with; the values are those of the
// transformation field of COD and COC (ISO/IEC 15444-1 Table A.20).
enum class Wavelet : uint8_t {
  k97 = 0,  // irreversible 9/7
  k53 = 1,  // reversible 5/3
};

// The wavelet of a transformation field value: 1 is the 5/3, any other value
// the 9/7.
constexpr Wavelet WaveletOfField(int32_t field) { return field == 1 ? Wavelet::k53 : Wavelet::k97; }

struct WaveletKernel {
  Wavelet wavelet = Wavelet::k53;
  bool reversible = true;
  int32_t stepCount = 2;  // 2 for 5/3, 4 for 9/7
  // Step k updates the samples of parity (k + 1) mod 2: x := x - c_k (a + b)
  // in synthesis, applied from the last step to the first.
  float coefficients[kMaxLiftingSteps] = {};
  // Integer steps (5/3 of a reversible tile-component): 1 and 2; else 0.
  int32_t integerShifts[kMaxLiftingSteps] = {};
  float nl = 1.0f;    // low-pass normalisation factor
  float nh = 1.0f;    // high-pass normalisation factor
  int32_t eLow = 1;   // synthesis reach around low-pass positions: n - 1
  int32_t eHigh = 2;  // synthesis reach around high-pass positions: n
};

// Synthesis tap arrays: low[j] is the tap at position j - (lowCount - 1) / 2
// around the unit low-pass sample at 0; high[j] the tap at position
// 1 + j - (highCount - 1) / 2 around the unit high-pass sample at 1.
struct SynthesisTaps {
  float low[2 * kMaxLiftingSteps - 1] = {};
  float high[2 * kMaxLiftingSteps + 1] = {};
  int32_t lowCount = 0;   // 2n - 1
  int32_t highCount = 0;  // 2n + 1
};

// The lifting record of the wavelet; `reversible` selects the integer steps of
// the 5/3 and unit normalisation.
WaveletKernel MakeKernel(Wavelet wavelet, bool reversible);

// g0 and g1 of the kernel: its inverse lifting applied to a unit sample.
SynthesisTaps SynthesisFilters(const WaveletKernel& kernel);

}  // namespace txw2
