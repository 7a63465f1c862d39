#include "codec/blockdec/synthesis_kernel.h"

#include <bit>

namespace txw2 {

SynthesisKernel MakeSynthesisKernel(int32_t kernelNumber, bool reversible) {
  SynthesisKernel kernel;
  if (kernelNumber == 1) {
    kernel.stepCount = 2;
    kernel.coefficients[0] = -0.5f;
    kernel.coefficients[1] = 0.25f;
    if (reversible) {
      kernel.integerShifts[0] = 1;
      kernel.integerShifts[1] = 2;
    } else {
      // 5/3 synthesis filters: g0 taps sum to 2, g1 alternating sum is 1.
      kernel.nh = 0.5f;
      kernel.nl = 1.0f;
    }
    return kernel;
  }
  // The 9/7 lifting parameters alpha, beta, gamma, delta as single-precision bit patterns.
  kernel.stepCount = 4;
  kernel.coefficients[0] = std::bit_cast<float>(0xBFCB0673u);
  kernel.coefficients[1] = std::bit_cast<float>(0xBD5901AEu);
  kernel.coefficients[2] = std::bit_cast<float>(0x3F620676u);
  kernel.coefficients[3] = std::bit_cast<float>(0x3EE31355u);
  if (!reversible) {
    kernel.nl = 0.8128930f;
    kernel.nh = 0.6150872f;
  }
  return kernel;
}

}  // namespace txw2
