// SPDX-License-Identifier: BSD-2-Clause
// Error measures between decoded planes: peak error, mean squared error, PSNR.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/conform_picture.h"

namespace txw2::test {

struct PlaneError {
  int32_t peak = 0;  // largest absolute sample difference
  double mse = 0.0;  // mean squared difference
};

// Planes of different sizes compare as an infinite error.
PlaneError ComparePlanes(const Plane& a, const Plane& b);
// PSNR over all samples of all planes together, for samples of at most `maxValue`;
// identical pictures give 999.
double Psnr(const std::vector<Plane>& a, const std::vector<Plane>& b, int32_t maxValue);

}  // namespace txw2::test
