// SPDX-License-Identifier: BSD-2-Clause
#include "codec/params/param_store.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tests/params/store_shape.h"

namespace txw2 {
namespace {

using test::BuildStore;
using test::Group;
using test::StorePtr;

TEST(ParamStore, ShapeLinksClassesTilesComponentsInOrder) {
  auto store = BuildStore(3, 2);
  ParamGroup* root = store.get();
  const char* expected[] = {"SIZ", kClassCod, kClassQcd, kClassRgn, kClassPoc, "ORG", kClassCrg};
  for (int32_t i = 0; i < 7; ++i) {
    // The classes form an ordered list with the SIZ root at index 0. findClass is started from the
    // fourth class to show that it also finds classes before its starting point.
    ASSERT_NE(classAt(root, i), nullptr);
    EXPECT_STREQ(classAt(root, i)->className, expected[i]);
    EXPECT_EQ(findClass(classAt(root, 3), expected[i]), classAt(root, i)) << "from any group";
  }
  EXPECT_EQ(classAt(root, 7), nullptr);
  EXPECT_EQ(findClass(root, "PPT"), nullptr);
  // Index -1 stands for the main header as a tile and for all components as a component, so both
  // loops begin there: 3 x 4 COD groups for two tiles and three components.
  for (int32_t t = -1; t < 2; ++t) {
    for (int32_t c = -1; c < 3; ++c) {
      ParamGroup* cod = Group(root, kClassCod, t, c);
      ASSERT_NE(cod, nullptr);
      EXPECT_EQ(cod->tile, t);
      EXPECT_EQ(cod->component, c);
      EXPECT_EQ(cod->componentCount, 3) << "COD, QCD and RGN carry Csiz";
    }
    // Progression changes are not kept per component, hence a count of 0.
    EXPECT_EQ(Group(root, kClassPoc, t, -1)->componentCount, 0);
  }
  // An index one past the end gives null, be it a tile, a component or an instance.
  EXPECT_EQ(Group(root, kClassCod, 2, -1), nullptr);
  EXPECT_EQ(Group(root, kClassCod, 0, 3), nullptr);
  EXPECT_EQ(Group(root, kClassPoc, 0, -1, 1), nullptr);
  EXPECT_EQ(Group(root, kClassPoc, 0, -1)->severalInstances, 1);
  EXPECT_EQ(Group(root, kClassCod, 0, -1)->severalInstances, 0);
}

// Tile 5 is attached before tile 2, so the sorted order has to come from attach. Attaching to a
// tile that already has a group adds an instance numbered from 0, so the third group of tile 2 is
// instance 2.
TEST(ParamStore, AttachKeepsTilesSortedAndNumbersInstances) {
  ParamGroup* root = createStore();
  attach(createPocGroup(), root, -1, -1);
  attach(createPocGroup(), root, 5, -1);
  attach(createPocGroup(), root, 2, -1);
  attach(createPocGroup(), root, 2, -1);
  attach(createPocGroup(), root, 2, -1);
  ParamGroup* poc = findClass(root, kClassPoc);
  int32_t tiles[3], n = 0;
  for (ParamGroup* at = poc; at != nullptr; at = at->nextTile) tiles[n++] = at->tile;
  ASSERT_EQ(n, 3);
  EXPECT_EQ(tiles[1], 2);
  EXPECT_EQ(tiles[2], 5);
  EXPECT_EQ(findGroup(poc, 2, -1, 2)->instance, 2);
  // Later instances point back to instance 0, which heads the tile.
  EXPECT_EQ(findGroup(poc, 2, -1, 2)->instanceHead, findGroup(poc, 2, -1, 0));
  destroyGroup(findGroup(poc, 2, -1, 1));  // unlinks a middle instance only
  EXPECT_EQ(findGroup(poc, 2, -1, 1), nullptr);
  // The remaining instance keeps the number 2: destroying instance 1 does not renumber those
  // behind it.
  EXPECT_NE(findGroup(poc, 2, -1, 2), nullptr);
  destroyGroup(findGroup(poc, 2, -1, 0));  // a tile with its instances
  EXPECT_EQ(findGroup(poc, 2, -1, 0), nullptr);
  // Tile 5 came after the destroyed tile in the list, so it is reachable only if the links around
  // tile 2 were closed.
  EXPECT_NE(findGroup(poc, 5, -1, 0), nullptr);
  destroyGroup(root);
}

TEST(ParamStore, ValuesReadBackExactly) {
  auto store = BuildStore(1, 0);
  ParamGroup* qcd = Group(store.get(), kClassQcd, -1, -1);
  const float step = std::bit_cast<float>(0x39FFDA40u);
  EXPECT_TRUE(setFloat(qcd, ParamKey::Sqcd_S, 0, 0, step));
  EXPECT_TRUE(setInt(qcd, ParamKey::Sqcd_G, 0, 0, -7));
  EXPECT_TRUE(setBool(qcd, ParamKey::Sqcd_D, 0, 0, true));
  // Unlike setInt and setFloat, whose result tells whether the write was accepted, setBool hands
  // back the value. A false here is therefore not a refusal, as the read below confirms.
  EXPECT_FALSE(setBool(qcd, ParamKey::Sqcd_D, 0, 0, false)) << "returns the stored value";
  float f = 0;
  int32_t i = 0;
  // Starts at neither 0 nor 1, so that the 0 expected later must have been written by getBool.
  uint8_t b = 9;
  ASSERT_TRUE(getFloat(qcd, ParamKey::Sqcd_S, 0, 0, &f));
  // Compares bits, since the step must survive without any rounding.
  EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x39FFDA40u);
  ASSERT_TRUE(getInt(qcd, ParamKey::Sqcd_G, 0, 0, &i));
  EXPECT_EQ(i, -7);
  ASSERT_TRUE(getBool(qcd, ParamKey::Sqcd_D, 0, 0, &b));
  EXPECT_EQ(b, 0);
  setInt(qcd, ParamKey::Sqcd_G, 0, 0, 42);
  ASSERT_TRUE(getBool(qcd, ParamKey::Sqcd_G, 0, 0, &b));
  EXPECT_EQ(b, 1) << "non-zero reads as true";
}

// Every key is a record of exactly one class: a key added to the list but to
// no class's table would read as absent everywhere.
TEST(ParamStore, EveryKeyBelongsToOneClass) {
  // One creator per class. A new class has to be added here too, or its keys would count as having
  // no owner.
  ParamGroup* (*const creators[])() = {createStore,    createCodGroup, createQcdGroup, createRgnGroup,
                                       createPocGroup, createOrgGroup, createCrgGroup};
  std::vector<StorePtr> groups;
  for (auto create : creators) groups.emplace_back(create());
  int32_t records = 0;
  for (const StorePtr& group : groups) records += static_cast<int32_t>(group->records.size());
  for (int32_t k = 0; k < kParamKeyCount; ++k) {
    const ParamKey key = static_cast<ParamKey>(k);
    int32_t owners = 0;
    for (const StorePtr& group : groups) owners += findRecord(group.get(), key) != nullptr;
    EXPECT_EQ(owners, 1) << ParamKeyName(key);
  }
  // findRecord returns one record per group, so a key listed twice in the same table would still
  // count one owner above. The total catches it, being one too high.
  EXPECT_EQ(records, kParamKeyCount) << "every record has its own key";
}

TEST(ParamStore, ForeignKeysAndFieldsAreRejectedWithoutWriting) {
  auto store = BuildStore(1, 0);
  store->modified = 0;  // raised by the Csiz of BuildStore
  ParamGroup* cod = Group(store.get(), kClassCod, -1, -1);
  EXPECT_FALSE(setInt(cod, ParamKey::Sqcd_G, 0, 0, 1)) << "a QCD key on a COD group";
  EXPECT_FALSE(setInt(cod, ParamKey::SPcod_XYBlock, 0, 2, 1)) << "field beyond the count";
  EXPECT_FALSE(setInt(cod, ParamKey::SPcod_XYBlock, 0, -1, 1));
  EXPECT_FALSE(setInt(cod, ParamKey::SPcod_XYBlock, -1, 0, 1));
  // A huge row is refused before the record grows to hold it.
  EXPECT_FALSE(setInt(cod, ParamKey::SPcod_XYBlock, 1 << 30, 0, 1)) << "row far beyond any segment";
  EXPECT_FALSE(setFloat(nullptr, ParamKey::Srev, 0, 0, 1.0f));
  // Refused writes must not even add an empty row, because a record with rows stops reads from
  // falling back to other groups.
  EXPECT_EQ(findRecord(cod, ParamKey::SPcod_XYBlock)->rowCount, 0);
  EXPECT_FALSE(isModified(store.get()));
  int32_t out = 1234;
  EXPECT_FALSE(getInt(cod, ParamKey::Sqcd_G, 0, 0, &out));
  // Reads follow the same bounds, and a failed read leaves the caller's variable alone, which
  // other tests use to detect absence.
  EXPECT_FALSE(getInt(cod, ParamKey::SPcod_XYBlock, 0, 5, &out));
  EXPECT_EQ(out, 1234);
}

TEST(ParamStore, ModifiedFlagRisesOnWritesThatChangeSomething) {
  auto store = BuildStore(2, 1);
  ParamGroup* root = store.get();
  ParamGroup* siz = root;
  // BuildStore wrote Csiz: clear the flags to watch a tile-component write.
  for (ParamGroup* g :
       {siz, Group(root, kClassCod, -1, -1), Group(root, kClassCod, 0, -1), Group(root, kClassCod, 0, 1)}) {
    g->modified = 0;
  }
  // BuildStore already stored 2, and writing an equal value does not count as a change.
  setInt(siz, ParamKey::Csiz, 0, 0, 2);  // same value: no change
  EXPECT_FALSE(isModified(root));
  ParamGroup* cod = Group(root, kClassCod, 0, 1);
  // The write goes to tile 0, component 1. The flag must rise there, on the tile's main group, on
  // the main header's group and as seen from the root, while the sibling component 0 stays clear.
  setInt(cod, ParamKey::SGcod_Layers, 0, 0, 3);
  EXPECT_TRUE(cod->modified);
  EXPECT_TRUE(Group(root, kClassCod, 0, -1)->modified) << "component head";
  EXPECT_TRUE(Group(root, kClassCod, -1, -1)->modified) << "tile head";
  EXPECT_TRUE(isModified(root));
  EXPECT_FALSE(Group(root, kClassCod, 0, 0)->modified);
}

// The read rules: own group, then tile, then main-header component, then main.
TEST(ParamStore, ReadFallbackAndRepeatRules) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer, so every case can build
    // its own store contents.
    void (*prepare)(ParamGroup* root);
    const char* cls;
    int32_t tile, component;
    ParamKey key;
    int32_t row;
    bool repeatLast, includeDerived;
    bool found;
    int32_t value;
  };
  // Most cases read as tile 0, component 1, where all four levels of the search exist. The rest
  // cover rows past the end of a record, derived records and a tile group. Sqcd_S does not repeat,
  // since one band's step says nothing about the next.
  const Case cases[] = {
      {"own value first",
       [](ParamGroup* r) {
         // Both levels hold a value, and different ones, so the result tells which was used.
         setInt(Group(r, kClassCod, 0, 1), ParamKey::SPcod_XYBlock, 0, 0, 8);
         setInt(Group(r, kClassCod, 0, -1), ParamKey::SPcod_XYBlock, 0, 0, 16);
       },
       kClassCod, 0, 1, ParamKey::SPcod_XYBlock, 0, true, true, true, 8},
      {"tile before main component",
       [](ParamGroup* r) {
         setInt(Group(r, kClassCod, 0, -1), ParamKey::SPcod_XYBlock, 0, 0, 16);
         setInt(Group(r, kClassCod, -1, 1), ParamKey::SPcod_XYBlock, 0, 0, 32);
       },
       kClassCod, 0, 1, ParamKey::SPcod_XYBlock, 0, true, true, true, 16},
      {"main component before main",
       [](ParamGroup* r) {
         setInt(Group(r, kClassCod, -1, 1), ParamKey::SPcod_XYBlock, 0, 0, 32);
         setInt(Group(r, kClassCod, -1, -1), ParamKey::SPcod_XYBlock, 0, 0, 64);
       },
       kClassCod, 0, 1, ParamKey::SPcod_XYBlock, 0, true, true, true, 32},
      {"main last", [](ParamGroup* r) { setInt(Group(r, kClassCod, -1, -1), ParamKey::SPcod_XYBlock, 0, 0, 64); },
       kClassCod, 0, 1, ParamKey::SPcod_XYBlock, 0, true, true, true, 64},
      {"other component's value is not seen",
       [](ParamGroup* r) { setInt(Group(r, kClassCod, -1, 0), ParamKey::SPcod_XYBlock, 0, 0, 4); }, kClassCod, 0, 1,
       ParamKey::SPcod_XYBlock, 0, true, true, false, 0},
      {"own rows without the cell: no fallback",
       [](ParamGroup* r) {
         // Field 1 alone is written, so the record has a row but no field 0. That row is enough to
         // end the search, and the 256 of the main group is not used.
         setInt(Group(r, kClassCod, 0, 1), ParamKey::SPcod_Precincts, 0, 1, 128);
         setInt(Group(r, kClassCod, -1, -1), ParamKey::SPcod_Precincts, 0, 0, 256);
       },
       kClassCod, 0, 1, ParamKey::SPcod_Precincts, 0, true, true, false, 0},
      {"repeat-last row", [](ParamGroup* r) { setInt(r, ParamKey::XYRsiz, 0, 0, 2); }, "SIZ", -1, -1, ParamKey::XYRsiz,
       5, true, true, true, 2},
      {"repeat-last switched off", [](ParamGroup* r) { setInt(r, ParamKey::XYRsiz, 0, 0, 2); }, "SIZ", -1, -1,
       ParamKey::XYRsiz, 5, false, true, false, 0},
      {"no repeat for a per-band record",
       [](ParamGroup* r) { setFloat(Group(r, kClassQcd, -1, -1), ParamKey::Sqcd_S, 0, 0, 0.5f); }, kClassQcd, -1, -1,
       ParamKey::Sqcd_S, 5, true, true, false, 0},
      {"rows inside a grown record stay unset, even repeating",
       [](ParamGroup* r) {
         // Writing rows 1 and 7 makes eight rows. Row 4 lies inside them, so it is not past the
         // end and nothing is repeated for it.
         setInt(r, ParamKey::XYRsiz, 1, 0, 2);
         setInt(r, ParamKey::XYRsiz, 7, 0, 4);
       },
       "SIZ", -1, -1, ParamKey::XYRsiz, 4, true, true, false, 0},
      {"grown record repeats its last row",
       [](ParamGroup* r) {
         // Row 9 is past the eight rows and takes the last one, row 7, which holds 4.
         setInt(r, ParamKey::XYRsiz, 1, 0, 2);
         setInt(r, ParamKey::XYRsiz, 7, 0, 4);
       },
       "SIZ", -1, -1, ParamKey::XYRsiz, 9, true, true, true, 4},
      {"derived record hidden, read inherits",
       [](ParamGroup* r) {
         setInt(Group(r, kClassQcd, 0, 0), ParamKey::Sqcd_R, 0, 0, 9);
         // With derived records excluded, the group's own 9 is skipped as if it had no rows, and
         // the search goes on to the 5 of the main header.
         markDerived(Group(r, kClassQcd, 0, 0), ParamKey::Sqcd_R);
         setInt(Group(r, kClassQcd, -1, -1), ParamKey::Sqcd_R, 0, 0, 5);
       },
       kClassQcd, 0, 0, ParamKey::Sqcd_R, 0, true, false, true, 5},
      {"derived record seen when included",
       [](ParamGroup* r) {
         setInt(Group(r, kClassQcd, 0, 0), ParamKey::Sqcd_R, 0, 0, 9);
         markDerived(Group(r, kClassQcd, 0, 0), ParamKey::Sqcd_R);
       },
       kClassQcd, 0, 0, ParamKey::Sqcd_R, 0, true, true, true, 9},
      {"tile group looks at main only",
       [](ParamGroup* r) {
         // The value 1 belongs to component 0 alone. A tile group speaks for all components, so it
         // passes over it and takes the 3.
         setInt(Group(r, kClassQcd, -1, 0), ParamKey::Sqcd_G, 0, 0, 1);
         setInt(Group(r, kClassQcd, -1, -1), ParamKey::Sqcd_G, 0, 0, 3);
       },
       kClassQcd, 0, -1, ParamKey::Sqcd_G, 0, true, true, true, 3},
  };
  for (const Case& c : cases) {
    auto store = BuildStore(2, 1);
    c.prepare(store.get());
    // Checked after failed reads as well, to show that they write nothing.
    int32_t out = -99;
    // The first true turns inheritance on. The two flags after it come from the case.
    const bool found = getInt(Group(store.get(), c.cls, c.tile, c.component), c.key, c.row, 0, &out, true, c.repeatLast,
                              c.includeDerived);
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(out, c.found ? c.value : -99) << c.name;
  }
}

TEST(ParamStore, InheritOffAndLaterInstancesStayLocal) {
  auto store = BuildStore(1, 1);
  ParamGroup* root = store.get();
  setInt(Group(root, kClassPoc, -1, -1), ParamKey::LPOC_O, 0, 0, 1);
  setInt(Group(root, kClassCod, -1, -1), ParamKey::SGcod_Layers, 0, 0, 4);
  // BuildStore gave tile 0 its instance 0, so this group becomes instance 1. The main header's
  // value reaches instance 0 and not this one, as a later instance stands for itself.
  attach(createPocGroup(), root, 0, -1);
  int32_t out = -1;
  EXPECT_FALSE(getInt(Group(root, kClassPoc, 0, -1, 1), ParamKey::LPOC_O, 0, 0, &out));
  EXPECT_TRUE(getInt(Group(root, kClassPoc, 0, -1, 0), ParamKey::LPOC_O, 0, 0, &out));
  // The last argument switches inheritance off: the 4 in the main header is then invisible to a
  // component group without a value of its own.
  EXPECT_FALSE(getInt(Group(root, kClassCod, 0, 0), ParamKey::SGcod_Layers, 0, 0, &out, false));
  EXPECT_TRUE(getInt(Group(root, kClassCod, 0, 0), ParamKey::SGcod_Layers, 0, 0, &out));
  EXPECT_EQ(out, 4);
}

TEST(ParamStore, RecordsGrowKeepingTheirCells) {
  ParamGroup* root = createStore();
  // Writes rows 0, 3, 6 up to 39, so the row count ends at 40, one above the highest row. Growth
  // has to carry over both the cells and the knowledge of which are set.
  for (int32_t row = 0; row < 40; row += 3) setInt(root, ParamKey::Canvas, row, 1, row * 10);
  ParamRecord* canvas = findRecord(root, ParamKey::Canvas);
  EXPECT_EQ(canvas->rowCount, 40);
  EXPECT_GE(canvas->rowCapacity, 40);
  for (int32_t row = 0; row < 40; row += 3) {
    int32_t out = -1;
    EXPECT_TRUE(getInt(root, ParamKey::Canvas, row, 1, &out));
    EXPECT_EQ(out, row * 10);
    // Presence is kept per cell: field 0 was never written, although field 1 of the same row was.
    EXPECT_FALSE(getInt(root, ParamKey::Canvas, row, 0, &out));
  }
  destroyGroup(root);
}

TEST(ParamStore, DestroyingATileLeavesTheOthers) {
  auto store = BuildStore(3, 3);
  ParamGroup* root = store.get();
  // Starts at 1 to leave out SIZ, the root itself. Destroying a tile's main group leaves the class
  // head in place, so classAt can go on to the next class. A class without a tile 1 gives null and
  // is passed over.
  for (int32_t i = 1; classAt(root, i) != nullptr; ++i) {
    if (ParamGroup* tile = findGroup(classAt(root, i), 1, -1, 0)) destroyGroup(tile);
  }
  EXPECT_EQ(Group(root, kClassCod, 1, -1), nullptr);
  // The component groups go with the tile they belong to.
  EXPECT_EQ(Group(root, kClassQcd, 1, 2), nullptr);
  EXPECT_NE(Group(root, kClassCod, 2, 2), nullptr);
  EXPECT_NE(Group(root, "ORG", 0, -1), nullptr);
  // The list must close over the gap, from tile 0 straight to tile 2.
  EXPECT_EQ(Group(root, kClassCod, 0, -1)->nextTile, Group(root, kClassCod, 2, -1));
}

}  // namespace
}  // namespace txw2
