// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/dequant/band_scales.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace txw2 {
namespace {

constexpr int32_t kMaxGainLevels = 4;
// An impulse spread by at most four steps of spacing up to 8 per level stays
// well inside this signal.
constexpr int32_t kSignal = 256;
constexpr int32_t kCentre = kSignal / 2;

struct Gains {
  std::array<double, 4> g{};
  double lowN = 1.0;
  double highN = 0.0;
};

using Signal = std::array<double, kSignal>;

double AbsSum(const Signal& s) {
  double sum = 0.0;
  for (double v : s) sum += std::fabs(v);
  return sum;
}

// target(i - sp) and target(i + sp) += c source(i) for every i.
void Spread(Signal& target, const Signal& source, double c, int32_t sp) {
  for (int32_t i = sp; i + sp < kSignal; ++i) {
    target[i - sp] += c * source[i];
    target[i + sp] += c * source[i];
  }
}

// Step gains and output norms of the lifting steps over `levels` levels of an
// impulse in the low band.
Gains ComputeGains(const ScaleKernel& kernel, int32_t levels) {
  Gains gains;
  if (levels == 0) return gains;
  Signal lo{};
  Signal hi{};
  lo[kCentre] = 1.0;
  gains.highN = 1.0;
  int32_t sp = 1;
  for (int32_t level = 0; level < levels; ++level) {
    hi = lo;
    gains.highN = gains.lowN;
    for (int32_t k = 0; k < kernel.stepCount; k += 2) {
      Spread(hi, lo, kernel.coefficients[k], sp);
      gains.g[k] = AbsSum(hi);
      gains.highN = gains.g[k];
      if (k + 1 < kernel.stepCount) {
        Spread(lo, hi, kernel.coefficients[k + 1], sp);
        gains.g[k + 1] = AbsSum(lo);
        gains.lowN = gains.g[k + 1];
      }
    }
    for (double& v : hi) v *= kernel.nh;
    for (double& v : lo) v *= kernel.nl;
    gains.highN *= kernel.nh;
    gains.lowN *= kernel.nl;
    sp *= 2;
  }
  return gains;
}

// Largest intermediate the steps of one direction can reach from input norm a.
double DirectionPeak(const ScaleKernel& kernel, const Gains& gains, double a) {
  double e = 0.0;
  double u = a;
  for (int32_t k = 0; k < kernel.stepCount; ++k) {
    const double b = gains.g[k] * a;
    if (!SmallStep(kernel.coefficients[k])) u = 2.0 * u;
    e = std::max({e, b, u});
    u = b;
  }
  return e;
}

}  // namespace

bool SmallStep(float coefficient) {
  return coefficient >= -0.5f && coefficient < 0.5f && coefficient > -0.2501f && coefficient < 0.2501f;
}

LevelScales BandScales(const ScaleKernel& kernel, bool reversible, int32_t level, float parent, int32_t rowCount,
                       int32_t columnCount) {
  LevelScales out;
  const bool vertical = rowCount > 1;
  const bool horizontal = columnCount > 1;
  if (reversible) {
    for (float& s : out.scales) s = parent;
    return out;
  }
  const float nl = kernel.nl;
  const float nh = kernel.nh;
  const float s = parent;
  if (vertical && horizontal) {
    out.scales[0] = s / (nl * nl);
    out.scales[1] = s / (nl * nh);
    out.scales[2] = s / (nh * nl);
    out.scales[3] = s / (nh * nh);
  } else if (horizontal) {
    out.scales[0] = s / nl;
    out.scales[1] = s / nh;
    out.scales[2] = s / nl;
    out.scales[3] = s / nh;
  } else if (vertical) {
    out.scales[0] = s / nl;
    out.scales[1] = s / nl;
    out.scales[2] = s / nh;
    out.scales[3] = s / nh;
  } else {
    for (float& v : out.scales) v = s;
  }

  const int32_t d = std::clamp(level, 1, kMaxGainLevels);
  const Gains now = ComputeGains(kernel, d);
  const Gains before = ComputeGains(kernel, d - 1);
  double e = 0.0;
  if (vertical) e = std::max(e, DirectionPeak(kernel, now, before.lowN * s));
  if (horizontal) {
    const double a = std::max(now.lowN / nl, now.highN / nh) * s;
    e = std::max(e, DirectionPeak(kernel, now, a));
  }
  out.estimate = e;
  // Bounded: an estimate from garbage parameters cannot loop for long.
  while (e > 6.0 && out.outputShift < 30) {
    for (float& v : out.scales) v *= 0.5f;
    e *= 0.5;
    ++out.outputShift;
  }
  return out;
}

}  // namespace txw2
