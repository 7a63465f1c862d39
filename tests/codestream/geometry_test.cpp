// SPDX-License-Identifier: BSD-2-Clause
// Partition rules: precinct and code-block grids with anchors, effective
// code-block sizes, the refusals of the geometry, and the window projection.
#include <gtest/gtest.h>

#include "codec/codestream/geometry.h"
#include "codec/common/result_codes.h"
#include "tests/codestream/tile_fixture.h"

namespace txw2 {
namespace {

TEST(Geometry, GridCoverWithAnchorsAndFloorDivision) {
  struct Case {
    // Cell k covers [anchor + k x size, anchor + (k + 1) x size). Extent 65 from 0 with size 32
    // needs a third cell for sample 64 alone, and lo 1 with anchor 1 starts exactly at cell 0.
    int lo, extent, anchor, size, first, count;
  } cases[] = {
      {5, 6, 0, 4, 1, 2},                                                  // y0 5, PPy 4, height 6 (y1 11)
      {0, 64, 0, 32, 0, 2},    {0, 65, 0, 32, 0, 3}, {0, 1, 1, 4, -1, 1},  // anchor 1: cell -1 covers [-3, 1)
      {1, 4, 1, 4, 0, 1},      {3, 0, 0, 4, 0, 0},                         // empty extent: no cells
      {-5, 3, 0, 4, -2, 2},                                                // floor division below 0: cells -2 and -1
      {7, 40, 0, 32768, 0, 1},
  };
  for (const Case& c : cases) {
    int32_t first = 0, count = 0;
    GridCover(c.lo, c.extent, c.anchor, c.size, &first, &count);
    EXPECT_EQ(first, c.first) << c.lo << "+" << c.extent << " anchor " << c.anchor << " size " << c.size;
    EXPECT_EQ(count, c.count) << c.lo << "+" << c.extent << " anchor " << c.anchor << " size " << c.size;
  }
}

TEST(Geometry, EffectiveBlockSizes) {
  struct Case {
    // Above resolution 0 a band has half the samples of its resolution, so a block is limited to
    // half the precinct: min(64, 64 / 2) = 32 for r 1, but min(64, 32) = 32 for r 0. Precinct 1
    // leaves nothing to halve at r 1 and is refused, as is block size 48, which is no power of
    // two.
    int r, block, precinct;
    bool ok;
    int size;
  } cases[] = {
      {1, 64, 64, true, 32}, {1, 64, 128, true, 64}, {1, 64, 1, false, 0},     {1, 64, 2, true, 1},
      {0, 64, 32, true, 32}, {0, 64, 1, true, 1},    {0, 16, 32768, true, 16}, {1, 48, 32768, false, 0},
  };
  for (const Case& c : cases) {
    int32_t size = 0;
    EXPECT_EQ(EffectiveBlockSize(c.r, c.block, c.precinct, &size), c.ok)
        << "r " << c.r << " block " << c.block << " precinct " << c.precinct;
    // The size is checked for accepted pairs alone; a refusal promises nothing about it.
    if (c.ok) {
      EXPECT_EQ(size, c.size);
    }
  }
  EXPECT_EQ(CeilLog2(1), 0);
  EXPECT_EQ(CeilLog2(2), 1);
  EXPECT_EQ(CeilLog2(5), 3);
}

TEST(Geometry, RefusedCodingValues) {
  struct Case {
    const char* name;
    // Each change spoils one thing in a coding that is otherwise accepted, so the refusal can be
    // traced to it. The lambdas capture nothing and thus convert to plain function pointers.
    void (*change)(ComponentCoding*, int* alb);
  } cases[] = {
      {"precinct size 48", [](ComponentCoding* c, int*) { c->precinctHeight[2] = 48; }},
      {"precinct size 1 above resolution 0", [](ComponentCoding* c, int*) { c->precinctWidth[1] = 1; }},
      {"anchor 2", [](ComponentCoding*, int* alb) { *alb = 2; }},
      {"33 levels", [](ComponentCoding* c, int*) { c->levels = 33; }},
      {"code-blocks of 2 rows", [](ComponentCoding* c, int*) { c->blockHeight = 2; }},
      {"code-blocks of 128 x 64 samples",
       [](ComponentCoding* c, int*) {
         c->blockHeight = 128;
         c->blockWidth = 64;
       }},
      {"missing exponent", [](ComponentCoding* c, int*) { c->exponentPresent[5] = 0; }},
      {"missing step",
       [](ComponentCoding* c, int*) {
         // Without derivation each of the 1 + 3 x 2 = 7 bands of two levels needs a step of its
         // own, and this case sets the first one only.
         c->reversible = 0;
         c->derived = 0;
         c->stepPresent[0] = 1;
       }},
  };
  for (const Case& c : cases) {
    ComponentCoding coding = test::Coding(2, 64);
    int alb = 0;
    c.change(&coding, &alb);
    TileComponent component;
    component.rect = Rect{0, 0, 40, 40};
    int64_t precincts = 0;
    EXPECT_EQ(BuildComponentGeometry(&component, coding, alb, 0, &precincts), DEC_ERR_PARAM) << c.name;
    // Freeing must also cope with a component whose build was refused.
    FreeComponentGeometry(&component);
  }
}

TEST(Geometry, ResolutionsBandsAndBlocks) {
  // A 40 x 70 component at (5, 3), two levels, precincts of 16, blocks of 8.
  TileComponent component;
  // Rect lists y0, x0, height, width, so the rows are 5..45 and the columns 3..73.
  component.rect = Rect{5, 3, 40, 70};
  int64_t precincts = 0;
  ASSERT_EQ(BuildComponentGeometry(&component, test::Coding(2, 16), 0, 0, &precincts), DEC_OK);
  const Resolution& r2 = component.resolutions[2];
  const Resolution& r0 = component.resolutions[0];
  EXPECT_EQ(r2.rect.y0, 5);
  EXPECT_EQ(r0.rect.y0, 2);           // (5 + 1) >> 1 = 3, then (3 + 1) >> 1 = 2
  EXPECT_EQ(r0.rect.height, 12 - 2);  // y1 45 -> 23 -> 12
  EXPECT_EQ(r2.precincts.firstY, 0);
  EXPECT_EQ(r2.precincts.countY, 3);  // rows 5..45 over cells of 16
  EXPECT_EQ(r2.level, 1);
  // Resolution 0 is the low-pass rest of the deepest level and so has level 2, not levels - r + 1
  // = 3 as the rule for the higher resolutions would give.
  EXPECT_EQ(r0.level, 2);
  // The bands of a resolution are indexed from 0; above resolution 0 they are HL, LH and HH.
  const Band& hl = r2.bands[0];
  EXPECT_EQ(hl.b, 1);
  EXPECT_EQ(hl.xo, 1);
  EXPECT_EQ(hl.yo, 0);
  // HL is high-pass across the columns, so xo = 1 is taken off before halving with rounding up: 3
  // becomes 1.
  EXPECT_EQ(hl.rect.x0, (3 - 1 + 1) >> 1);
  EXPECT_EQ(hl.blockHeight, 8);  // min(2 x 8, 16) / 2
  // A precinct of 16 covers 8 band rows, just one block of 8.
  EXPECT_EQ(hl.blocksPerPrecinctY, 1);
  // Guard bits plus exponent minus 1, here 10 planes.
  EXPECT_EQ(hl.magnitudePlanes, 2 + 9 - 1);
  EXPECT_EQ(hl.step, 1.0f / 256.0f);
  FreeComponentGeometry(&component);

  // Without precinct sizes: one precinct per resolution.
  TileComponent plain;
  plain.rect = Rect{0, 0, 300, 200};
  precincts = 0;
  ASSERT_EQ(BuildComponentGeometry(&plain, test::Coding(3), 0, 0, &precincts), DEC_OK);
  // Three levels make four resolutions with one precinct each. The counter was reset above, so
  // this is the count of the plain component alone.
  EXPECT_EQ(precincts, 4);
  for (int r = 0; r <= 3; ++r) {
    EXPECT_EQ(plain.resolutions[r].precincts.countY, 1);
    EXPECT_EQ(plain.resolutions[r].precincts.countX, 1);
  }
  FreeComponentGeometry(&plain);
}

TEST(Geometry, IrreversibleStepsAndExponents) {
  ComponentCoding coding = test::Coding(2);
  coding.reversible = 0;
  // Derived: the other bands take their step from steps[0], so no further stepPresent entry is
  // needed.
  coding.derived = 1;
  coding.stepPresent[0] = 1;
  coding.steps[0] = -0.001952f;  // a negative step is made positive
  TileComponent component;
  component.rect = Rect{0, 0, 32, 32};
  int64_t precincts = 0;
  ASSERT_EQ(BuildComponentGeometry(&component, coding, 0, 0, &precincts), DEC_OK);
  EXPECT_FLOAT_EQ(component.resolutions[0].bands[0].step, 0.001952f);
  // The smallest e for which step x 2^e reaches 1: 0.001952 x 2^10 is about 1.999.
  EXPECT_EQ(component.resolutions[0].bands[0].exponent, 10);           // 0.001952 x 2^9 is still below 1
  EXPECT_FLOAT_EQ(component.resolutions[2].bands[2].step, 0.003904f);  // level 1: x 2^(2 - 1)
  // Twice the step needs one doubling less: 0.003904 x 2^9 is about 1.999, while x 2^8 stays below
  // 1.
  EXPECT_EQ(component.resolutions[2].bands[2].exponent, 9);
  FreeComponentGeometry(&component);
}

TEST(Geometry, WindowProjection) {
  TileComponent component;
  component.rect = Rect{0, 0, 64, 64};
  component.yRsiz = component.xRsiz = 1;
  int64_t precincts = 0;
  ASSERT_EQ(BuildComponentGeometry(&component, test::Coding(2, 16), 0, 0, &precincts), DEC_OK);
  // The whole tile: every band window is its band.
  ProjectComponentWindow(&component, Rect{0, 0, 64, 64}, 0, 1, 2);
  for (int r = 0; r <= 2; ++r) {
    // firstBand and lastBand are inclusive, hence the <=; bands itself is indexed from 0 in each
    // resolution.
    for (int i = 0; i <= component.resolutions[r].lastBand - component.resolutions[r].firstBand; ++i) {
      const Band& band = component.resolutions[r].bands[i];
      EXPECT_EQ(band.window.y0, band.rect.y0);
      EXPECT_EQ(band.window.height, band.rect.height);
      EXPECT_EQ(band.windowBlocks.countX, band.blocks.countX);
    }
  }
  // Rows 20..30 with the 5/3 reach (E_low 1, E_high 2): level 1 needs low rows
  // (20 - 1 + 1) >> 1 = 10 to (30 + 1 + 1) >> 1 = 16 and high rows
  // (20 - 2 - 1 + 1) >> 1 = 9 to (30 + 2 - 1 + 1) >> 1 = 16.
  ProjectComponentWindow(&component, Rect{20, 0, 10, 64}, 0, 1, 2);
  // The same geometry is projected a second time, so the narrow window must replace the one of the
  // whole tile.
  const Resolution& r2 = component.resolutions[2];
  EXPECT_EQ(r2.bands[0].window.y0, 10);  // HL: low-pass rows
  EXPECT_EQ(r2.bands[0].window.height, 6);
  EXPECT_EQ(r2.bands[1].window.y0, 9);  // LH: high-pass rows
  EXPECT_EQ(r2.bands[1].window.height, 7);
  // Blocks have 8 rows here, so the band rows 9..16 lie in block row 1, which covers [8, 16).
  EXPECT_EQ(r2.bands[1].windowBlocks.firstY, 1);
  EXPECT_EQ(r2.bands[1].windowBlocks.countY, 1);
  // Resolution 1 is widened by E_low and halved: (20 - 1 + 1) >> 1 = 10, (30 + 1 + 1) >> 1 = 16.
  EXPECT_EQ(component.resolutions[1].window.y0, 10);
  // The same rows as the low-pass band window above, since resolution 1 is the low-pass input of
  // the next synthesis step.
  EXPECT_EQ(component.resolutions[1].window.height, 6);
  FreeComponentGeometry(&component);
}

}  // namespace
}  // namespace txw2
