// Tier-2 over real frames: every code-block of every band is asked for, which
// must read every packet of the tile once, in codestream order, and give the
// same code-block data whatever the progression order.
#include <gtest/gtest.h>

#include "tests/codestream/tier2_walk.h"
#include "tests/tools/frame_maker.h"

namespace txw2 {
namespace {

using test::MakeFrame;
using test::WalkFrame;

TEST(TileWalk, Smoke) {
  auto made = MakeFrame("walk_smoke", 64, 48, 1, "-n 3");
  ASSERT_TRUE(made.ok()) << made.error;
  auto out = WalkFrame(made.frame, test::DescriptorOf(made.descriptor, made.frame.size()));
  EXPECT_EQ(out.openResult, DEC_OK);
  EXPECT_TRUE(out.fetched);
  EXPECT_EQ(out.firstFailure, DEC_OK);
  EXPECT_EQ(out.packetsRead, out.packetCount);
  EXPECT_TRUE(out.sourceAtEnd);
  EXPECT_EQ(out.chunksInUse, 0);
  EXPECT_EQ(out.precinctsInUse, 0);
}

}  // namespace
}  // namespace txw2
