// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/gather_segments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/blockdec/entropy/code_block_decoder.h"
#include "tests/support/block_encoder.h"
#include "tests/support/test_seed.h"

namespace txw2 {
namespace {

// A code-block stream laid into chunks as the packet reader leaves it: the
// cursor at the writer's end.
struct Stream {
  // Owns the storage that the next links and the pointers in block refer to. A Stream must
  // therefore outlive every use of its block, and a copy would leave its block pointing into the
  // original's chunks.
  std::vector<Chunk> chunks;
  CodeBlock block{};

  Stream(const std::vector<uint8_t>& bytes, int32_t dataBytes, int32_t passes, uint8_t zeroPlanes) {
    // Rounds up to whole chunks. An empty stream still gets one, so that chunks.back() and the
    // cursor exist. With 28 data bytes to a chunk, the 35 bytes of TwoPacketStream give (35 + 27)
    // / 28 = 2 chunks.
    const size_t count = bytes.empty() ? 1 : (bytes.size() + kChunkDataBytes - 1) / kChunkDataBytes;
    chunks.resize(count);
    for (size_t i = 0; i < count; ++i) {
      chunks[i].next = i + 1 < count ? &chunks[i + 1] : nullptr;
      // Bytes behind the cursor hold 0xEE instead of 0, so a gather that reads too far picks up
      // values that stand out in the comparisons.
      std::memset(chunks[i].data, 0xEE, kChunkDataBytes);
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
      chunks[i / kChunkDataBytes].data[i % kChunkDataBytes] = bytes[i];
    }
    block.firstChunk = chunks.data();
    block.cursorChunk = &chunks.back();
    // Bytes used in the last chunk: 35 - 28 = 7 for the two-packet stream. A last chunk that is
    // exactly full gives kChunkDataBytes, not 0.
    block.cursorOffset = static_cast<uint8_t>(bytes.size() - (count - 1) * kChunkDataBytes);
    block.zeroPlanes = zeroPlanes;
    // Any value but 0 marks the block as included before; BlocksWithoutDataGatherNothing clears it
    // again for that reason.
    block.lblock = 3;
    // Counts segment bytes without the layer and record bytes between them, so it is passed in and
    // not taken from bytes.size(): 22 against 35 for the two-packet stream. It must fit 16 bits,
    // and passes 8.
    block.dataLength = static_cast<uint16_t>(dataBytes);
    block.passes = static_cast<uint8_t>(passes);
  }
};

void Append(std::vector<uint8_t>* out, std::initializer_list<int> bytes) {
  for (int b : bytes) out->push_back(static_cast<uint8_t>(b));
}

std::vector<uint8_t> Filler(int32_t count, int32_t seed) {
  std::vector<uint8_t> bytes;
  // With the seeds 1, 100 and 200 used below the three runs share no value (1..28, 100..112,
  // 200..218), so a segment copied from the wrong place shows.
  for (int32_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(seed + 3 * i));
  return bytes;
}

// Two packets: the first with one segment of 10 bytes and 3 passes, the
// second with two segments (5 bytes / 2 passes, 7 bytes / 1 pass); the
// stream spans two chunks.
std::vector<uint8_t> TwoPacketStream(std::vector<uint8_t>* data) {
  std::vector<uint8_t> s;
  const std::vector<uint8_t> a = Filler(10, 1), b = Filler(5, 100), c = Filler(7, 200);
  // A packet starts with its layer in two bytes, high byte first. Records of three bytes follow: a
  // 15-bit length and a pass count.
  Append(&s, {0x00, 0x00, 0x00, 0x0A, 0x03});
  s.insert(s.end(), a.begin(), a.end());
  // Layer 1. The top bit of 0x80 0x05 says that another record follows; 0x00 0x07 lacks it and is
  // the last. Both records stand in front of both bodies.
  Append(&s, {0x00, 0x01, 0x80, 0x05, 0x02, 0x00, 0x07, 0x01});
  s.insert(s.end(), b.begin(), b.end());
  s.insert(s.end(), c.begin(), c.end());
  *data = a;
  data->insert(data->end(), b.begin(), b.end());
  data->insert(data->end(), c.begin(), c.end());
  return s;
}

TEST(GatherSegments, CollectsPassLengthsAndBytesAcrossPacketsAndChunks) {
  std::vector<uint8_t> data;
  // The totals of the three records: 10 + 5 + 7 bytes and 3 + 2 + 1 passes.
  Stream stream(TwoPacketStream(&data), 22, 6, 4);
  CodeBlockJob job;
  GatherSegments(&job, &stream.block, 5);
  EXPECT_EQ(job.missingPlanes, 4);
  ASSERT_EQ(job.passCount, 6);
  // The bytes of a segment are booked on its first pass and its other passes get 0. The segments
  // start at passes 0, 3 and 5.
  EXPECT_EQ(std::vector<int32_t>(job.passLengths, job.passLengths + 6), (std::vector<int32_t>{10, 0, 0, 5, 0, 7}));
  EXPECT_EQ(std::vector<uint8_t>(job.data, job.data + 22), data);
  // The buffer has to offer kJobDataSlack bytes behind the gathered data as well.
  EXPECT_GE(job.dataCapacity, 22 + kJobDataSlack);
}

TEST(GatherSegments, StopsAtLayerLimitAndAtIncompletePasses) {
  struct Case {
    const char* what;
    // Exclusive: limit 1 admits layer 0 with its 3 passes and 10 bytes, limit 0 admits nothing.
    int32_t layerLimit;
    // A record limit that holds even if the stream has more: with 20, the segments of 10 and 5
    // bytes fit, but 15 + 7 = 22 does not, so the last one is left out whole.
    int32_t dataBytes;  // the record's byte count
    // The stream has 35 bytes. Cutting 2 ends it inside the last 7-byte segment; cutting 30 leaves
    // the first layer and record bytes without any body.
    size_t streamCut;   // bytes removed from the end of the stream
    // Passes of whole segments. A segment that is cut adds neither passes nor bytes.
    int32_t passCount;
    int32_t copied;
  } cases[] = {
      {"layer limit 1", 1, 22, 0, 3, 10},
      {"layer limit 0", 0, 22, 0, 0, 0},
      {"stream ends inside the last segment", 5, 22, 2, 5, 15},
      {"stream ends inside the second records", 5, 22, 20, 3, 10},
      {"record counts fewer bytes than announced", 5, 20, 0, 5, 15},
      {"stream ends inside the first segment", 5, 22, 30, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data;
    std::vector<uint8_t> bytes = TwoPacketStream(&data);
    // Cut before the Stream is built, so that its cursor marks the shortened end.
    bytes.resize(bytes.size() - c.streamCut);
    Stream stream(bytes, c.dataBytes, 6, 0);
    CodeBlockJob job;
    GatherSegments(&job, &stream.block, c.layerLimit);
    EXPECT_EQ(job.passCount, c.passCount) << c.what;
    if (c.copied > 0) {
      EXPECT_EQ(std::vector<uint8_t>(job.data, job.data + c.copied),
                std::vector<uint8_t>(data.begin(), data.begin() + c.copied))
          << c.what;
    }
  }
}

TEST(GatherSegments, BlocksWithoutDataGatherNothing) {
  std::vector<uint8_t> data;
  Stream never(TwoPacketStream(&data), 22, 6, 7);
  // Both blocks carry a complete stream, so it is the mark, here lblock 0 for a block never
  // included, that must stop the gather.
  never.block.lblock = 0;
  Stream dropped(TwoPacketStream(&data), 22, 6, 7);
  dropped.block.passes = kPassesDropped;
  for (Stream* s : {&never, &dropped}) {
    CodeBlockJob job;
    // A stale count, as in a job used before; the 0 expected below must have been written by the
    // call.
    job.passCount = 99;
    GatherSegments(&job, &s->block, 5);
    EXPECT_EQ(job.passCount, 0);
    EXPECT_EQ(job.missingPlanes, 7);
  }
}

// Encoded blocks split into layers (segments spread over several packet
// contributions), written as code-block streams, gathered and decoded.
TEST(GatherSegments, LayeredStreamsDecodeToTheEncodedBlock) {
  const uint32_t seed = test::PrintedSeed("segments");
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  // Job and decoder serve all styles and rounds, so anything left over from a larger block would
  // disturb a later one.
  CodeBlockJob job;
  MqDecoder decoder;
  const uint32_t styles[] = {0, kStyleTermAll, kStyleBypass, kStyleBypass | kStyleTermAll};
  for (uint32_t style : styles) {
    for (int32_t round = 0; round < 10; ++round) {
      test::BlockShape blockShape;
      blockShape.height = 1 + static_cast<int32_t>(rng() % 40);
      blockShape.width = 1 + static_cast<int32_t>(rng() % 40);
      blockShape.band = static_cast<int32_t>(rng() % 4);
      blockShape.style = style;
      blockShape.codedPlanes = 8;
      std::vector<int32_t> values(static_cast<size_t>(blockShape.height * blockShape.width));
      for (int32_t& v : values) v = static_cast<int32_t>(rng() % 255) - 127;
      // The random values stay within -127..127. 200 needs the eighth bit, so the top one of the 8
      // coded planes is in use even in a 1 x 1 block.
      values[0] = 200;
      const test::EncodedBlock encoded = test::EncodeCodeBlock(values, blockShape);

      // Layer boundaries at random passes; each layer holds one record per
      // segment it touches, its bytes split in proportion to its passes.
      std::vector<uint8_t> stream;
      int32_t pass = 0, segment = 0, segmentPass = 0, segmentByte = 0, dataOffset = 0;
      for (int32_t layer = 0; pass < encoded.passCount; ++layer) {
        const int32_t end = std::min(encoded.passCount, pass + 1 + static_cast<int32_t>(rng() % 6));
        std::vector<std::pair<int32_t, int32_t>> records;  // bytes, passes
        std::vector<uint8_t> body;
        while (pass < end) {
          const int32_t segPasses = encoded.segmentPasses[segment];
          const int32_t segBytes = encoded.segmentBytes[segment];
          // A record ends where its layer or its segment ends, whichever comes first.
          const int32_t take = std::min(end - pass, segPasses - segmentPass);
          // The part that completes a segment takes what is left, so rounding loses no byte. 10
          // bytes over 3 passes, taken one by one, split into 3, 6 - 3 = 3 and 10 - 6 = 4.
          int32_t bytes = segmentPass + take == segPasses ? segBytes - segmentByte
                                                          : segBytes * (segmentPass + take) / segPasses - segmentByte;
          records.push_back({bytes, take});
          body.insert(body.end(), encoded.data.begin() + dataOffset, encoded.data.begin() + dataOffset + bytes);
          dataOffset += bytes;
          segmentByte += bytes;
          segmentPass += take;
          pass += take;
          if (segmentPass == segPasses) {
            ++segment;
            segmentPass = 0;
            segmentByte = 0;
          }
        }
        Append(&stream, {layer >> 8, layer & 0xFF});
        for (size_t r = 0; r < records.size(); ++r) {
          const int32_t more = r + 1 < records.size() ? 0x80 : 0;
          // The flag shares a byte with the upper length bits, which works for lengths below
          // 32768.
          Append(&stream, {more | (records[r].first >> 8), records[r].first & 0xFF, records[r].second});
        }
        stream.insert(stream.end(), body.begin(), body.end());
      }
      Stream s(stream, static_cast<int32_t>(encoded.data.size()), encoded.passCount,
               static_cast<uint8_t>(encoded.missingPlanes));
      // The limit lies above the number of layers, as each holds at least one pass.
      GatherSegments(&job, &s.block, 1000);
      ASSERT_EQ(job.passCount, encoded.passCount);
      // The shape comes from the caller; the gather supplies data, pass lengths and missing
      // planes.
      job.height = blockShape.height;
      job.width = blockShape.width;
      job.band = blockShape.band;
      job.style = blockShape.style;
      job.codedPlanes = blockShape.codedPlanes;
      DecodeCodeBlock(&job, &decoder);
      for (size_t i = 0; i < encoded.expected.size(); ++i) {
        ASSERT_EQ(job.coefficients[i], encoded.expected[i]) << "style " << style << " word " << i;
      }
    }
  }
}

}  // namespace
}  // namespace txw2
