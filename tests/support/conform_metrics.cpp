// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/conform_metrics.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace txw2::test {

// Measures how far two sets of planes lie apart, with ComparePlanes giving the figures for one
// pair and Psnr pooling them. Planes that cannot be compared yield an infinite error, which Psnr
// turns into 0, the result it also gives for unequal or empty sets.
PlaneError ComparePlanes(const Plane& a, const Plane& b) {
  PlaneError error;
  if (a.width != b.width || a.height != b.height || a.samples.empty()) {
    error.peak = std::numeric_limits<int32_t>::max();
    error.mse = std::numeric_limits<double>::infinity();
    return error;
  }
  double sum = 0.0;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    const int32_t d = a.samples[i] - b.samples[i];
    error.peak = std::max(error.peak, std::abs(d));
    // Squared in double, since a 16-bit difference of 65535 would overflow int32_t.
    sum += static_cast<double>(d) * d;
  }
  error.mse = sum / static_cast<double>(a.samples.size());
  return error;
}

double Psnr(const std::vector<Plane>& a, const std::vector<Plane>& b, int32_t maxValue) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  size_t count = 0;
  for (size_t c = 0; c < a.size(); ++c) {
    const PlaneError error = ComparePlanes(a[c], b[c]);
    if (std::isinf(error.mse)) return 0.0;
    // Weighting by sample count undoes the per-plane mean: 4096 samples at 4 and twice 1024 at 1
    // give 18432 / 6144 = 3.
    sum += error.mse * static_cast<double>(a[c].samples.size());
    count += a[c].samples.size();
  }
  const double mse = sum / static_cast<double>(count);
  if (mse == 0.0) return 999.0;
  return 10.0 * std::log10(static_cast<double>(maxValue) * maxValue / mse);
}

}  // namespace txw2::test
