// What a resolution level takes from its wavelet kernel (ISO/IEC 15444-1
// Annex F): the lifting coefficients, which steps are integer steps, and the
// normalisation factors NL and NH.
#pragma once

#include <cstdint>

namespace txw2 {

struct SynthesisKernel {
  int32_t stepCount = 0;
  float coefficients[4] = {};
  int32_t integerShifts[4] = {};  // > 0: integer step of the reversible 5/3 kernel
  float nl = 1.0f;
  float nh = 1.0f;
};

// kernelNumber 0: 9/7, 1: 5/3.
SynthesisKernel MakeSynthesisKernel(int32_t kernelNumber, bool reversible);

}  // namespace txw2
