// SPDX-License-Identifier: BSD-2-Clause
// Precinct records: needed code-blocks and pins, and the release rules of
// their memory (complete and no pins: released; empty: cached until a new
// record is taken while chunks are in use).
#include <gtest/gtest.h>

#include "codec/codestream/band_handover.h"
#include "codec/codestream/code_block_job.h"
#include "codec/codestream/precinct.h"
#include "codec/codestream/tile_walk.h"
#include "codec/common/result_codes.h"
#include "tests/codestream/tile_fixture.h"

namespace txw2 {
namespace {

using test::Coding;
using test::TileFixture;

TEST(Precinct, NeededBlocksFollowTheBandWindow) {
  // 32 x 32, no levels, 8 x 8 blocks, one precinct of 4 x 4 blocks.
  TileFixture f(1, 32, 32, Coding(0), 1);
  Resolution* r0 = &f.tile.components[0].resolutions[0];
  Band* band = &r0->bands[0];
  band->window = Rect{8, 0, 10, 32};  // rows 8..17: block rows 1 and 2
  Precinct* precinct = GetPrecinct(&f.cs, r0, 0, 0);
  ASSERT_NE(precinct, nullptr);
  EXPECT_EQ(precinct->pins, 8);
  EXPECT_EQ(precinct->bands[0].blockArray[0].passes, kPassesDropped);
  EXPECT_EQ(precinct->bands[0].blockArray[4].passes, 0);
  EXPECT_EQ(precinct->bands[0].blockArray[12].passes, kPassesDropped);
  EXPECT_EQ(precinct->nodeCount, 16 + 4 + 1);
  // Outside the scope's components nothing is needed: finished at once.
  f.cs.firstComponent = 1;
  f.cs.componentCount = 1;
  DropTilePrecincts(&f.cs, &f.tile);
  r0->precinctTable.At(0) = PrecinctEntry{};
  precinct = GetPrecinct(&f.cs, r0, 0, 0);
  EXPECT_EQ(precinct->pins, 0);
  EXPECT_TRUE(precinct->finished);
}

TEST(Precinct, ReleasedWhenCompleteAndEveryNeededBlockIsDone) {
  TileFixture f(1, 16, 8, Coding(0), 1);  // two code-blocks, one precinct
  f.tile.progress = TileProgress::kSetUp;
  Resolution* r0 = &f.tile.components[0].resolutions[0];
  Band* band = &r0->bands[0];
  Precinct* precinct = GetPrecinct(&f.cs, r0, 0, 0);
  ASSERT_EQ(precinct->pins, 2);
  // Give the first block a stream, as a packet would.
  precinct->bands[0].blockArray[0].firstChunk = TakeChunk(f.chunks);
  CountPacket(&f.cs, &f.tile, precinct);  // the only layer: complete, tile done
  EXPECT_TRUE(precinct->complete);
  EXPECT_EQ(f.tile.progress, TileProgress::kDone);
  EXPECT_EQ(r0->precinctTable.Peek(0).state, PrecinctState::kValid);  // still pinned

  CodeBlockJob* job = nullptr;
  ASSERT_EQ(HandOverCodeBlock(band, 0, 0, &job), DEC_OK);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->height, 8);
  EXPECT_EQ(job->windowRows, 8);
  CodeBlockDone(band, job);
  EXPECT_EQ(f.chunks->inUse, 0);
  EXPECT_EQ(precinct->pins, 1);
  ASSERT_EQ(HandOverCodeBlock(band, 1, 0, &job), DEC_OK);
  ASSERT_NE(job, nullptr);
  CodeBlockDone(band, job);
  EXPECT_EQ(r0->precinctTable.Peek(0).state, PrecinctState::kReleased);
  EXPECT_EQ(f.allocator->inUse, 0);
  // A released precinct is not handed out again.
  EXPECT_NE(HandOverCodeBlock(band, 0, 0, &job), DEC_OK);
  EXPECT_EQ(job, nullptr);
}

TEST(Precinct, EmptyPrecinctsAreCachedUntilChunksAreInUse) {
  // Two resolutions: the precinct of resolution 0 never gets a layer.
  TileFixture f(1, 16, 16, Coding(1), 1);
  f.tile.progress = TileProgress::kSetUp;
  Resolution* r0 = &f.tile.components[0].resolutions[0];
  Resolution* r1 = &f.tile.components[0].resolutions[1];
  Precinct* empty = GetPrecinct(&f.cs, r0, 0, 0);
  FinishTile(&f.cs, &f.tile);
  EXPECT_TRUE(empty->complete);
  EXPECT_TRUE(empty->empty);
  EXPECT_EQ(r0->precinctTable.Peek(0).state, PrecinctState::kValid);
  FinishTilePrecincts(&f.cs, &f.tile);  // as Release tile does
  EXPECT_TRUE(empty->cached);
  EXPECT_EQ(f.allocator->cachedCount, 1);
  // A new record while no chunk is in use keeps the cache; with one in use
  // the cached precinct is released first.
  Chunk* chunk = TakeChunk(f.chunks);
  GetPrecinct(&f.cs, r1, 0, 0);
  EXPECT_EQ(r0->precinctTable.Peek(0).state, PrecinctState::kReleased);
  EXPECT_EQ(f.allocator->cachedCount, 0);
  ReturnChain(f.chunks, chunk);
}

TEST(ChunkPool, BlocksOf200AreKeptAndReused) {
  ChunkPool pool;
  Chunk* first = TakeChunk(&pool);
  Chunk* last = first;
  for (int i = 1; i < 201; ++i) {
    last->next = TakeChunk(&pool);
    last = last->next;
  }
  EXPECT_EQ(pool.blockCount, 2);
  EXPECT_EQ(pool.inUse, 201);
  ReturnChain(&pool, first);
  EXPECT_EQ(pool.inUse, 0);
  EXPECT_EQ(pool.peak, 201);
  Chunk* again = TakeChunk(&pool);
  EXPECT_EQ(again->next, nullptr);
  EXPECT_EQ(pool.blockCount, 2);
  ReturnChain(&pool, again);
}

}  // namespace
}  // namespace txw2
