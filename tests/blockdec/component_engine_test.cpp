// SPDX-License-Identifier: BSD-2-Clause
// The engine over geometry records: the level chain it builds, its line
// storage (every reserved byte bound exactly once) and a component without
// decomposition levels.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/blockdec/engine/component_engine.h"
#include "codec/blockdec/engine/subband_decoder.h"
#include "codec/codestream/tile_component.h"

namespace txw2 {
namespace {

// Hand-made tile-components without coded blocks run through the engine, so delivered samples must
// be zero and the checks bear on structure and storage. Component fills the geometry records, Top
// picks the resolution given to CreateEngine, and ChainDepth counts the linked engines. Both tests
// keep one order on a shared pool: reserve the output line, create the engine, finalise the pool,
// bind the line, and only then pull rows. The geometry rests on Ceil, a division by 2^shift
// rounded up through an arithmetic right shift: Ceil(5, 1) is -(-5 >> 1) = 3.
int32_t Ceil(int32_t v, int32_t shift) { return -((-v) >> shift); }

// A tile-component of the given rectangle with N levels whose bands have no
// code-blocks in their windows (they deliver what the pool holds: zeros).
struct Component {
  // The resolutions hold the address of this member, so the object must stay where it was
  // constructed while the records are in use.
  TileComponent tc;

  Component(int32_t x0, int32_t y0, int32_t width, int32_t height, int32_t levels, int32_t wavelet, bool reversible) {
    tc.levels = levels;
    tc.wavelet = WaveletOfField(wavelet);
    tc.reversible = reversible ? 1 : 0;
    tc.resolutions = std::make_unique<Resolution[]>(static_cast<size_t>(levels) + 1);
    for (int32_t r = 0; r <= levels; ++r) {
      Resolution& res = tc.resolutions[static_cast<size_t>(r)];
      const int32_t shift = levels - r;
      res.tileComponent = &tc;
      res.r = r;
      // Resolutions 0 and 1 share the deepest level: with 3 levels, r = 0, 1, 2, 3 gives 3, 3, 2,
      // 1.
      res.level = r == 0 ? levels : levels - r + 1;
      // Sizes are differences of rounded edges, not rounded sizes: y0 = 5 and height 13 at shift 1
      // give 9 - 3 = 6 rows, where rounding 13 / 2 up would give 7.
      res.window = {Ceil(y0, shift), Ceil(x0, shift), Ceil(y0 + height, shift) - Ceil(y0, shift),
                    Ceil(x0 + width, shift) - Ceil(x0, shift)};
      res.rect = res.window;
      res.firstBand = r == 0 ? 0 : 1;
      res.lastBand = r == 0 ? 0 : 3;
      for (int32_t b = res.firstBand; b <= res.lastBand; ++b) {
        Band& band = res.bands[b - res.firstBand];
        band.b = b;
        band.resolution = &res;
        band.xo = b & 1;
        band.yo = b >> 1;
        const int32_t n = r == 0 ? levels : levels - r + 1;
        // With no levels n is 0 and the shift by n - 1 would be undefined, so edges pass
        // unchanged. For x from 3 to 24 at n = 1, offset 0 gives 2..12 and offset 1 gives 1..12:
        // 10 + 11 = 21 columns.
        auto edge = [&](int32_t v, int32_t o) { return n == 0 ? v : Ceil(v - (o << (n - 1)), n); };
        const int32_t bx0 = edge(x0, band.xo), bx1 = edge(x0 + width, band.xo);
        const int32_t by0 = edge(y0, band.yo), by1 = edge(y0 + height, band.yo);
        band.window = {by0, bx0, by1 - by0, bx1 - bx0};
        band.blockHeight = 4;
        band.blockWidth = 4;
        band.windowBlocks = {0, 0, (band.window.height + 3) / 4, 0};
        band.magnitudePlanes = 9;
        band.codedPlanes = 9;
        band.step = 1.0f / 512.0f;
      }
    }
  }
};

// The component's highest resolution, the one its engine delivers.
Resolution* Top(Component& component) { return &component.tc.resolutions[static_cast<size_t>(component.tc.levels)]; }

int32_t ChainDepth(const ComponentEngine* engine) {
  int32_t depth = 1;
  for (; engine->lower != nullptr; engine = engine->lower.get()) ++depth;
  return depth;
}

// The 1 x 1 case at (5,5) has empty lower resolutions, as 5 and 6 both halve to 3.
TEST(ComponentEngine, BuildsTheLevelChainAndBindsWhatItReserved) {
  struct Case {
    int32_t x0, y0, width, height, levels, wavelet;
    bool reversible, sixteenBit;
    int32_t simd;
  } const cases[] = {
      {0, 0, 16, 16, 1, 1, true, true, 0},  {3, 5, 21, 13, 3, 1, true, false, 2}, {1, 0, 40, 9, 3, 0, false, true, 2},
      {0, 1, 7, 30, 4, 0, false, false, 0}, {5, 5, 1, 1, 2, 0, false, true, 2},   {0, 0, 12, 7, 0, 1, true, true, 0},
      {2, 3, 9, 4, 0, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " levels " << c.levels);
    Component component(c.x0, c.y0, c.width, c.height, c.levels, c.wavelet, c.reversible);
    Resolution* top = Top(component);
    LinePool pool;
    LineRecord line;
    ReserveLine(pool, line, c.width, c.sixteenBit);
    ComponentEngine engine;
    ASSERT_TRUE(CreateEngine(&engine, top, &pool, c.sixteenBit, 1.0f, ArithmeticOfSimdLevel(c.simd)));
    EXPECT_EQ(ChainDepth(&engine), c.levels == 0 ? 1 : c.levels);
    EXPECT_EQ(engine.direct, c.levels == 0);
    FinalisePool(pool);
    BindLine(pool, line);
    for (int32_t y = 0; y < c.height; ++y) {
      PullLine(&engine, &line);
      for (int32_t x = 0; x < c.width; ++x) {
        const float v = c.sixteenBit
                            ? line.Samples16()[x]
                            : (c.reversible ? static_cast<float>(line.Samples32()[x]) : line.SamplesFloat()[x]);
        ASSERT_EQ(v, 0.0f) << "row " << y << " column " << x;
      }
    }
    // Every level and band has bound all its lines by the last row.
    EXPECT_EQ(pool.handedOut, pool.reserved);
  }
}

TEST(ComponentEngine, EmptyResolutionWritesNothing) {
  Component component(4, 4, 0, 6, 2, 1, true);
  LinePool pool;
  LineRecord line;
  // Four samples are reserved although the component is 0 wide, which leaves room for the marker.
  ReserveLine(pool, line, 4, true);
  ComponentEngine engine;
  ASSERT_TRUE(CreateEngine(&engine, Top(component), &pool, true, 1.0f, Arithmetic::kReference));
  EXPECT_TRUE(engine.empty);
  FinalisePool(pool);
  BindLine(pool, line);
  // The marker is nonzero because a pull that did write would deliver zeros.
  line.Samples16()[0] = 99;
  PullLine(&engine, &line);
  EXPECT_EQ(line.Samples16()[0], 99);
}

}  // namespace
}  // namespace txw2
