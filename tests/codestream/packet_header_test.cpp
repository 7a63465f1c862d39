// SPDX-License-Identifier: BSD-2-Clause
// Packet header decoding: bit stuffing, tag trees, pass codewords, codeword
// segments and the code-block stream a header and body leave behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codec/codestream/byte_source.h"
#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/code_block_header.h"
#include "codec/codestream/header_bit_reader.h"
#include "codec/codestream/tag_tree.h"
#include "codec/common/result_codes.h"
#include "tests/codestream/header_bit_writer.h"
#include "tests/support/test_seed.h"

namespace txw2 {
namespace {

using test::HeaderBitWriter;

// Returns the bits as text, so that a failed comparison shows the position of the wrong bit.
std::string ReadAll(const std::vector<uint8_t>& bytes, int bitCount) {
  ByteSource source;
  InitByteSource(&source, bytes.data(), static_cast<uint32_t>(bytes.size()));
  HeaderBitReader bits;
  StartBitReader(&bits, &source);
  std::string out;
  for (int i = 0; i < bitCount; ++i) out += ReadBit(&bits) ? '1' : '0';
  return out;
}

TEST(HeaderBitReader, StuffedBitAfterFFIsSkipped) {
  // The byte after 0xFF gives 7 bits. In 0xFF 0x40 0x80 the top bit of 0x40 is dropped, leaving
  // 1000000, and the byte after that is read in full again. In 0xFF 0xFF 0x00 the second 0xFF
  // gives 7 bits but still counts as 0xFF, so 0x00 loses a bit too: 8 + 7 + 7 = 22.
  struct Case {
    std::vector<uint8_t> bytes;
    int bits;
    const char* expected;
  } cases[] = {
      {{0xA5}, 8, "10100101"},
      {{0xFF, 0x7F},
       15,
       "11111111"
       "1111111"},
      {{0xFF, 0x40, 0x80},
       16,
       "11111111"
       "1000000"
       "1"},
      {{0xFF, 0xFF, 0x00},
       22,
       "11111111"
       "1111111"
       "0000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes, c.bits), c.expected);
}

TEST(HeaderBitReader, ReadsPastTheEndGiveZerosAndSetEndOfData) {
  const uint8_t byte = 0x80;
  ByteSource source;
  InitByteSource(&source, &byte, 1);
  HeaderBitReader bits;
  StartBitReader(&bits, &source);
  EXPECT_EQ(ReadBits(&bits, 8), 0x80u);
  // Using up the last byte is not an error yet; the flag is raised by the first bit wanted beyond
  // it.
  EXPECT_FALSE(source.endOfData);
  EXPECT_EQ(ReadBits(&bits, 12), 0u);
  EXPECT_TRUE(source.endOfData);
  EXPECT_EQ(ReadBits(&bits, 0), 0u);
}

TEST(HeaderBitReader, HeaderEndingInFFTakesTheStuffingByte) {
  const std::vector<uint8_t> bytes = {0xFF, 0x00, 0x12};
  ByteSource source;
  InitByteSource(&source, bytes.data(), 3);
  HeaderBitReader bits;
  StartBitReader(&bits, &source);
  EXPECT_EQ(ReadBits(&bits, 8), 0xFFu);
  EndBitReader(&bits);
  // 0x00 belongs to the header although none of its bits were read. Left in place, it would be
  // taken for the first byte of what follows.
  EXPECT_EQ(source.consumed, 2);
  // A header that does not end in 0xFF takes nothing more.
  StartBitReader(&bits, &source);
  EXPECT_EQ(ReadBits(&bits, 8), 0x12u);
  EndBitReader(&bits);
  // The reader was started again where the source stood, on the third byte. Ending on 0x12 looks
  // for no stuffing byte, which is why endOfData stays clear at the very end of the data.
  EXPECT_EQ(source.consumed, 3);
  EXPECT_FALSE(source.endOfData);
}

TEST(PassCount, CodewordsOfTableB4) {
  struct Case {
    // A group of all ones leads to the next longer form. 1110 is 3 + 2 = 5; 1111 opens a 5-bit
    // group, where 11110 is 6 + 30 = 36; nine ones open a 7-bit group, from 37 + 0 up to 37 + 127
    // = 164.
    const char* bits;
    int passes;
  } cases[] = {
      {"0", 1},
      {"10", 2},
      {"1100", 3},
      {"1110", 5},
      {"111100000", 6},
      {"111111110", 36},
      {"1111111110000000", 37},
      {"1111111111111111", 164},
  };
  for (const Case& c : cases) {
    HeaderBitWriter w;
    w.Pattern(c.bits);
    w.Pattern("1");  // a marker bit behind the codeword
    // The padding is 0 bits, so a reader that runs past the marker bit finds a 0 there.
    const std::vector<uint8_t> bytes = w.Finish();
    ByteSource source;
    InitByteSource(&source, bytes.data(), static_cast<uint32_t>(bytes.size()));
    HeaderBitReader bits;
    StartBitReader(&bits, &source);
    EXPECT_EQ(ReadPassCount(&bits), c.passes) << c.bits;
    EXPECT_EQ(ReadBit(&bits), 1u) << c.bits << " read too few or too many bits";
  }
}

TEST(SegmentPasses, SplitsByModes) {
  struct Case {
    uint32_t modes;
    // Passes counted in earlier packets. The split depends on the position in the whole block, not
    // in the packet.
    int counted;
    int passes;
    // Mode 0x00 keeps everything in one segment and 0x04 gives each pass its own. Mode 0x01 takes
    // the first ten passes together, then 2 and 1 in turn. From pass 4, 7 passes split into 10 - 4
    // = 6 and 1. From pass 11 the pair 10, 11 is half done, so 1 is followed by the single pass 12
    // and then by pass 13, whose partner is not in this packet.
    std::vector<int> segments;
  } cases[] = {
      {0x00, 0, 12, {12}},     {0x00, 7, 5, {5}},        {0x01, 0, 12, {10, 2}}, {0x01, 0, 16, {10, 2, 1, 2, 1}},
      {0x01, 4, 7, {6, 1}},    {0x01, 11, 3, {1, 1, 1}}, {0x01, 12, 3, {1, 2}},  {0x04, 0, 3, {1, 1, 1}},
      {0x05, 8, 3, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<int> got;
    int p = c.counted;
    for (int left = c.passes; left > 0;) {
      // Has to return at least 1 and at most left, or the loop would not end at 0.
      const int k = SegmentPasses(c.modes, p, left);
      got.push_back(k);
      p += k;
      left -= k;
    }
    EXPECT_EQ(got, c.segments) << "modes " << c.modes << " from pass " << c.counted;
  }
}

TEST(TagTree, LevelsAndParents) {
  EXPECT_EQ(TagTreeNodeCount(3, 2), 9);  // 3 x 2, 2 x 1, 1 x 1
  EXPECT_EQ(TagTreeNodeCount(1, 1), 1);
  // Each level halves both sides, rounding up, until one node is left: 5, 3, 2, 1.
  EXPECT_EQ(TagTreeNodeCount(1, 5), 5 + 3 + 2 + 1);
  EXPECT_EQ(TagTreeNodeCount(0, 4), 0);
  // Code-block records serve as tree nodes: leaves first, row by row, then each coarser level,
  // with the root last.
  CodeBlock nodes[9] = {};
  ASSERT_EQ(LinkTagTree(nodes, 3, 2), 9);
  EXPECT_EQ(nodes[0].parent, &nodes[6]);
  EXPECT_EQ(nodes[3].parent, &nodes[6]);  // (1, 1) -> (0, 0) of level 1
  EXPECT_EQ(nodes[4].parent, &nodes[7]);  // (2, 0) -> (1, 0)
  EXPECT_EQ(nodes[6].parent, &nodes[8]);
  EXPECT_EQ(nodes[7].parent, &nodes[8]);
  // The missing parent marks the root, where a walk up the tree stops.
  EXPECT_EQ(nodes[8].parent, nullptr);
}

// A tag-tree encoder written from the definition of B.10.2, used to check the
// decoder bit for bit.
class TagTreeEncoder {
 public:
  TagTreeEncoder(int rows, int columns, std::vector<int> values) {
    // Both sides must be at least 1; a side of 0 stays 0 when halved and never reaches the 1 x 1
    // level that ends the loop.
    for (int r = rows, c = columns;; r = (r + 1) / 2, c = (c + 1) / 2) {
      levels_.push_back({r, c, static_cast<int>(value_.size())});
      // Starts above any value used here, so that the minimum below replaces it.
      value_.resize(value_.size() + static_cast<size_t>(r * c), 1 << 30);
      if (r == 1 && c == 1) break;
    }
    for (size_t i = 0; i < values.size(); ++i) value_[i] = values[i];
    for (size_t l = 1; l < levels_.size(); ++l) {  // parents hold the minimum
      for (int u = 0; u < levels_[l - 1].rows; ++u) {
        for (int v = 0; v < levels_[l - 1].columns; ++v) {
          // A parent covers up to 2 x 2 children, found by halving their row and column.
          int& parent = value_[Index(l, u >> 1, v >> 1)];
          parent = std::min(parent, value_[Index(l - 1, u, v)]);
        }
      }
    }
    // low_ is the bound already told to the decoder for a node, and known_ says that its closing 1
    // bit has been written. Both last from call to call, so a later layer writes just the bits
    // that are new.
    low_.assign(value_.size(), 0);
    known_.assign(value_.size(), false);
  }
  void Encode(HeaderBitWriter& w, int u, int v, int threshold) {
    std::vector<int> path;
    // Collected from the leaf up but inserted in front, so that the path runs from the root to the
    // leaf.
    for (size_t l = 0; l < levels_.size(); ++l) path.insert(path.begin(), Index(l, u >> l, v >> l));
    int low = 0;
    for (int node : path) {
      // A child is never below its parent, so the bound reached there carries over without bits.
      // If the node already has a higher bound, the walk goes on from that one.
      if (low_[node] < low)
        low_[node] = low;
      else
        low = low_[node];
      // A 0 says that the value is above low, a 1 that it equals low. Value 2 on a fresh single
      // node gives 0, 0, 1 at threshold 3. At threshold 1 it gives just 0, and a later call with
      // threshold 3 adds 0, 1.
      while (low < threshold) {
        if (low >= value_[node]) {
          if (!known_[node]) {
            w.Bit(1);
            known_[node] = true;
          }
          break;
        }
        w.Bit(0);
        ++low;
      }
      low_[node] = low;
    }
  }

 private:
  struct Level {
    int rows, columns, offset;
  };
  // Nodes of a level are stored row by row behind those of the finer levels, the same order as in
  // the decoder's array.
  int Index(size_t l, int u, int v) const { return levels_[l].offset + u * levels_[l].columns + v; }
  std::vector<Level> levels_;
  std::vector<int> value_, low_;
  std::vector<bool> known_;
};

TEST(TagTree, AgreesWithAnEncoderAcrossLayers) {
  const uint32_t seed = test::PrintedSeed("packet headers");
  std::mt19937 random(seed);
  for (int round = 0; round < 200; ++round) {
    const int rows = 1 + static_cast<int>(random() % 5);
    const int columns = 1 + static_cast<int>(random() % 5);
    std::vector<int> values(static_cast<size_t>(rows * columns));
    for (int& v : values) v = static_cast<int>(random() % 6);
    TagTreeEncoder encoder(rows, columns, values);
    HeaderBitWriter w;
    // Layer by layer, every leaf is tested at threshold layer + 1 until known.
    std::vector<std::pair<int, int>> order;
    for (int layer = 0; layer < 6; ++layer) {
      for (int i = 0; i < rows * columns; ++i) {
        // A leaf with value 2 is tested in layers 0, 1 and 2 and then no more, as a real header
        // sends no tag-tree bits for a block already included.
        if (values[static_cast<size_t>(i)] >= layer) {
          encoder.Encode(w, i / columns, i % columns, layer + 1);
          // The decoder has to repeat the walks in exactly this order, because shared ancestors
          // are coded by whichever leaf comes first.
          order.push_back({i, layer});
        }
      }
    }
    const std::vector<uint8_t> bytes = w.Finish();
    std::vector<CodeBlock> nodes(static_cast<size_t>(TagTreeNodeCount(rows, columns)));
    LinkTagTree(nodes.data(), rows, columns);
    ByteSource source;
    InitByteSource(&source, bytes.data(), static_cast<uint32_t>(bytes.size()));
    HeaderBitReader bits;
    StartBitReader(&bits, &source);
    for (auto [i, layer] : order) {
      CodeBlock* leaf = &nodes[static_cast<size_t>(i)];
      WalkTagTree<InclusionTree>(leaf, static_cast<uint32_t>(layer) + 1u, [&bits] { return ReadBit(&bits); });
      // dataLength is no byte count during these walks. It holds the state of the tree, and the
      // value is settled once inclusion lies below it.
      const bool known = leaf->inclusion < leaf->dataLength;
      ASSERT_EQ(known, values[static_cast<size_t>(i)] == layer) << "seed " << seed;
      if (known) {
        ASSERT_EQ(leaf->inclusion, layer) << "seed " << seed;
      }
    }
    EndBitReader(&bits);
    EXPECT_FALSE(source.endOfData) << "seed " << seed;
    // Decoder and writer must agree on the total length too, including a stuffing byte after a
    // final 0xFF.
    EXPECT_EQ(source.cursor, source.end) << "seed " << seed;
    // All nodes but the root still have their parent: walking must leave the links alone.
    for (size_t n = 0; n + 1 < nodes.size(); ++n) ASSERT_NE(nodes[n].parent, nullptr);
  }
}

// The bytes of a code-block stream, chunk by chunk.
std::vector<uint8_t> StreamBytes(const CodeBlock& block) {
  std::vector<uint8_t> out;
  for (const Chunk* c = block.firstChunk; c != nullptr; c = c->next) {
    // Chunks in front of the cursor are full; the cursor's chunk holds cursorOffset bytes. A block
    // without chunks gives an empty result.
    const int n = c == block.cursorChunk ? block.cursorOffset : kChunkDataBytes;
    out.insert(out.end(), c->data, c->data + n);
  }
  return out;
}

struct OneBlockPacket {
  // source points into this buffer and bits reads through source, so the packet must stay in place
  // and bytes unchanged while either is in use.
  std::vector<uint8_t> bytes;
  ByteSource source;
  HeaderBitReader bits;
  void Start(HeaderBitWriter& w, const std::vector<uint8_t>& body) {
    // Header bits are padded to whole bytes first, so the body starts on a byte boundary.
    bytes = w.Finish();
    bytes.insert(bytes.end(), body.begin(), body.end());
    InitByteSource(&source, bytes.data(), static_cast<uint32_t>(bytes.size()));
    StartBitReader(&bits, &source);
  }
};

TEST(BlockHeader, TwoPacketStream) {
  ChunkPool pool;
  // All zero is the state before the first inclusion.
  CodeBlock block = {};
  // Layer 0 in plain mode: one segment; layer 1 under TERMALL: one per pass.
  block.modes = 0x00;
  HeaderBitWriter w;
  w.Pattern("1");     // inclusion: value 0 at threshold 1
  w.Pattern("001");   // zero bit-planes 2
  w.Pattern("1100");  // 3 passes
  w.Pattern("0");     // no Lblock increase
  w.Pattern("1010");  // length 10 in 3 + floor(log2 3) bits
  std::vector<uint8_t> body1(10);
  for (int i = 0; i < 10; ++i) body1[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
  OneBlockPacket packet;
  packet.Start(w, body1);
  int32_t result = DEC_OK;
  // Preset to a value no header yields, so that the count checked below must come from the call.
  int32_t bodyBytes = -1;
  result = ReadBlockHeader(&block, &packet.bits, &pool, 0, &bodyBytes);
  EXPECT_EQ(bodyBytes, 10);
  ASSERT_EQ(result, DEC_OK);
  // The 13 header bits fill two bytes, 0x9C and 0x50. There is no final 0xFF and so no stuffing
  // byte, and the source already stands on the body.
  ReadBlockBody(&block, &packet.source, &pool);
  EXPECT_EQ(block.zeroPlanes, 2);
  EXPECT_EQ(block.lblock, 3);
  EXPECT_EQ(block.passes, 3);

  // Layer 1: two passes under TERMALL, segments of 33 and 4 bytes (the first
  // needs an Lblock increase to 6 bits).
  block.modes = 0x04;
  HeaderBitWriter w2;
  // A block included before needs a single bit, not a tag-tree walk.
  w2.Pattern("1");     // included again
  w2.Pattern("10");    // 2 passes
  w2.Pattern("1110");  // Lblock 3 -> 6
  // Under TERMALL a segment has one pass and adds floor(log2 1) = 0 bits. 33 does not fit in 5
  // bits, and the raised Lblock applies to the 4 behind it as well.
  w2.Bits(33, 6);
  w2.Bits(4, 6);
  std::vector<uint8_t> body2(37, 0x5C);
  OneBlockPacket packet2;
  packet2.Start(w2, body2);
  bodyBytes = -1;
  result = ReadBlockHeader(&block, &packet2.bits, &pool, 1, &bodyBytes);
  EXPECT_EQ(bodyBytes, 37);
  ASSERT_EQ(result, DEC_OK);
  EndBitReader(&packet2.bits);
  ReadBlockBody(&block, &packet2.source, &pool);
  EXPECT_EQ(packet2.source.cursor, packet2.source.end);

  std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x0A, 0x03};
  expected.insert(expected.end(), body1.begin(), body1.end());
  // Layer 1 with two records: 33 bytes with the flag for another record, then 4 bytes, one pass
  // each.
  const std::vector<uint8_t> second = {0x00, 0x01, 0x80, 33, 0x01, 0x00, 4, 0x01};
  expected.insert(expected.end(), second.begin(), second.end());
  expected.insert(expected.end(), body2.begin(), body2.end());
  EXPECT_EQ(StreamBytes(block), expected);
  // 10 + 33 + 4: segment bytes only. The stream itself has 5 + 10 + 8 + 37 = 60 bytes, which two
  // chunks (56) cannot hold.
  EXPECT_EQ(block.dataLength, 47);
  EXPECT_EQ(block.passes, 5);
  EXPECT_EQ(block.passesCounted, 5);
  EXPECT_EQ(pool.inUse, 3);  // 60 bytes in chunks of 28
  ReturnChain(&pool, block.firstChunk);
  EXPECT_EQ(pool.inUse, 0);
}

TEST(BlockHeader, BypassTwelvePassesGiveTwoRecords) {
  ChunkPool pool;
  CodeBlock block = {};
  block.modes = 0x01;
  HeaderBitWriter w;
  w.Pattern("1");           // included in layer 0
  w.Pattern("1");           // no missing bit-planes
  // After 1111 the five bits 00110 are 6, and 6 + 6 = 12.
  w.Pattern("1111 00110");  // 12 passes
  w.Pattern("0");
  // The width depends on the passes of each segment, so the two lengths differ: 3 + 3 = 6 bits and
  // 3 + 1 = 4 bits.
  w.Bits(20, 3 + 3);  // 10 passes: Lblock + floor(log2 10)
  w.Bits(3, 3 + 1);   // 2 passes
  OneBlockPacket packet;
  packet.Start(w, std::vector<uint8_t>(23, 0x11));
  int32_t result = DEC_OK;
  int32_t bodyBytes = -1;
  result = ReadBlockHeader(&block, &packet.bits, &pool, 0, &bodyBytes);
  EXPECT_EQ(bodyBytes, 23);
  ASSERT_EQ(result, DEC_OK);
  ReadBlockBody(&block, &packet.source, &pool);
  const std::vector<uint8_t> stream = StreamBytes(block);
  ASSERT_GE(stream.size(), 8u);
  // Layer 0, then 20 bytes and 10 passes with the flag for another record, then 3 bytes and 2
  // passes.
  EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 8),
            (std::vector<uint8_t>{0x00, 0x00, 0x80, 20, 10, 0x00, 3, 2}));
  ReturnChain(&pool, block.firstChunk);
}

TEST(BlockHeader, DroppedBlockIsParsedButKeepsNoData) {
  ChunkPool pool;
  CodeBlock block = {};
  block.passes = kPassesDropped;
  HeaderBitWriter w;
  // Two passes widen the length field to 3 + 1 = 4 bits, and 1011 is 11.
  w.Pattern("1 01 10 0 1011");  // included, 1 zero plane, 2 passes, length 11
  OneBlockPacket packet;
  packet.Start(w, std::vector<uint8_t>(11, 0x22));
  int32_t result = DEC_OK;
  int32_t bodyBytes = -1;
  result = ReadBlockHeader(&block, &packet.bits, &pool, 0, &bodyBytes);
  // The length is still reported, because the body has to be stepped over to reach the next
  // block's data.
  EXPECT_EQ(bodyBytes, 11);
  ReadBlockBody(&block, &packet.source, &pool);
  EXPECT_EQ(result, DEC_OK);
  EXPECT_EQ(packet.source.cursor, packet.source.end);
  EXPECT_EQ(block.firstChunk, nullptr);
  EXPECT_EQ(block.passes, kPassesDropped);
  // The running count goes on although passes keeps its mark: splitting later passes into segments
  // depends on it.
  EXPECT_EQ(block.passesCounted, 2);
  EXPECT_EQ(block.zeroPlanes, 1);
  EXPECT_EQ(pool.inUse, 0);
}

TEST(BlockHeader, NotIncludedAndWideLengthFields) {
  ChunkPool pool;
  // Not included in layer 0 (inclusion value 1): one 0 bit, nothing stored.
  CodeBlock later = {};
  HeaderBitWriter w;
  // At threshold 1 the 0 says that the inclusion value is at least 1, so the header of this block
  // ends here.
  w.Pattern("0");
  OneBlockPacket packet;
  packet.Start(w, {});
  int32_t result = DEC_OK;
  int32_t bodyBytes = -1;
  result = ReadBlockHeader(&later, &packet.bits, &pool, 0, &bodyBytes);
  EXPECT_EQ(bodyBytes, 0);
  EXPECT_EQ(result, DEC_OK);
  // Stays 0 until the block is included for the first time.
  EXPECT_EQ(later.lblock, 0);
  EXPECT_EQ(later.firstChunk, nullptr);

  // Lblock raised to 255: a 256-bit length field of value 7 is read whole.
  CodeBlock wide = {};
  HeaderBitWriter w2;
  // Included, no missing bit-planes, one pass, which adds no bits to the length field.
  w2.Pattern("1 1 0");
  // 252 increments take Lblock from 3 to 255, the highest value accepted.
  for (int i = 3; i < 255; ++i) w2.Bit(1);
  w2.Bit(0);
  // 252 zeros and the 3 bits of the 7 fill the field of Lblock bits. Such a field is far wider
  // than an integer, so the reader has to take it bit by bit or in parts without losing its place.
  w2.Bits(0, 252);
  w2.Bits(7, 3);
  w2.Pattern("1");  // a marker bit behind the field
  OneBlockPacket packet2;
  packet2.Start(w2, {});
  bodyBytes = -1;
  result = ReadBlockHeader(&wide, &packet2.bits, &pool, 0, &bodyBytes);
  EXPECT_EQ(bodyBytes, 7);
  EXPECT_EQ(result, DEC_OK);
  EXPECT_EQ(wide.lblock, 255);
  EXPECT_EQ(ReadBit(&packet2.bits), 1u);
  ReturnChain(&pool, wide.firstChunk);
}

TEST(BlockHeader, DataErrors) {
  struct Case {
    const char* name;
    // In the first case layer 1 tests at threshold 2, and the immediate 1 bit means value 0: the
    // block should have been included in layer 0 already.
    int layer;
    uint32_t dataLengthBefore;  // bytes already recorded (0: first inclusion)
    // 0x04 lets one packet carry three segments of 30000 bytes. Each is below 32768, but the sum
    // of 90000 exceeds the 65535 that the 16-bit dataLength can hold.
    uint32_t modes;
    // Thirteen ones widen the length field to 3 + 13 = 16 bits, enough to write 32768, which would
    // collide with the flag bit of a record. 253 ones would raise Lblock to 256. In the last case
    // 65000 + 1024 = 66024 passes the 16-bit limit across packets.
    std::string bits;
  } cases[] = {
      {"first inclusion in a later layer than announced", 1, 0, 0, "1"},
      {"75 zero bit-planes", 0, 0, 0, "1" + std::string(75, '0') + "1"},
      {"Lblock increase beyond 255", 0, 0, 0, "1 1 0" + std::string(253, '1')},
      {"segment length 32768", 0, 0, 0, "1 1 0 1111111111111 0 1000000000000000"},
      {"65536 bytes of one block in one packet", 0, 0, 0x04,
       "1 1 1100 111111111111 0 111010100110000 111010100110000 111010100110000"},
      {"65536 bytes in the stream of one block", 1, 65000, 0, "1 0 1111111111111 0 0000010000000000"},
  };
  for (const Case& c : cases) {
    ChunkPool pool;
    CodeBlock block = {};
    block.modes = static_cast<uint8_t>(c.modes);
    if (c.dataLengthBefore != 0) {  // a block included before with data kept
      // Marks the block as included before, so that its header starts with the single inclusion
      // bit.
      block.lblock = 3;
      block.dataLength = static_cast<uint16_t>(c.dataLengthBefore);
      // Such a block also needs a chunk with a valid cursor, since new records are appended there.
      block.firstChunk = block.cursorChunk = TakeChunk(&pool);
    }
    HeaderBitWriter w;
    w.Pattern(c.bits);
    OneBlockPacket packet;
    // No body is supplied: the error must come from the header alone.
    packet.Start(w, {});
    int32_t result = DEC_OK;
    int32_t bodyBytes = -1;
    result = ReadBlockHeader(&block, &packet.bits, &pool, c.layer, &bodyBytes);
    // After an error no body bytes are announced, so a caller that adds up the lengths is not
    // misled by a refused one.
    EXPECT_EQ(bodyBytes, 0) << c.name;
    EXPECT_EQ(result, DEC_ERR_DATA) << c.name;
    ReturnChain(&pool, block.firstChunk);
  }
}

}  // namespace
}  // namespace txw2
