// SPDX-License-Identifier: BSD-2-Clause
#include "codec/params/finalise.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "codec/common/result_codes.h"
#include "codec/params/param_store.h"
#include "codec/params/quant_steps.h"
#include "tests/params/store_shape.h"

namespace txw2 {
namespace {

using test::BuildStore;
using test::Group;

// Reads with getInt's default arguments, so a tile or component group also answers with a value it
// inherits, and derived records count. On an absent cell getInt leaves v alone, and -12345 then
// fails the caller's comparison instead of passing as a plausible 0.
int32_t Int(ParamGroup* g, ParamKey key, int32_t row = 0, int32_t field = 0) {
  int32_t v = -12345;
  getInt(g, key, row, field, &v);
  return v;
}

// Works as Int does, for field 0 of the float records. The mark of an absent cell is -1.0f, which
// no step or base in these tests takes.
float Float(ParamGroup* g, ParamKey key, int32_t row = 0) {
  float v = -1.0f;
  getFloat(g, key, row, 0, &v);
  return v;
}

// A store of `csiz` components of `depth` bits with its SIZ geometry written
// as the front end does.
test::StorePtr Picture(int32_t csiz, int32_t depth, int32_t tiles = 0) {
  // Row 0 is the only geometry row written, even for three components: the later ones are read
  // from it by the repeat-last rule. A test that needs other chroma sizes writes rows 1 and 2
  // itself.
  auto store = BuildStore(csiz, tiles);
  ParamGroup* siz = store.get();
  setInt(siz, ParamKey::Ssiz_value, 0, 0, depth);
  // Field 0 is vertical and field 1 horizontal, as in the other two-field geometry keys: 48 rows
  // of 64 samples.
  setInt(siz, ParamKey::Canvas, 0, 0, 48);
  setInt(siz, ParamKey::Canvas, 0, 1, 64);
  setInt(siz, ParamKey::XYRsiz, 0, 0, 1);
  setInt(siz, ParamKey::XYRsiz, 0, 1, 1);
  return store;
}

// One xsiz must fit all components at once: the width of each is ceil(xsiz / xr) - ceil(xOrigin /
// xr). finaliseGroup has to find it from the component sizes, or refuse the picture when there is
// none.
TEST(FinaliseSiz, DerivesTheGeometryOrRefusesIt) {
  struct Component {
    int32_t height, width, yr, xr;
  };
  struct Case {
    const char* name;
    std::vector<Component> components;
    int32_t xOrigin;
    int32_t result;
    int32_t xsiz;
  };
  // With origin 0, a width of 4 at factor 2 allows an extent of 7 or 8, and the width of 7 at
  // factor 1 settles it at 7. A width of 321 at factor 2 needs 641 or 642, which 640 at factor 1
  // rules out. With origin 3 the first component gives 3 + 10 = 13, and factor 4 agrees: 4 - 1 =
  // 3.
  const Case cases[] = {
      {"640, 320, 320 at 1, 2, 2", {{480, 640, 1, 1}, {240, 320, 2, 2}, {240, 320, 2, 2}}, 0, DEC_OK, 640},
      {"odd chroma", {{5, 7, 1, 1}, {3, 4, 2, 2}}, 0, DEC_OK, 7},
      {"640 and 321 at 1 and 2", {{480, 640, 1, 1}, {240, 321, 2, 2}}, 0, DEC_ERR_PARAM, 0},
      {"origin 3, factor 4", {{10, 10, 1, 1}, {3, 3, 4, 4}}, 3, DEC_OK, 13},
      {"factor 0", {{10, 10, 1, 1}, {10, 10, 0, 1}}, 0, DEC_ERR_PARAM, 0},
      {"empty picture", {{0, 0, 1, 1}}, 0, DEC_ERR_PARAM, 0},
      {"negative width", {{4, -5, 1, 1}}, 0, DEC_ERR_PARAM, 0},
      {"extent beyond 32 bits", {{4, 0x7FFFFFFF, 1, 1}, {4, 0x7FFFFFFF, 2, 2}}, 0, DEC_ERR_PARAM, 0},
  };
  for (const Case& c : cases) {
    // A bare SIZ group is enough here, since finaliseGroup is called on it directly. It is held by
    // a plain pointer, so the loop destroys it at its end.
    ParamGroup* siz = createStore();
    setInt(siz, ParamKey::Csiz, 0, 0, static_cast<int32_t>(c.components.size()));
    setInt(siz, ParamKey::XYOsiz, 0, 0, 0);
    setInt(siz, ParamKey::XYOsiz, 0, 1, c.xOrigin);
    for (size_t i = 0; i < c.components.size(); ++i) {
      const Component& k = c.components[i];
      const int32_t row = static_cast<int32_t>(i);
      setInt(siz, ParamKey::Canvas, row, 0, k.height);
      setInt(siz, ParamKey::Canvas, row, 1, k.width);
      setInt(siz, ParamKey::XYRsiz, row, 0, k.yr);
      setInt(siz, ParamKey::XYRsiz, row, 1, k.xr);
    }
    EXPECT_EQ(finaliseGroup(siz), c.result) << c.name;
    if (c.result == DEC_OK) {
      EXPECT_EQ(Int(siz, ParamKey::XYsiz, 0, 1), c.xsiz) << c.name;
      EXPECT_EQ(Int(siz, ParamKey::XYTOsiz, 0, 1), c.xOrigin) << c.name;
      // Without a given tile size the picture becomes a single tile that starts at the image
      // origin: for origin 3 and extent 13 it is 10 wide.
      EXPECT_EQ(Int(siz, ParamKey::XYTsiz, 0, 1), c.xsiz - c.xOrigin) << c.name;
      EXPECT_EQ(Int(siz, ParamKey::Rsiz), 2) << c.name;
      // The first run stored its results in the group, so the second finds them as given values
      // and must accept them. A derivation that disagreed with its own check would fail here.
      EXPECT_EQ(finaliseGroup(siz), DEC_OK) << c.name << ": runs again as a pure check";
    }
    destroyGroup(siz);
  }
}

TEST(FinaliseSiz, ChecksGivenValues) {
  struct Case {
    const char* name;
    ParamKey key;
    int32_t field, value;
  };
  const Case cases[] = {
      {"extent disagrees with the canvas", ParamKey::XYsiz, 1, 65},
      {"tile grid right of the origin", ParamKey::XYTOsiz, 1, 1},
      {"Rsiz 3", ParamKey::Rsiz, 0, 3},
      {"Rsiz -1", ParamKey::Rsiz, 0, -1},
  };
  for (const Case& c : cases) {
    auto store = Picture(1, 8);
    ParamGroup* siz = store.get();
    // A consistent extent goes in first, so that the one value written from the case is what gets
    // refused. For the XYsiz case the 64 below is then overwritten by 65.
    setInt(siz, ParamKey::XYsiz, 0, 0, 48);
    setInt(siz, ParamKey::XYsiz, 0, 1, 64);
    setInt(siz, c.key, 0, c.field, c.value);
    // Completes the pair with a valid vertical 0, so that the case tests the horizontal offset and
    // not a half-written record.
    if (c.key == ParamKey::XYTOsiz) setInt(siz, c.key, 0, 0, 0);
    EXPECT_EQ(finaliseGroup(siz), DEC_ERR_PARAM) << c.name;
  }
  // A tile grid whose first tile ends at the image origin misses it.
  auto store = Picture(1, 8);
  ParamGroup* siz = store.get();
  setInt(siz, ParamKey::XYOsiz, 0, 0, 0);
  setInt(siz, ParamKey::XYOsiz, 0, 1, 8);
  // The width shrinks with the origin at 8, because 8 + 56 keeps the extent at 64.
  setInt(siz, ParamKey::Canvas, 0, 1, 56);
  setInt(siz, ParamKey::XYTOsiz, 0, 0, 0);
  setInt(siz, ParamKey::XYTOsiz, 0, 1, 0);
  setInt(siz, ParamKey::XYTsiz, 0, 0, 48);
  // The first tile covers columns 0 to 7 and the image starts at column 8, so they share nothing.
  // A width of 9 adds column 8, and that one shared column is enough.
  setInt(siz, ParamKey::XYTsiz, 0, 1, 8);
  EXPECT_EQ(finaliseGroup(siz), DEC_ERR_PARAM);
  setInt(siz, ParamKey::XYTsiz, 0, 1, 9);
  EXPECT_EQ(finaliseGroup(siz), DEC_OK);

  ParamGroup* empty = createStore();
  EXPECT_EQ(finaliseGroup(empty), DEC_ERR_PARAM) << "no Csiz";
  // Csiz alone moves the check one step further: the component count is now known, but there are
  // no sizes to derive an extent from.
  setInt(empty, ParamKey::Csiz, 0, 0, 1);
  EXPECT_EQ(finaliseGroup(empty), DEC_ERR_PARAM) << "no canvas";
  destroyGroup(empty);
}

TEST(FinaliseCod, DefaultsAndOwnValues) {
  auto store = Picture(3, 8, 1);
  ParamGroup* root = store.get();
  // Component 1 gets its own Srev while the main group is given kernel 0, so the two sources
  // disagree about its kernel. Component 2 gets neither and shows plain inheritance.
  setBool(Group(root, kClassCod, -1, 1), ParamKey::Srev, 0, 0, true);
  setInt(Group(root, kClassCod, -1, -1), ParamKey::SPcod_Wavelet, 0, 0, 0);
  setInt(Group(root, kClassCod, 0, -1), ParamKey::SPcod_Precincts, 0, 0, 128);
  setInt(Group(root, kClassCod, 0, -1), ParamKey::SPcod_Precincts, 0, 1, 128);
  ASSERT_EQ(finaliseAll(root), DEC_OK);
  ParamGroup* main = Group(root, kClassCod, -1, -1);
  const struct {
    ParamKey key;
    int32_t value;
  } defaults[] = {{ParamKey::SGcod_Layers, 1},  {ParamKey::Scod_SOP, 0},      {ParamKey::Scod_EPH, 0},
                  {ParamKey::SGcod_Porder, 0},  {ParamKey::Scod_ALB, 0},      {ParamKey::SPcod_DecompLevels, 5},
                  {ParamKey::Srev, 0},          {ParamKey::SPcod_Wavelet, 0}, {ParamKey::SPcod_XYBlock, 64},
                  {ParamKey::SPcod_ACModes, 0}, {ParamKey::Scod_Precincts, 0}};
  for (const auto& d : defaults) EXPECT_EQ(Int(main, d.key), d.value) << ParamKeyName(d.key);
  // Scod_ALB and SPcod_XYBlock have two fields, and the table above reads field 0 alone, so the
  // second defaults are checked here.
  EXPECT_EQ(Int(main, ParamKey::Scod_ALB, 0, 1), 0);
  EXPECT_EQ(Int(main, ParamKey::SPcod_XYBlock, 0, 1), 64);
  // Its own Srev picks the kernel before the main group's kernel is inherited.
  EXPECT_EQ(Int(Group(root, kClassCod, -1, 1), ParamKey::SPcod_Wavelet), 1);
  EXPECT_EQ(Int(Group(root, kClassCod, -1, 2), ParamKey::SPcod_Wavelet), 0);
  EXPECT_EQ(Int(Group(root, kClassCod, 0, -1), ParamKey::Scod_Precincts), 1) << "own precinct sizes";
  // The component has no precinct sizes of its own, so its flag must stay unwritten. A stored
  // default of 0 would hide the tile's 1 from every read through this group.
  EXPECT_EQ(findRecord(Group(root, kClassCod, 0, 0), ParamKey::Scod_Precincts)->rowCount, 0) << "inherits the tile's";
}

// The transform works on three components of equal sampling. The default follows from that, a
// given 1 is turned to 0 where it cannot apply, and a given 0 stays.
TEST(FinaliseCod, ComponentTransformDefault) {
  struct Case {
    const char* name;
    int32_t csiz;
    int32_t chromaFactor;
    int32_t given;  // -1: none
    int32_t expected;
  };
  const Case cases[] = {
      {"three equal components", 3, 1, -1, 1},
      {"chroma 2 x 2", 3, 2, -1, 0},
      {"one component, COD said true", 1, 1, 1, 0},
      {"three components, COD said false", 3, 1, 0, 0},
  };
  for (const Case& c : cases) {
    auto store = Picture(c.csiz, 8);
    ParamGroup* root = store.get();
    if (c.chromaFactor != 1) {
      for (int32_t k = 1; k < 3; ++k) {
        // 24 x 32 at factor 2 spans the same 48 x 64 as the first component, so the SIZ check
        // passes and the sampling alone decides the transform.
        setInt(root, ParamKey::Canvas, k, 0, 24);
        setInt(root, ParamKey::Canvas, k, 1, 32);
        setInt(root, ParamKey::XYRsiz, k, 0, c.chromaFactor);
        setInt(root, ParamKey::XYRsiz, k, 1, c.chromaFactor);
      }
    }
    if (c.given >= 0) setInt(Group(root, kClassCod, -1, -1), ParamKey::SGcod_ColorTrans, 0, 0, c.given);
    ASSERT_EQ(finaliseAll(root), DEC_OK) << c.name;
    EXPECT_EQ(Int(Group(root, kClassCod, -1, -1), ParamKey::SGcod_ColorTrans), c.expected) << c.name;
  }
}

TEST(FinaliseQcd, ReversibleExponents) {
  struct Case {
    int32_t csiz, depth, ll, hlLh, hh;
  };
  // In these cases HL and LH lie one above LL, and HH two above. One component of 8 bits starts at
  // 8; three start at 9, where the component transform is on by default. Depth 4 starts at 5, so
  // LL is not simply the depth.
  for (const Case& c : {Case{3, 8, 9, 10, 11}, Case{1, 8, 8, 9, 10}, Case{1, 4, 5, 6, 7}}) {
    auto store = Picture(c.csiz, c.depth);
    ParamGroup* root = store.get();
    setBool(Group(root, kClassCod, -1, -1), ParamKey::Srev, 0, 0, true);
    ASSERT_EQ(finaliseAll(root), DEC_OK);
    for (int32_t component = -1; component < c.csiz; ++component) {
      // Derived exponents of the main group do not count for a component
      // group: each derives its own.
      ParamGroup* qcd = Group(root, kClassQcd, -1, component);
      EXPECT_EQ(Int(qcd, ParamKey::Sqcd_G), 2);
      EXPECT_EQ(Int(qcd, ParamKey::Sqcd_D), 0);
      EXPECT_TRUE(findRecord(qcd, ParamKey::Sqcd_R)->derived);
      // Five levels by default give 3 * 5 + 1 = 16 subbands.
      ASSERT_EQ(findRecord(qcd, ParamKey::Sqcd_R)->rowCount, 16);
      EXPECT_EQ(Int(qcd, ParamKey::Sqcd_R, 0), c.ll) << c.csiz << " x " << c.depth;
      // Row 0 is LL and three rows follow for each level, HL, LH and HH: k = 4 checks rows 13, 14
      // and 15.
      for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(Int(qcd, ParamKey::Sqcd_R, 3 * k + 1), c.hlLh);
        EXPECT_EQ(Int(qcd, ParamKey::Sqcd_R, 3 * k + 2), c.hlLh);
        EXPECT_EQ(Int(qcd, ParamKey::Sqcd_R, 3 * k + 3), c.hh);
      }
    }
  }
}

TEST(FinaliseQcd, SignalledExponentsAreKept) {
  auto store = Picture(1, 8);
  ParamGroup* root = store.get();
  ParamGroup* cod = Group(root, kClassCod, -1, -1);
  setBool(cod, ParamKey::Srev, 0, 0, true);
  // One level has four subbands, so the four exponents below are a complete set and nothing is
  // left to derive.
  setInt(cod, ParamKey::SPcod_DecompLevels, 0, 0, 1);
  ParamGroup* qcd = Group(root, kClassQcd, -1, -1);
  // The values 20 to 23 are far from the 8, 9, 9, 10 that would be derived for 8 bits, so an
  // overwrite shows.
  for (int32_t b = 0; b < 4; ++b) setInt(qcd, ParamKey::Sqcd_R, b, 0, 20 + b);
  ASSERT_EQ(finaliseAll(root), DEC_OK);
  EXPECT_FALSE(findRecord(qcd, ParamKey::Sqcd_R)->derived);
  EXPECT_EQ(Int(qcd, ParamKey::Sqcd_R, 3), 23);
}

// A step is stored as 2^-epsilon * (1 + mu / 2048), with epsilon from 0 to 31 and mu from 0 to
// 2047. 0.75 is 0.5 * 1.5, hence 1 and 1024. Zero, negative and tiny steps end at the smallest
// pair, while NaN ends at the largest.
TEST(QuantSteps, ConvertStep) {
  struct Case {
    float step;
    int32_t epsilon, mu;
  };
  const Case cases[] = {
      {std::bit_cast<float>(0x39FFDA40u), 12, 2046},  // 0.000488
      {std::bit_cast<float>(0x3A7FDA40u), 11, 2046},  // 0.000976
      {1.0f, 0, 0},
      {0.5f, 1, 0},
      {0.75f, 1, 1024},
      {0.9999999f, 0, 0},  // mu rounds up to 2048: one doubling fewer
      {2.0f, 0, 2047},     // above the largest step
      {0.0f, 31, 0},
      {-1.0f, 31, 0},
      {1e-12f, 31, 0},
      {std::nanf(""), 0, 2047},
  };
  for (const Case& c : cases) {
    const StepExponents e = ConvertStep(c.step);
    EXPECT_EQ(e.epsilon, c.epsilon) << c.step;
    EXPECT_EQ(e.mu, c.mu) << c.step;
  }
  // 2^-12 * (1 + 2046 / 2048) fits a float exactly, so plain equality is right.
  EXPECT_EQ(StepValue({12, 2046}), 0.00048804283142089844f);
}

// The energy is the sum of the squared synthesis filter taps: 0.25 + 1 + 0.25 = 1.5 for one
// low-pass level. The flag selects the high-pass branch.
TEST(QuantSteps, FiveThreeEnergies) {
  // g0 = 0.5, 1, 0.5; two levels: 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25.
  EXPECT_EQ(SubbandEnergy(Wavelet::k53, 1, false), 1.5f);
  EXPECT_EQ(SubbandEnergy(Wavelet::k53, 1, true), 0.71875f);
  EXPECT_EQ(SubbandEnergy(Wavelet::k53, 2, false), 2.75f);
  // Pins an exact doubling per level between levels 4 and 6.
  EXPECT_EQ(SubbandEnergy(Wavelet::k53, 6, true), 4.0f * SubbandEnergy(Wavelet::k53, 4, true));
  // At level 0 nothing has been filtered, so the energy is 1 even with the high-pass flag set.
  EXPECT_EQ(SubbandEnergy(Wavelet::k97, 0, true), 1.0f);
}

TEST(FinaliseQcd, SingleStepIsMadeRepresentable) {
  auto store = Picture(3, 8);
  ParamGroup* root = store.get();
  ParamGroup* qcd = Group(root, kClassQcd, -1, -1);
  setBool(qcd, ParamKey::Sqcd_D, 0, 0, true);
  setFloat(qcd, ParamKey::Sqcd_S, 0, 0, std::bit_cast<float>(0x39FFDA40u));
  ASSERT_EQ(finaliseAll(root), DEC_OK);
  EXPECT_EQ(Float(qcd, ParamKey::Sqcd_S), 0.00048804283142089844f);
  EXPECT_EQ(findRecord(qcd, ParamKey::Sqcd_S)->rowCount, 1);
  // Rounding replaces the value in place, but the step still counts as signalled. Marked as
  // derived, it would be hidden from reads that exclude derived records.
  EXPECT_FALSE(findRecord(qcd, ParamKey::Sqcd_S)->derived);
  // The component groups carry their own representable copy.
  ParamGroup* component = Group(root, kClassQcd, -1, 1);
  EXPECT_TRUE(findRecord(component, ParamKey::Sqcd_S)->derived);
  EXPECT_EQ(Float(component, ParamKey::Sqcd_S), 0.00048804283142089844f);
}

TEST(FinaliseQcd, IrreversibleStepsDerivedFromTheBase) {
  struct Case {
    const char* name;
    int32_t signalled;    // rows of ParamKey::Sqcd_S written
    int32_t derivedFlag;  // -1: none
    int32_t expectD;
    int32_t rows;
  };
  // Five default levels need 16 steps. With fewer the record is derived from the base, unless it
  // is the single step of the previous test; with D true it keeps its row count, otherwise it
  // grows to 16.
  const Case cases[] = {
      {"no steps, no D", 0, -1, 0, 16},
      {"one step, D false", 1, 0, 0, 16},
      {"three steps, D true", 3, 1, 1, 3},
      {"all steps", 16, -1, 0, 16},
  };
  for (const Case& c : cases) {
    auto store = Picture(1, 8);
    ParamGroup* root = store.get();
    ParamGroup* qcd = Group(root, kClassQcd, -1, -1);
    for (int32_t b = 0; b < c.signalled; ++b) setFloat(qcd, ParamKey::Sqcd_S, b, 0, 0.01f);
    if (c.derivedFlag >= 0) setBool(qcd, ParamKey::Sqcd_D, 0, 0, c.derivedFlag != 0);
    ASSERT_EQ(finaliseAll(root), DEC_OK) << c.name;
    EXPECT_EQ(Int(qcd, ParamKey::Sqcd_D), c.expectD) << c.name;
    EXPECT_EQ(findRecord(qcd, ParamKey::Sqcd_S)->rowCount, c.rows) << c.name;
    EXPECT_EQ(findRecord(qcd, ParamKey::Sqcd_S)->derived, c.signalled < 16) << c.name;
    if (c.signalled < 16) {
      EXPECT_EQ(Float(qcd, ParamKey::Sqcd_SS), 0.00390625f) << c.name;
    }
    // With ParamKey::Sqcd_D only the LL step is used and rounded.
    for (int32_t b = 0; b < (c.expectD ? 1 : c.rows); ++b) {
      const float step = Float(qcd, ParamKey::Sqcd_S, b);
      // Rounding a step twice must change nothing, which is how a value shows that it was already
      // rounded.
      EXPECT_EQ(StepValue(ConvertStep(step)), step) << c.name << " row " << b << " is representable";
    }
  }
}

TEST(FinaliseQcd, StepsFollowTheSubbandNorms) {
  // 5/3 kernel on the irreversible path, one level: LL 1.5, high 0.71875.
  auto store = Picture(1, 8);
  ParamGroup* root = store.get();
  ParamGroup* cod = Group(root, kClassCod, -1, -1);
  setInt(cod, ParamKey::SPcod_DecompLevels, 0, 0, 1);
  setInt(cod, ParamKey::SPcod_Wavelet, 0, 0, 1);
  setBool(cod, ParamKey::Srev, 0, 0, false);
  ParamGroup* qcd = Group(root, kClassQcd, -1, -1);
  // Written to replace the default base of 1 / 256.
  setFloat(qcd, ParamKey::Sqcd_SS, 0, 0, 0.125f);
  ASSERT_EQ(finaliseAll(root), DEC_OK);
  // A subband's step is the base over the square root of its two energies multiplied. LL has 1.5
  // both ways, so the root drops out. The casts matter because the results are compared for
  // equality after rounding.
  const float hl = 0.125f / static_cast<float>(std::sqrt(static_cast<double>(1.5f * 0.71875f)));
  const float expected[] = {0.125f / 1.5f, hl, hl, 0.125f / 0.71875f};
  for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(Float(qcd, ParamKey::Sqcd_S, b), StepValue(ConvertStep(expected[b]))) << b;

  // The 9/7 steps of a five-level transform fall from LL to the finest HH.
  auto nine = Picture(1, 8);
  ASSERT_EQ(finaliseAll(nine.get()), DEC_OK);
  ParamGroup* q97 = Group(nine.get(), kClassQcd, -1, -1);
  ASSERT_EQ(findRecord(q97, ParamKey::Sqcd_S)->rowCount, 16);
  // The base is divided by the subband norm, so LL, with the largest norm, has the smallest step,
  // and the step grows through row 3 to row 15.
  EXPECT_LT(Float(q97, ParamKey::Sqcd_S, 0), Float(q97, ParamKey::Sqcd_S, 3));
  EXPECT_LT(Float(q97, ParamKey::Sqcd_S, 3), Float(q97, ParamKey::Sqcd_S, 15));
}

TEST(FinaliseRgn, ShiftDefault) {
  auto store = Picture(1, 8);
  ASSERT_EQ(finaliseAll(store.get()), DEC_OK);
  EXPECT_EQ(Int(Group(store.get(), kClassRgn, -1, 0), ParamKey::Srgn_V), 4);
  float h = -7.0f;
  // Srgn_H gets no default: the read must fail and leave h as it was.
  EXPECT_FALSE(getFloat(Group(store.get(), kClassRgn, -1, 0), ParamKey::Srgn_H, 0, 0, &h));
  EXPECT_EQ(h, -7.0f);
}

TEST(FinaliseAll, StopsAtASizFailureOnly) {
  // BuildStore writes Csiz but no canvas, so SIZ cannot be finalised. The COD group must then be
  // untouched: a later pass would have given SGcod_Layers its default row.
  auto store = BuildStore(1, 0);
  EXPECT_EQ(finaliseAll(store.get()), DEC_ERR_PARAM);
  EXPECT_EQ(findRecord(Group(store.get(), kClassCod, -1, -1), ParamKey::SGcod_Layers)->rowCount, 0);
}

}  // namespace
}  // namespace txw2
