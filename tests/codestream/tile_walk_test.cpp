// SPDX-License-Identifier: BSD-2-Clause
// Tier-2 over real frames: asking for every code-block of every band must read
// every packet of the tile once, in codestream order, end exactly at the end of
// the last tile-part, hand back every chunk and precinct record, and give the
// same code-block data whatever the progression order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/codestream/frame_surgery.h"
#include "tests/codestream/tier2_walk.h"
#include "tests/support/conform_encode.h"
#include "tests/support/conform_run.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_seed.h"

namespace txw2 {
namespace {

using test::Encoder;
using test::SourceKind;
using test::SourceShape;

struct Frame {
  std::vector<uint8_t> bytes;
  FrameDescriptor descriptor{};
};

bool MakeFrame(const std::string& name, const SourceShape& sourceShape, const std::string& options, Frame* frame,
               std::string* error) {
  const std::string dir = test::ScratchDir("tier2_" + name);
  test::EncodedPicture encoded;
  if (!test::EncodePicture(sourceShape, Encoder::kOpj, options, dir, &encoded, error)) return false;
  test::MuxedFrame muxed;
  if (!test::MuxCodestream(encoded.codestream, dir, 4, &muxed, error)) return false;
  frame->bytes = muxed.frame;
  frame->descriptor = muxed.descriptor;
  return true;
}

void ExpectCleanWalk(const test::WalkOutcome& out, const std::string& name) {
  EXPECT_EQ(out.openResult, DEC_OK) << name;
  ASSERT_TRUE(out.fetched) << name;
  EXPECT_EQ(out.firstFailure, DEC_OK) << name;
  EXPECT_GT(out.blocks, 0) << name;
  EXPECT_EQ(out.packetsRead, out.packetCount) << name;
  EXPECT_TRUE(out.sourceAtEnd) << name << ": the walk did not end at the end of the frame";
  EXPECT_FALSE(out.endOfData) << name << ": read past the frame";
  EXPECT_EQ(out.chunksInUse, 0) << name;
  EXPECT_EQ(out.precinctsInUse, 0) << name;
}

struct Picture {
  const char* name;
  SourceShape sourceShape;
  const char* options;  // everything but the progression order
  // Tile-part headers count against the encoder's rate budget, so with -TP the
  // layers of different orders need not agree; only the walk itself is checked.
  bool compare;
};

const Picture kPictures[] = {
    {"ycc444_53_layers_precincts",
     {SourceKind::kYcc, 70, 53, 8, 1, 3},
     "-n 3 -r 40,12,1 -c [32,32],[16,16] -b 8,8",
     true},
    {"ycc420_97_sop_eph", {SourceKind::kYcc, 67, 45, 8, 2, 4}, "-I -n 3 -r 4,1 -c [16,16] -b 8,16 -SOP -EPH", true},
    {"ycc410_53_bypass_termall",
     {SourceKind::kYcc, 64, 64, 8, 4, 5},
     "-n 2 -r 20,5,1 -c [32,32],[32,32],[8,8] -b 16,8 -M 5",
     true},
    {"grey12_segmark_tileparts_r",
     {SourceKind::kGrey, 57, 61, 12, 1, 6},
     "-n 4 -r 25,6 -c [16,16] -b 4,4 -M 32 -TP R",
     false},
    {"rgb_97_tileparts_l", {SourceKind::kRgb, 48, 40, 8, 1, 7}, "-I -n 2 -r 20,10,2 -b 8,8 -TP L", false},
};
const char* const kOrders[] = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};

TEST(TileWalk, EveryProgressionReadsEveryPacketOnceWithTheSameBlocks) {
  for (const Picture& picture : kPictures) {
    std::map<test::BlockKey, test::BlockRecord> first;
    for (const char* order : kOrders) {
      const std::string name = std::string(picture.name) + "_" + order;
      Frame frame;
      std::string error;
      ASSERT_TRUE(MakeFrame(name, picture.sourceShape, std::string(picture.options) + " -p " + order, &frame, &error))
          << name << ": " << error;
      const test::WalkOutcome out = test::WalkFrame(frame.bytes, frame.descriptor);
      ExpectCleanWalk(out, name);
      if (!picture.compare) continue;
      if (first.empty()) {
        first = out.records;
        int passes = 0;
        for (const auto& [key, record] : first) passes += record.passes;
        EXPECT_GT(passes, 0) << name;
      } else {
        EXPECT_EQ(out.records.size(), first.size()) << name;
        for (const auto& [key, record] : first) {
          auto it = out.records.find(key);
          ASSERT_NE(it, out.records.end()) << name;
          EXPECT_EQ(it->second.passes, record.passes) << name;
          EXPECT_EQ(it->second.bytes, record.bytes) << name;
          EXPECT_EQ(it->second.missingPlanes, record.missingPlanes) << name;
        }
      }
    }
  }
}

void ExpectSameBlocks(const test::WalkOutcome& out, const test::WalkOutcome& reference, const std::string& name) {
  EXPECT_EQ(out.records.size(), reference.records.size()) << name;
  for (const auto& [key, record] : reference.records) {
    auto it = out.records.find(key);
    ASSERT_NE(it, out.records.end()) << name;
    EXPECT_EQ(it->second.passes, record.passes) << name;
    EXPECT_EQ(it->second.bytes, record.bytes) << name;
    EXPECT_EQ(it->second.missingPlanes, record.missingPlanes) << name;
  }
}

// The packets of a plain LRCP frame, found with tier-2's own reader, put in
// the order of progression order changes (the encoder at hand does not write
// them as the standard orders them): tier-2 must find the same blocks.
TEST(TileWalk, ProgressionOrderChangesAcrossTileParts) {
  Frame plain;
  std::string error;
  ASSERT_TRUE(MakeFrame("poc_plain", {SourceKind::kYcc, 64, 48, 8, 2, 9}, "-n 3 -r 30,10,2 -c [16,16] -b 8,8 -p LRCP",
                        &plain, &error))
      << error;
  const test::WalkOutcome reference = test::WalkFrame(plain.bytes, plain.descriptor);
  ExpectCleanWalk(reference, "poc_plain");
  const test::FrameLayout layout = test::ScanFrame(plain.bytes, plain.descriptor);
  ASSERT_TRUE(layout.ok);
  ASSERT_EQ(static_cast<int32_t>(layout.packets.size()), reference.packetCount);
  struct Case {
    const char* name;
    std::vector<test::PocEntry> entries;
  } cases[] = {
      {"resolution split", {{0, 0, 3, 1, 3, kOrderLrcp}, {1, 0, 3, 3, 3, kOrderCprl}}},
      {"layer split, sent packets skipped", {{0, 0, 1, 3, 3, kOrderRpcl}, {0, 0, 3, 3, 3, kOrderPcrl}}},
      {"resolution 0 only in a later row", {{1, 0, 3, 3, 3, kOrderRpcl}, {0, 0, 3, 1, 3, kOrderRlcp}}},
      {"components and layers",
       {{0, 0, 3, 3, 1, kOrderCprl}, {0, 1, 2, 3, 3, kOrderRlcp}, {0, 1, 3, 3, 3, kOrderLrcp}}},
  };
  for (const Case& c : cases) {
    for (bool split : {false, true}) {
      const std::string name = std::string(c.name) + (split ? ", second tile-part" : "");
      std::vector<uint8_t> frame = test::ReorderByPoc(plain.bytes, layout, c.entries, split);
      FrameDescriptor descriptor = plain.descriptor;
      descriptor.inputLength = static_cast<uint32_t>(frame.size());
      const test::WalkOutcome out = test::WalkFrame(frame, descriptor);
      ExpectCleanWalk(out, name);
      ExpectSameBlocks(out, reference, name);
    }
  }
}

// Packed packet headers: the same frame with its headers moved into PPT
// segments (split into several, so that Zppt order matters) decodes into the
// same code-block streams.
TEST(TileWalk, PackedPacketHeadersGiveTheSameBlocks) {
  for (const char* options :
       {"-n 3 -r 20,6,1 -c [16,16] -b 8,8 -p RLCP", "-I -n 2 -r 10,2 -b 16,16 -SOP -EPH -p CPRL"}) {
    Frame plain;
    std::string error;
    ASSERT_TRUE(MakeFrame("ppt_plain", {SourceKind::kYcc, 61, 47, 8, 1, 11}, options, &plain, &error)) << error;
    const test::WalkOutcome reference = test::WalkFrame(plain.bytes, plain.descriptor);
    ExpectCleanWalk(reference, options);
    const test::FrameLayout layout = test::ScanFrame(plain.bytes, plain.descriptor);
    ASSERT_TRUE(layout.ok) << options;
    for (size_t piece : {size_t{40}, size_t{65000}}) {
      std::vector<uint8_t> frame = test::PackHeaders(plain.bytes, layout, piece);
      FrameDescriptor descriptor = plain.descriptor;
      descriptor.inputLength = static_cast<uint32_t>(frame.size());
      const test::WalkOutcome out = test::WalkFrame(frame, descriptor);
      const std::string name = std::string(options) + " in pieces of " + std::to_string(piece);
      ExpectCleanWalk(out, name);
      ExpectSameBlocks(out, reference, name);
    }
  }
}

// Truncations and byte flips never crash, never read past the frame (the walk
// runs on an exactly sized copy under the sanitizers) and end with a code
// from the table.
TEST(TileWalk, DamagedFramesEndWithACodeFromTheTable) {
  const uint32_t seed = test::PrintedSeed("damaged frames");
  std::mt19937 random(seed);
  const auto known = [](int32_t code) {
    return code == DEC_OK || code == DEC_ERR_DATA || code == DEC_ERR_PARAM || code == DEC_ERR_MARKER;
  };
  std::vector<Frame> frames;
  for (const Picture& picture : {kPictures[1], kPictures[3]}) {
    Frame frame;
    std::string error;
    ASSERT_TRUE(MakeFrame(std::string("damage_") + picture.name, picture.sourceShape,
                          std::string(picture.options) + " -p RPCL", &frame, &error))
        << error;
    frames.push_back(frame);
  }
  // The first one again with its headers packed into PPT segments.
  const test::FrameLayout layout = test::ScanFrame(frames[0].bytes, frames[0].descriptor);
  ASSERT_TRUE(layout.ok);
  Frame packed = frames[0];
  packed.bytes = test::PackHeaders(frames[0].bytes, layout, 50);
  frames.push_back(packed);
  for (const Frame& frame : frames) {
    for (int round = 0; round < 120; ++round) {
      std::vector<uint8_t> bytes = frame.bytes;
      if (round % 2 == 0) {
        bytes.resize(random() % bytes.size());
      } else {
        for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips) {
          bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
      }
      FrameDescriptor descriptor = frame.descriptor;
      descriptor.inputLength = static_cast<uint32_t>(bytes.size());
      const test::WalkOutcome out = test::WalkFrame(bytes, descriptor);
      EXPECT_TRUE(known(out.openResult)) << "seed " << seed << " round " << round;
      EXPECT_TRUE(known(out.firstFailure)) << "seed " << seed << " round " << round;
      if (out.fetched) {
        EXPECT_EQ(out.chunksInUse, 0) << "seed " << seed << " round " << round;
        EXPECT_EQ(out.precinctsInUse, 0) << "seed " << seed << " round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace txw2
