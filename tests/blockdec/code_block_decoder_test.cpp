// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/entropy/code_block_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/block_encoder.h"
#include "tests/support/test_seed.h"

namespace txw2 {
namespace {

using test::BlockShape;
using test::EncodedBlock;

std::vector<int32_t> RandomValues(std::mt19937& rng, int32_t count, int32_t planes, double density) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<int32_t> values(static_cast<size_t>(count), 0);
  for (int32_t& v : values) {
    if (unit(rng) >= density) continue;
    // Mostly small magnitudes, as in real bands, with the full range possible.
    const int32_t bits = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(planes));
    v = static_cast<int32_t>(rng() & ((1u << bits) - 1));
    if (rng() & 1) v = -v;
  }
  return values;
}

// Decodes an encoding with a reused job and decoder and compares every word
// of the coefficient buffer (rows beyond the height must stay 0).
void ExpectDecodes(const EncodedBlock& block, const BlockShape& blockShape, CodeBlockJob* job, MqDecoder* decoder,
                   const char* what) {
  test::LoadJob(block, blockShape, job);
  DecodeCodeBlock(job, decoder);
  const size_t words = block.expected.size();
  ASSERT_LE(static_cast<int32_t>(words), job->coefficientCapacity);
  for (size_t i = 0; i < words; ++i) {
    ASSERT_EQ(job->coefficients[i], block.expected[i])
        << what << ": word " << i << " (row " << i / static_cast<size_t>(blockShape.width) << ", column "
        << i % static_cast<size_t>(blockShape.width) << ") of " << blockShape.height << "x" << blockShape.width
        << " band " << blockShape.band << " style " << blockShape.style << " K " << blockShape.codedPlanes << " passes "
        << block.passCount;
  }
}

// Random blocks through the Annex D encoder, decoded at every truncation
// point (each re-terminated there), over shapes that cover partial stripes,
// single rows and columns, widths around the look-ahead distances and the
// 32-column words of the refinement's column masks, every band orientation
// and every mode switch.
TEST(CodeBlockDecoder, RandomBlocksRoundTripAtEveryTruncationPoint) {
  const uint32_t seed = test::PrintedSeed("code-block round trip");
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  struct Shape {
    int32_t height, width;
  } shapes[] = {{1, 1},
                {4, 4},
                {5, 3},
                {6, 7},
                {7, 2},
                {3, 9},
                {1, 17},
                {17, 1},
                {8, 8},
                {16, 5},
                {9, 33},
                {32, 32},
                {13, 64},
                {64, 64},
                // Many words in a stripe's mask of columns to refine, the last partial.
                {3, 130},
                {4, 1024}};
  const uint32_t styles[] = {0,
                             kStyleBypass,
                             kStyleReset,
                             kStyleTermAll,
                             kStyleVCausal,
                             kStyleSegMark,
                             kStylePTerm,
                             kStyleBypass | kStyleTermAll,
                             kStyleReset | kStyleTermAll,
                             kStyleBypass | kStyleVCausal | kStyleSegMark,
                             0x3F};
  CodeBlockJob job;
  MqDecoder decoder;
  for (const Shape& shape : shapes) {
    for (uint32_t style : styles) {
      BlockShape blockShape;
      blockShape.height = shape.height;
      blockShape.width = shape.width;
      blockShape.band = static_cast<int32_t>(rng() % 4);
      blockShape.style = style;
      const int32_t planes = 1 + static_cast<int32_t>(rng() % 9);
      blockShape.codedPlanes = planes + static_cast<int32_t>(rng() % 4);
      const double density = (rng() % 3 == 0) ? 0.05 : 0.6;
      const std::vector<int32_t> values = RandomValues(rng, shape.height * shape.width, planes, density);
      const EncodedBlock full = test::EncodeCodeBlock(values, blockShape);
      ExpectDecodes(full, blockShape, &job, &decoder, "all passes");
      for (int32_t n = 0; n < full.passCount; ++n) {
        blockShape.passLimit = n;
        ExpectDecodes(test::EncodeCodeBlock(values, blockShape), blockShape, &job, &decoder, "truncated");
      }
    }
  }
}

// A probe sees every pass begin and end, in the order of pass types; its
// traced form reports well-formed decisions, only inside passes, and decodes
// what the plain form decodes.
TEST(CodeBlockDecoder, ProbeMarksEveryPassAndItsTraceChangesNothing) {
  std::mt19937 rng(3);
  const uint32_t styles[] = {0, kStyleBypass, kStyleTermAll | kStyleSegMark};
  for (uint32_t style : styles) {
    BlockShape blockShape;
    blockShape.height = 20;
    blockShape.width = 37;
    blockShape.band = 3;
    blockShape.style = style;
    blockShape.codedPlanes = 8;
    const EncodedBlock block = test::EncodeCodeBlock(RandomValues(rng, 20 * 37, 8, 0.4), blockShape);
    CodeBlockJob job;
    MqDecoder decoder;
    test::LoadJob(block, blockShape, &job);
    DecodeCodeBlock(&job, &decoder);
    const std::vector<uint32_t> plain(job.coefficients, job.coefficients + block.expected.size());

    struct Seen {
      std::vector<int32_t> marks;
      int64_t decisions = 0;
      bool inside = false;
      bool outside = false;  // a decision reported between passes
    } seen;
    const DecisionTrace trace{[](void* arg, int32_t context, int32_t bit) {
                                auto* s = static_cast<Seen*>(arg);
                                ++s->decisions;
                                if (!s->inside || context < 0 || context > kTraceRaw || (bit & ~1) != 0) {
                                  s->outside = true;
                                }
                              },
                              &seen};
    PassProbe probe;
    probe.mark = [](void* arg, int32_t type, bool end) {
      auto* s = static_cast<Seen*>(arg);
      s->inside = !end;
      if (!end) s->marks.push_back(type);
    };
    probe.arg = &seen;
    probe.trace = &trace;
    DecodeCodeBlock(&job, &decoder, &probe);
    EXPECT_EQ(std::vector<uint32_t>(job.coefficients, job.coefficients + plain.size()), plain) << style;
    ASSERT_EQ(static_cast<int32_t>(seen.marks.size()), block.passCount) << style;
    for (int32_t i = 0; i < block.passCount; ++i) {
      EXPECT_EQ(seen.marks[i], i == 0 ? kPassCleanup : (i - 1) % 3) << style << " pass " << i;
    }
    EXPECT_GT(seen.decisions, 20 * 37) << style;
    EXPECT_FALSE(seen.outside) << style;
  }
}

// Deep blocks: the pass limit 3 x (30 - P) - 2 keeps the lowest decoded bit
// at position 1 when K is large.
TEST(CodeBlockDecoder, DeepBlocksStopAtBitPositionOne) {
  std::mt19937 rng(11);
  CodeBlockJob job;
  MqDecoder decoder;
  for (int32_t codedPlanes : {30, 31, 33}) {
    BlockShape blockShape;
    blockShape.height = 6;
    blockShape.width = 6;
    blockShape.codedPlanes = codedPlanes;
    std::vector<int32_t> values = RandomValues(rng, 36, 30, 0.7);
    values[0] = (1 << 29) + 12345;  // 30 magnitude planes, P = K - 30
    const EncodedBlock block = test::EncodeCodeBlock(values, blockShape);
    ExpectDecodes(block, blockShape, &job, &decoder, "deep");
  }
}

TEST(CodeBlockDecoder, RefinedCoefficientCarriesAllDecodedBitsAndMidpoint) {
  // One sample of magnitude 3 in a block with K = 2: significant at bit 30
  // in the first cleanup, refined with 1 at bit 29.
  BlockShape blockShape;
  blockShape.height = 1;
  blockShape.width = 1;
  blockShape.codedPlanes = 2;
  CodeBlockJob job;
  MqDecoder decoder;
  for (int32_t sign : {1, -1}) {
    const EncodedBlock block = test::EncodeCodeBlock({3 * sign}, blockShape);
    ASSERT_EQ(block.passCount, 4);
    test::LoadJob(block, blockShape, &job);
    job.passCount = 1;
    DecodeCodeBlock(&job, &decoder);
    const uint32_t negative = sign < 0 ? 0x80000000u : 0;
    EXPECT_EQ(job.coefficients[0], negative | (1u << 30) | (1u << 29));
    job.passCount = 4;
    DecodeCodeBlock(&job, &decoder);
    EXPECT_EQ(job.coefficients[0], negative | (1u << 30) | (1u << 29) | (1u << 28));
  }
}

TEST(CodeBlockDecoder, BypassWithThirteenPassesUsesSegmentsOfTenTwoAndOne) {
  std::mt19937 rng(5);
  BlockShape blockShape;
  blockShape.height = 12;
  blockShape.width = 10;
  blockShape.style = kStyleBypass;
  blockShape.codedPlanes = 5;
  std::vector<int32_t> values = RandomValues(rng, 120, 5, 0.8);
  values[3] = 31;  // five planes: 13 passes
  const EncodedBlock block = test::EncodeCodeBlock(values, blockShape);
  ASSERT_EQ(block.passCount, 13);
  EXPECT_EQ(block.segmentPasses, (std::vector<int32_t>{10, 2, 1}));
  CodeBlockJob job;
  MqDecoder decoder;
  ExpectDecodes(block, blockShape, &job, &decoder, "bypass");
}

TEST(CodeBlockDecoder, TermAllGivesEverySegmentOnePass) {
  std::mt19937 rng(6);
  BlockShape blockShape;
  blockShape.height = 8;
  blockShape.width = 8;
  blockShape.style = kStyleTermAll;
  blockShape.codedPlanes = 4;
  std::vector<int32_t> values = RandomValues(rng, 64, 4, 0.8);
  values[0] = 15;
  const EncodedBlock block = test::EncodeCodeBlock(values, blockShape);
  EXPECT_EQ(block.segmentPasses, std::vector<int32_t>(10, 1));
  CodeBlockJob job;
  MqDecoder decoder;
  ExpectDecodes(block, blockShape, &job, &decoder, "termall");
}

TEST(CodeBlockDecoder, SegmentationSymbolValueDoesNotMatter) {
  std::mt19937 rng(8);
  BlockShape blockShape;
  blockShape.height = 9;
  blockShape.width = 7;
  blockShape.style = kStyleSegMark;
  blockShape.codedPlanes = 6;
  const std::vector<int32_t> values = RandomValues(rng, 63, 6, 0.5);
  CodeBlockJob job;
  MqDecoder decoder;
  for (uint32_t mark : {0xAu, 0x5u, 0xFu, 0x0u}) {
    blockShape.segmentMark = mark;
    ExpectDecodes(test::EncodeCodeBlock(values, blockShape), blockShape, &job, &decoder, "segmark");
  }
}

// In VCAUSAL mode a stripe's coding ignores the stripe below: the same top
// stripe with different rows below encodes into identical first-pass bytes.
TEST(CodeBlockDecoder, VerticallyCausalStripesIgnoreTheStripeBelow) {
  std::mt19937 rng(9);
  BlockShape blockShape;
  blockShape.height = 8;
  blockShape.width = 16;
  blockShape.style = kStyleVCausal | kStyleTermAll;
  blockShape.codedPlanes = 3;
  std::vector<int32_t> top = RandomValues(rng, 64, 3, 0.4);
  top[0] = 7;
  std::vector<int32_t> a = top;
  std::vector<int32_t> b = top;
  a.resize(128, 0);
  for (int32_t i = 64; i < 128; ++i) b.push_back((i % 3 == 0) ? 5 : -6);
  CodeBlockJob job;
  MqDecoder decoder;
  const EncodedBlock ea = test::EncodeCodeBlock(a, blockShape);
  const EncodedBlock eb = test::EncodeCodeBlock(b, blockShape);
  ExpectDecodes(ea, blockShape, &job, &decoder, "vcausal a");
  const std::vector<uint32_t> topA(job.coefficients, job.coefficients + 64);
  ExpectDecodes(eb, blockShape, &job, &decoder, "vcausal b");
  EXPECT_EQ(std::vector<uint32_t>(job.coefficients, job.coefficients + 64), topA);
}

TEST(CodeBlockDecoder, NothingToDecodeGivesZeros) {
  struct Case {
    const char* what;
    int32_t passCount;
    int32_t missingPlanes;
  } cases[] = {{"no passes", 0, 0}, {"30 missing planes", 5, 30}, {"more missing", 50, 200}};
  CodeBlockJob job;
  MqDecoder decoder;
  ReserveJobData(&job, 64, 64);
  // Gives the decoder real input, with lengths for more passes than the 50 of the largest case, so
  // zeros cannot simply come from empty data.
  for (int32_t i = 0; i < 64; ++i) {
    job.data[i] = static_cast<uint8_t>(i * 37);
    job.passLengths[i] = 1;
  }
  // With 30 missing planes the pass limit 3 x (30 - P) - 2 is -2, so none of the 5 requested
  // passes may run.
  for (const Case& c : cases) {
    job.height = 7;
    job.width = 5;
    job.passCount = c.passCount;
    job.missingPlanes = c.missingPlanes;
    ReserveJobCoefficients(&job, 64);
    // A nonzero pattern, so that the zeros checked below must have been written by the decode.
    std::fill(job.coefficients, job.coefficients + 64, 0xDEADBEEF);
    DecodeCodeBlock(&job, &decoder);
    // The height of 7 rounds up to two stripes of 4 rows, so the padding row is checked too.
    for (int32_t i = 0; i < 8 * 5; ++i) ASSERT_EQ(job.coefficients[i], 0u) << c.what;
  }
}

// Hostile jobs: random bytes and lengths, pass counts up to 164 with few
// planes, lengths past the data, every style. Decoding ends, stays inside
// the buffers (checked by the sanitizer build), writes no row below the
// block and sets no bit below position 0 of a decoded plane.
TEST(CodeBlockDecoder, DamagedDataDecodesWithoutHarm) {
  const uint32_t seed = test::PrintedSeed("code-block damage");
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  CodeBlockJob job;
  MqDecoder decoder;
  for (int32_t round = 0; round < 300; ++round) {
    job.height = 1 + static_cast<int32_t>(rng() % 40);
    job.width = 1 + static_cast<int32_t>(rng() % 40);
    job.style = rng() & 0x3F;
    job.band = static_cast<int32_t>(rng() % 4);
    // Drawn independently of missingPlanes, so a job can claim more missing planes than coded
    // ones.
    job.codedPlanes = static_cast<int32_t>(rng() % 40);
    job.missingPlanes = static_cast<int32_t>(rng() % 32);
    const int32_t bytes = static_cast<int32_t>(rng() % 300);
    ReserveJobData(&job, bytes, 164);
    for (int32_t i = 0; i < bytes; ++i) job.data[i] = static_cast<uint8_t>(rng());
    // At most 164, the number of pass lengths reserved above.
    job.passCount = static_cast<int32_t>(rng() % 165);
    for (int32_t i = 0; i < job.passCount; ++i) {
      // Ranges from -5 to 34, so negative lengths occur and the sum often exceeds the data.
      job.passLengths[i] = static_cast<int32_t>(rng() % 40) - 5;
    }
    // Far beyond the at most 299 data bytes. The entry exists even when passCount is 0, since 164
    // were reserved.
    if (round % 10 == 0) job.passLengths[0] = 1 << 30;
    DecodeCodeBlock(&job, &decoder);
    const int32_t stripes = (job.height + 3) / 4;
    // Covers the padding rows of the last stripe: a height of 5 gives two stripes, so rows 5 to 7
    // must be 0. For a multiple of 4 there are none.
    for (int32_t y = job.height; y < 4 * stripes; ++y) {
      for (int32_t x = 0; x < job.width; ++x) {
        ASSERT_EQ(job.coefficients[y * job.width + x], 0u) << round;
      }
    }
  }
}

}  // namespace
}  // namespace txw2
