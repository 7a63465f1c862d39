// SPDX-License-Identifier: BSD-2-Clause
// The synthesis of whole components through the line engine, fed with bands
// that a forward transform written here produced: the 5/3 path must give the
// original integers back, the 9/7 path (float and 16-bit fixed point, scalar
// and vector) must agree with the double-precision reconstruction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "codec/blockdec/engine/component_engine.h"
#include "codec/common/wavelet_kernel.h"
#include "tests/support/test_seed.h"

namespace txw2 {
namespace {

int32_t CeilDiv2(int32_t v) { return (v + 1) >> 1; }  // arithmetic: ceil(v / 2)
int32_t FloorDiv2(int32_t v) { return v >> 1; }
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct Rect2 {
  int32_t x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
  int32_t Width() const { return x1 - x0; }
  int32_t Height() const { return y1 - y0; }
};

// A 2-D array over a rectangle of absolute coordinates.
struct Plane {
  Rect2 rect{};
  std::vector<double> v;
  double& At(int32_t x, int32_t y) { return v[static_cast<size_t>((y - rect.y0) * rect.Width() + (x - rect.x0))]; }
};

// Forward 1-D transform of samples at positions i0 .. i0 + n - 1 (ISO/IEC
// 15444-1 F.4.8, whole-sample symmetric extension), in place.
void Forward1D(std::vector<double>& s, int32_t i0, bool reversible, const WaveletKernel& k) {
  const int32_t n = static_cast<int32_t>(s.size());
  if (n == 1) {
    if (reversible && (i0 & 1) != 0) s[0] *= 2;
    return;
  }
  auto at = [&](int32_t p) {  // p is an absolute position
    int32_t i = p - i0;
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
    return s[static_cast<size_t>(i)];
  };
  for (int32_t step = 0; step < k.stepCount; ++step) {
    const int32_t parity = (step + 1) % 2;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t p = i0 + i;
      if ((p & 1) != parity) continue;
      const double sum = at(p - 1) + at(p + 1);
      if (!reversible) {
        s[static_cast<size_t>(i)] += k.coefficients[step] * sum;
      } else if (step == 0) {
        s[static_cast<size_t>(i)] -= static_cast<double>(FloorDiv(static_cast<int64_t>(sum), 2));
      } else {
        s[static_cast<size_t>(i)] += static_cast<double>(FloorDiv(static_cast<int64_t>(sum) + 2, 4));
      }
    }
  }
  if (!reversible) {
    for (int32_t i = 0; i < n; ++i) s[static_cast<size_t>(i)] *= ((i0 + i) & 1) ? k.nh : k.nl;
  }
}

// Bands of every level: coefficients over each resolution's rectangle.
struct Decomposition {
  std::vector<Plane> levels;  // levels[r]: resolution r after its forward step (r >= 1); [0]: LL
};

Decomposition Forward(Plane picture, int32_t levelCount, bool reversible, const WaveletKernel& k) {
  Decomposition d;
  d.levels.resize(static_cast<size_t>(levelCount + 1));
  Plane current = std::move(picture);
  for (int32_t r = levelCount; r >= 1; --r) {
    const Rect2 rc = current.rect;
    std::vector<double> line;
    for (int32_t x = rc.x0; x < rc.x1; ++x) {  // vertical first, then horizontal (F.4.2)
      line.clear();
      for (int32_t y = rc.y0; y < rc.y1; ++y) line.push_back(current.At(x, y));
      Forward1D(line, rc.y0, reversible, k);
      for (int32_t y = rc.y0; y < rc.y1; ++y) current.At(x, y) = line[static_cast<size_t>(y - rc.y0)];
    }
    for (int32_t y = rc.y0; y < rc.y1; ++y) {
      line.clear();
      for (int32_t x = rc.x0; x < rc.x1; ++x) line.push_back(current.At(x, y));
      Forward1D(line, rc.x0, reversible, k);
      for (int32_t x = rc.x0; x < rc.x1; ++x) current.At(x, y) = line[static_cast<size_t>(x - rc.x0)];
    }
    Plane lower;
    lower.rect = {CeilDiv2(rc.x0), CeilDiv2(rc.y0), CeilDiv2(rc.x1), CeilDiv2(rc.y1)};
    lower.v.resize(static_cast<size_t>(lower.rect.Width() * lower.rect.Height()));
    for (int32_t y = lower.rect.y0; y < lower.rect.y1; ++y)
      for (int32_t x = lower.rect.x0; x < lower.rect.x1; ++x) lower.At(x, y) = current.At(2 * x, 2 * y);
    d.levels[static_cast<size_t>(r)] = std::move(current);
    current = std::move(lower);
  }
  d.levels[0] = std::move(current);
  return d;
}

// Feeds the rows of one band (positions of parity (xo, yo) of a level's plane)
// in the level's line format, scaled by the band scale the engine chose.
struct FakeBand final : BandSource {
  Plane* plane = nullptr;
  int32_t xo = 0, yo = 0;
  const float* scale = nullptr;
  bool sixteenBit = true, reversible = true;
  int32_t nextRow = 0;

  int32_t PullBand(LineRecord* line) override {
    FakeBand* band = this;
    const Rect2& rc = band->plane->rect;
    const int32_t step = band->xo < 0 ? 1 : 2;  // xo < 0: the whole plane (LL of resolution 0)
    const int32_t yFirst = step == 1 ? rc.y0 : 2 * CeilDiv2(rc.y0 - band->yo) + band->yo;
    const int32_t xFirst = step == 1 ? rc.x0 : 2 * CeilDiv2(rc.x0 - band->xo) + band->xo;
    const int32_t y = yFirst + step * band->nextRow++;
    for (int32_t i = 0; i < line->width; ++i) {
      const double value = band->plane->At(xFirst + step * i, y) * *band->scale;
      if (band->reversible) {
        if (band->sixteenBit) {
          line->Samples16()[i] = static_cast<int16_t>(value);
        } else {
          line->Samples32()[i] = static_cast<int32_t>(value);
        }
      } else if (band->sixteenBit) {
        const double q = std::floor(value * 8192.0 + 0.5);
        line->Samples16()[i] = static_cast<int16_t>(q > 32767 ? 32767 : (q < -32768 ? -32768 : q));
      } else {
        line->SamplesFloat()[i] = static_cast<float>(value);
      }
    }
    return 1;
  }
};

struct Case {
  Rect2 picture;
  int32_t levels;
  Wavelet wavelet;
  bool reversible;
  bool sixteenBit;
  int32_t simdLevel;
};

// Builds the engine chain over the decomposition, pulls the whole component
// and returns it.
std::vector<double> Synthesise(const Case& s, Decomposition& d) {
  LinePool pool;
  ComponentEngine top;
  std::vector<std::unique_ptr<FakeBand>> bands;
  auto addBand = [&](ComponentEngine* engine, int32_t slot, Plane* plane, int32_t xo, int32_t yo) {
    auto band = std::make_unique<FakeBand>();
    band->plane = plane;
    band->xo = xo;
    band->yo = yo;
    band->scale = &engine->scales[slot];
    band->sixteenBit = s.sixteenBit;
    band->reversible = s.reversible;
    engine->sources[slot] = band.get();
    bands.push_back(std::move(band));
  };
  static const float kOne = 1.0f;
  if (s.levels == 0) {
    SetUpDirectLevel(&top, s.picture.Height(), s.picture.Width(), FormatOf(s.sixteenBit, s.reversible),
                     ArithmeticOfSimdLevel(s.simdLevel));
    addBand(&top, 0, &d.levels[0], -1, 0);
    bands.back()->scale = &kOne;
  } else {
    ComponentEngine* engine = &top;
    float scale = 1.0f;
    for (int32_t r = s.levels; r >= 1; --r) {
      Plane& plane = d.levels[static_cast<size_t>(r)];
      const Rect2& rc = plane.rect;
      const Rect2& low = d.levels[static_cast<size_t>(r - 1)].rect;
      LevelLayout levelLayout;
      levelLayout.wavelet = s.wavelet;
      levelLayout.reversible = s.reversible;
      levelLayout.decompositionLevel = s.levels - r + 1;
      levelLayout.geometry = {rc.y0,
                              rc.Height(),
                              rc.x0,
                              rc.Width(),
                              low.y0,
                              low.Height(),
                              low.x0,
                              low.Width(),
                              FloorDiv2(rc.y0),
                              FloorDiv2(rc.y1) - FloorDiv2(rc.y0),
                              FloorDiv2(rc.x0),
                              FloorDiv2(rc.x1) - FloorDiv2(rc.x0)};
      SetUpLevel(engine, levelLayout, &pool, s.sixteenBit, scale, ArithmeticOfSimdLevel(s.simdLevel));
      addBand(engine, 1, &plane, 1, 0);
      addBand(engine, 2, &plane, 0, 1);
      addBand(engine, 3, &plane, 1, 1);
      scale = engine->scales[0];
      if (r == 1) {
        addBand(engine, 0, &d.levels[0], -1, 0);
      } else {
        engine->lower = std::make_unique<ComponentEngine>();
        engine = engine->lower.get();
      }
    }
  }
  LineRecord line;
  ReserveLine(pool, line, s.picture.Width(), s.sixteenBit);
  FinalisePool(pool);
  BindLine(pool, line);
  std::vector<double> out;
  for (int32_t y = 0; y < s.picture.Height(); ++y) {
    PullLine(&top, &line);
    for (int32_t x = 0; x < s.picture.Width(); ++x) {
      if (s.sixteenBit) {
        out.push_back(s.reversible ? line.Samples16()[x] : line.Samples16()[x] / 8192.0);
      } else {
        out.push_back(s.reversible ? line.Samples32()[x] : line.SamplesFloat()[x]);
      }
    }
  }
  return out;
}

Plane RandomPicture(const Rect2& rect, std::mt19937& rng, bool integer) {
  Plane p;
  p.rect = rect;
  std::uniform_int_distribution<int32_t> value(-128, 127);
  std::uniform_real_distribution<double> real(-0.5, 0.5);
  for (int32_t i = 0; i < rect.Width() * rect.Height(); ++i) p.v.push_back(integer ? value(rng) : real(rng));
  return p;
}

std::string Describe(const Case& s) {
  char text[160];
  std::snprintf(text, sizeof text, "origin (%d,%d) size %dx%d levels %d %s %s simd %d", s.picture.x0, s.picture.y0,
                s.picture.Width(), s.picture.Height(), s.levels, s.wavelet == Wavelet::k97 ? "9/7" : "5/3",
                s.sixteenBit ? "16-bit" : "32-bit", s.simdLevel);
  return text;
}

struct Shape {
  int32_t x0, y0, width, height, levels;
};
// Sizes from 1 x 1 up, odd and even origins, single rows and columns at
// several levels, 0 to 6 levels.
const Shape kShapes[] = {
    {0, 0, 1, 1, 0},   {1, 1, 1, 1, 1},   {0, 0, 1, 1, 3},  {3, 0, 1, 9, 2},   {0, 5, 9, 1, 2},
    {1, 1, 2, 2, 1},   {1, 3, 2, 2, 2},   {0, 0, 8, 8, 3},  {1, 0, 7, 5, 2},   {5, 7, 13, 11, 3},
    {2, 1, 33, 17, 4}, {7, 9, 64, 40, 6}, {0, 0, 17, 3, 6}, {11, 3, 3, 29, 5}, {0, 1, 16, 2, 1},
};

TEST(InverseTransform, FiveThreeReproducesIntegers) {
  const uint32_t seed = test::PrintedSeed("5/3 picture");
  std::mt19937 rng(seed);
  const WaveletKernel kernel = MakeKernel(Wavelet::k53, true);
  for (const Shape& shape : kShapes) {
    for (bool sixteenBit : {true, false}) {
      for (int32_t simd : {0, 2}) {
        const Case s{{shape.x0, shape.y0, shape.x0 + shape.width, shape.y0 + shape.height},
                     shape.levels,
                     Wavelet::k53,
                     true,
                     sixteenBit,
                     simd};
        Plane picture = RandomPicture(s.picture, rng, true);
        const std::vector<double> original = picture.v;
        Decomposition d = Forward(std::move(picture), s.levels, true, kernel);
        ASSERT_EQ(Synthesise(s, d), original) << Describe(s) << " seed " << seed;
      }
    }
  }
}

TEST(InverseTransform, ZeroBandsGiveZeros) {
  const WaveletKernel kernel = MakeKernel(Wavelet::k97, false);
  for (bool sixteenBit : {true, false}) {
    const Case s{{1, 1, 20, 14}, 3, Wavelet::k97, false, sixteenBit, 2};
    Plane picture;
    picture.rect = s.picture;
    picture.v.assign(static_cast<size_t>(19 * 13), 0.0);
    Decomposition d = Forward(std::move(picture), s.levels, false, kernel);
    for (double v : Synthesise(s, d)) ASSERT_EQ(v, 0.0) << Describe(s);
  }
}

// Largest difference from the double-precision reconstruction (the picture the
// forward transform started from, which the exact inverse gives back).
TEST(InverseTransform, NineSevenAgreesWithDoublePrecision) {
  const uint32_t seed = test::PrintedSeed("9/7 picture");
  std::mt19937 rng(seed);
  const WaveletKernel kernel = MakeKernel(Wavelet::k97, false);
  for (const Shape& shape : kShapes) {
    for (bool sixteenBit : {true, false}) {
      for (int32_t simd : {0, 2}) {
        const Case s{{shape.x0, shape.y0, shape.x0 + shape.width, shape.y0 + shape.height},
                     shape.levels,
                     Wavelet::k97,
                     false,
                     sixteenBit,
                     simd};
        Plane picture = RandomPicture(s.picture, rng, false);
        const std::vector<double> original = picture.v;
        Decomposition d = Forward(std::move(picture), s.levels, false, kernel);
        const std::vector<double> out = Synthesise(s, d);
        ASSERT_EQ(out.size(), original.size());
        // Float: single-precision rounding. 16-bit: the band samples and every
        // lifting step round to 13 fractional bits, at half value behind an
        // output shift; measured up to about 7 units of 1/8192 per level, scalar
        // and saturating forms alike (under one unit of an 8-bit output).
        const double tolerance = sixteenBit ? (8.0 + 8.0 * s.levels) / 8192.0 : 1e-5;
        double worst = 0.0;
        for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(out[i] - original[i]));
        EXPECT_LE(worst, tolerance) << Describe(s) << " seed " << seed;
      }
    }
  }
}

}  // namespace
}  // namespace txw2
