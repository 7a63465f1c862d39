// SPDX-License-Identifier: BSD-2-Clause
// Packet order of the five progressions and of progression order changes,
// checked on hand-built tiles: each packet handed out is counted as read,
// which is what moves the iterator on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codestream/precinct.h"
#include "tests/codestream/tile_fixture.h"

namespace txw2 {
namespace {

using test::Coding;
using test::TileFixture;

// "r<r>c<c>" per packet (with "p<y>,<x>" and "l<layer>" when asked for).
std::vector<std::string> Walk(TileFixture& f, bool precincts = false, bool layers = false, int limit = 1000) {
  StartIterator(f.iterator);
  std::vector<std::string> order;
  PacketPosition position;
  while (static_cast<int>(order.size()) < limit && NextPacket(f.iterator, &position)) {
    Precinct* precinct = GetPrecinct(&f.cs, position.resolution, position.yIndex, position.xIndex);
    if (precinct == nullptr) break;
    std::string name = "r" + std::to_string(position.resolution->r) + "c" +
                       std::to_string(position.resolution->tileComponent->component);
    if (precincts) name += "p" + std::to_string(position.yIndex) + "," + std::to_string(position.xIndex);
    if (layers) name += "l" + std::to_string(precinct->layersRead);
    order.push_back(name);
    CountPacket(&f.cs, &f.tile, precinct);
  }
  return order;
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

TEST(PacketIterator, FiveOrdersThreeComponentsTwoLevels) {
  const std::string resolutionFirst = "r0c0 r0c1 r0c2 r1c0 r1c1 r1c2 r2c0 r2c1 r2c2";
  const std::string componentFirst = "r0c0 r1c0 r2c0 r0c1 r1c1 r2c1 r0c2 r1c2 r2c2";
  const struct {
    int order;
    const std::string& expected;
  } cases[] = {{kOrderLrcp, resolutionFirst},
               {kOrderRlcp, resolutionFirst},
               {kOrderRpcl, resolutionFirst},
               {kOrderPcrl, componentFirst},
               {kOrderCprl, componentFirst}};
  for (const auto& c : cases) {
    TileFixture f(3, 40, 40, Coding(2), 1);
    ASSERT_TRUE(f.built);
    f.SetOrder(c.order);
    EXPECT_EQ(Join(Walk(f)), c.expected) << "order " << c.order;
    EXPECT_EQ(f.tile.packetsRead, f.tile.packetCount);
  }
}

TEST(PacketIterator, LayersAndPrecinctGrids) {
  {
    TileFixture f(2, 16, 16, Coding(1), 2);
    f.SetOrder(kOrderLrcp);
    EXPECT_EQ(Join(Walk(f, false, true)), "r0c0l0 r0c1l0 r1c0l0 r1c1l0 r0c0l1 r0c1l1 r1c0l1 r1c1l1");
  }
  {
    TileFixture f(2, 16, 16, Coding(1), 2);
    f.SetOrder(kOrderRlcp);
    EXPECT_EQ(Join(Walk(f, false, true)), "r0c0l0 r0c1l0 r0c0l1 r0c1l1 r1c0l0 r1c1l0 r1c0l1 r1c1l1");
  }
  {
    // Layer innermost in the position orders.
    TileFixture f(1, 16, 16, Coding(1), 2);
    f.SetOrder(kOrderCprl);
    EXPECT_EQ(Join(Walk(f, false, true)), "r0c0l0 r0c0l1 r1c0l0 r1c0l1");
  }
  {
    // A 2 x 2 precinct grid at resolution 0 (no levels), y-major.
    TileFixture f(1, 32, 32, Coding(0, 16), 1);
    f.SetOrder(kOrderLrcp);
    EXPECT_EQ(Join(Walk(f, true)), "r0c0p0,0 r0c0p0,1 r0c0p1,0 r0c0p1,1");
  }
  {
    // RPCL over precincts of two sizes on the reference grid: resolution 1
    // has 2 x 2 precincts of 16 (steps of 16), resolution 0 one of 16 (a step
    // of 32): at each position of resolution 1 the component loop runs inside.
    ComponentCoding coding = Coding(1, 16);
    TileFixture f(2, 32, 32, coding, 1);
    f.SetOrder(kOrderRpcl);
    EXPECT_EQ(Join(Walk(f, true)),
              "r0c0p0,0 r0c1p0,0 r1c0p0,0 r1c1p0,0 r1c0p0,1 r1c1p0,1 r1c0p1,0 r1c1p1,0 r1c0p1,1 r1c1p1,1");
  }
}

TEST(PacketIterator, ProgressionOrderChanges) {
  // Resolution start 1: resolution 0 comes only with the second row.
  TileFixture f(2, 16, 16, Coding(2), 1);
  f.AddPocRow(0, {1, 0, 1, 3, 2, kOrderRlcp});
  f.AddPocRow(1, {0, 0, 1, 1, 2, kOrderCprl});
  f.tile.tilePartsRead = 1;
  EXPECT_EQ(Join(Walk(f)), "r1c0 r1c1 r2c0 r2c1 r0c0 r0c1");
}

TEST(PacketIterator, LaterPocInstanceWaitsForItsTilePart) {
  // Instance 1 belongs to the second tile-part: until it has been read the
  // iterator has nothing more to give.
  TileFixture f(1, 16, 16, Coding(1), 1);
  f.AddPocRow(0, {1, 0, 1, 2, 1, kOrderLrcp});
  ParamGroup* second = createPocGroup();
  attach(second, f.cs.parameters.get(), 0, -1);
  for (int field = 0; field < 6; ++field) {
    setInt(second, ParamKey::LPOC_O, 0, field, std::vector<int>{0, 0, 1, 1, 1, kOrderLrcp}[static_cast<size_t>(field)]);
  }
  f.tile.tilePartsRead = 1;
  EXPECT_EQ(Join(Walk(f)), "r1c0");
  f.tile.tilePartsRead = 2;
  PacketPosition position;
  ASSERT_TRUE(NextPacket(f.iterator, &position));
  EXPECT_EQ(position.resolution->r, 0);
  Precinct* precinct = GetPrecinct(&f.cs, position.resolution, 0, 0);
  CountPacket(&f.cs, &f.tile, precinct);
  // Every packet read: none, without looking at the loops.
  EXPECT_EQ(f.tile.packetsRead, f.tile.packetCount);
  EXPECT_FALSE(NextPacket(f.iterator, &position));
}

TEST(PacketIterator, NonPowerOfTwoSubsamplingHasNoPositionOrder) {
  TileFixture f(2, 30, 30, Coding(1), 1, {1, 3});
  f.SetOrder(kOrderRpcl);
  EXPECT_TRUE(Walk(f).empty());
  TileFixture g(2, 30, 30, Coding(1), 1, {1, 3});
  g.SetOrder(kOrderCprl);
  EXPECT_EQ(Join(Walk(g)), "r0c0 r1c0 r0c1 r1c1");
}

}  // namespace
}  // namespace txw2
