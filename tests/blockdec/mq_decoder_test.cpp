#include "codec/blockdec/entropy/mq_decoder.h"
#include "codec/blockdec/entropy/mq_decoder_inline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/blockdec/mq_plain_decisions.h"
#include "tests/support/mq_encoder.h"
#include "tests/support/test_seed.h"

namespace txw2 {
namespace {

using test::MqEncoder;
using test::MqEncoderContext;
using test::DecodeDecision;
using test::DecodeUniformPair;
using test::RawBit;
using test::RawEncoder;

constexpr int32_t kContexts = 5;

// One symbol of a random MQ sequence: a decision on context 0..4, or a
// UNIFORM pair (context -1, value 0..3).
struct Symbol {
  int32_t context;
  int32_t value;
};

std::vector<Symbol> RandomSymbols(std::mt19937& rng, int32_t count) {
  // Each context gets its own bias so that states run deep and also switch.
  const double bias[kContexts] = {0.5, 0.9, 0.02, 0.7, 0.99};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Symbol> symbols;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t context = static_cast<int32_t>(rng() % (kContexts + 1)) - 1;
    if (context < 0) {
      symbols.push_back({-1, static_cast<int32_t>(rng() % 4)});
    } else {
      symbols.push_back({context, unit(rng) < bias[context] ? 1 : 0});
    }
  }
  return symbols;
}

// Returns the segment; the encoder's final context states go to finalStates.
std::vector<uint8_t> EncodeSymbols(const std::vector<Symbol>& symbols,
                                   MqEncoderContext* finalStates = nullptr) {
  MqEncoder encoder;
  MqEncoderContext contexts[kContexts];
  for (const Symbol& s : symbols) {
    if (s.context < 0) {
      encoder.EncodeUniform(s.value >> 1);
      encoder.EncodeUniform(s.value & 1);
    } else {
      encoder.Encode(&contexts[s.context], s.value);
    }
  }
  if (finalStates != nullptr) std::copy(contexts, contexts + kContexts, finalStates);
  return encoder.Finish();
}

// The segment in an exactly sized heap buffer (data plus the two terminator
// bytes), so that any read or write beyond it is caught by the sanitizers.
std::unique_ptr<uint8_t[]> SegmentBuffer(const std::vector<uint8_t>& bytes, uint8_t behind0 = 0x5A,
                                         uint8_t behind1 = 0xA5) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes.size() + 2]);
  if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
  buffer[bytes.size()] = behind0;
  buffer[bytes.size() + 1] = behind1;
  return buffer;
}

void ResetContexts(MqDecoder* decoder) {
  for (MqContext& context : decoder->contexts) SetContext(&context, 0, 0);
}

void ExpectContextIs(const MqContext& context, int32_t state, int32_t mps) {
  EXPECT_EQ(context.word, (test::QeOf(state) << 8) + static_cast<uint32_t>(mps));
  EXPECT_EQ(context.transition, MqStateTable() + 2 * state + mps);
}

class MqDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildStateTable(); }
};

TEST_F(MqDecoderTest, StateTableFollowsQeColumns) {
  for (int32_t s = 0; s < kMqStateCount; ++s) {
    for (int32_t m = 0; m < 2; ++m) {
      const MqTransition& e = MqStateTable()[2 * s + m];
      const int32_t nmps = test::NextMps(s);
      const int32_t nlps = test::NextLps(s);
      const int32_t lpsMps = test::SwitchesMps(s) ? 1 - m : m;
      ASSERT_EQ(e.after[0].word, (test::QeOf(nmps) << 8) + static_cast<uint32_t>(m)) << s;
      ASSERT_EQ(e.after[0].next, MqStateTable() + 2 * nmps + m) << s;
      ASSERT_EQ(e.after[1].word, (test::QeOf(nlps) << 8) + static_cast<uint32_t>(lpsMps)) << s;
      ASSERT_EQ(e.after[1].next, MqStateTable() + 2 * nlps + lpsMps) << s;
      ASSERT_EQ(MqQe(s), test::QeOf(s));
    }
  }
}

TEST_F(MqDecoderTest, BuildsOnceUnderConcurrentCallers) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { BuildStateTable(); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(MqStateTable()[0].after[0].next, MqStateTable() + 2);
}

// Random sequences round-trip through the Annex C encoder, decoded both with
// the plain decision and with the distance-register form on checked-out
// registers; after every symbol the two decoders agree on every register and
// on every context, and each context matches the encoder's state.
TEST_F(MqDecoderTest, RandomSequencesRoundTripOnBothDecisionPaths) {
  const uint32_t seed = test::PrintedSeed("mq symbols");
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  for (int32_t round = 0; round < 200; ++round) {
    const int32_t count = round < 20 ? round : static_cast<int32_t>(rng() % 3000);
    const std::vector<Symbol> symbols = RandomSymbols(rng, count);
    MqEncoderContext shadow[kContexts];
    const std::vector<uint8_t> bytes = EncodeSymbols(symbols, shadow);
    auto bufferPlain = SegmentBuffer(bytes);
    auto bufferPass = SegmentBuffer(bytes);
    MqDecoder plain;
    MqDecoder pass;
    ResetContexts(&plain);
    ResetContexts(&pass);
    const int32_t length = static_cast<int32_t>(bytes.size());
    StartSegment(&plain, bufferPlain.get(), length, true);
    StartSegment(&pass, bufferPass.get(), length, true);
    MqRegisters r;
    CheckOut(&pass, &r);
    for (size_t i = 0; i < symbols.size(); ++i) {
      const Symbol& s = symbols[i];
      int32_t fromPlain;
      int32_t fromPass;
      if (s.context < 0) {
        fromPlain = DecodeUniformPair(&plain);
        fromPass = 2 * PassUniform(&r);
        fromPass += PassUniform(&r);
      } else {
        fromPlain = DecodeDecision(&plain, &plain.contexts[s.context]);
        fromPass = PassDecision(&r, &pass.contexts[s.context]);
      }
      ASSERT_EQ(fromPlain, s.value) << "round " << round << " symbol " << i;
      ASSERT_EQ(fromPass, s.value) << "round " << round << " symbol " << i;
      // Check in and out again at random points, as pass boundaries do.
      if (rng() % 7 == 0) {
        CheckIn(&pass, r);
        ASSERT_EQ(pass.A, plain.A);
        ASSERT_EQ(pass.C, plain.C);
        ASSERT_EQ(pass.CT, plain.CT);
        ASSERT_EQ(pass.B, plain.B);
        ASSERT_EQ(pass.next, plain.next - bufferPlain.get() + bufferPass.get());
        CheckOut(&pass, &r);
      }
    }
    CheckIn(&pass, r);
    for (int32_t c = 0; c < kContexts; ++c) {
      ExpectContextIs(plain.contexts[c], shadow[c].state, shadow[c].mps);
      ExpectContextIs(pass.contexts[c], shadow[c].state, shadow[c].mps);
    }
    // The decoder never reads past the terminator's second byte.
    EXPECT_LE(plain.next, bufferPlain.get() + length + 1);
    FinishSegment(&plain);
    FinishSegment(&pass);
    EXPECT_EQ(bufferPlain[length], 0x5A);
    EXPECT_EQ(bufferPlain[length + 1], 0xA5);
  }
}

TEST_F(MqDecoderTest, UniformDecisionsLeaveStoredContextsAlone) {
  std::vector<uint8_t> bytes = {0x3C, 0x99, 0x12, 0xE0, 0x07};
  auto buffer = SegmentBuffer(bytes);
  MqDecoder decoder;
  ResetContexts(&decoder);
  SetContext(&decoder.contexts[17], 46, 0);
  MqContext before[kMqContextCount];
  std::memcpy(before, decoder.contexts, sizeof(before));
  StartSegment(&decoder, buffer.get(), 5, true);
  for (int i = 0; i < 100; ++i) DecodeUniformPair(&decoder);
  FinishSegment(&decoder);
  EXPECT_EQ(std::memcmp(before, decoder.contexts, sizeof(before)), 0);
}

// An empty segment opens on the terminator: 0xFF as data, then a marker; the
// decoder keeps being fed 0xFF and never reads outside the two bytes.
TEST_F(MqDecoderTest, EmptySegmentDecodesFromTerminatorOnly) {
  auto buffer = SegmentBuffer({}, 0x00, 0x11);
  MqDecoder decoder;
  ResetContexts(&decoder);
  StartSegment(&decoder, buffer.get(), 0, true);
  EXPECT_EQ(decoder.C, (0xFF * 256 + 0xFF) << 7);
  EXPECT_EQ(decoder.next, buffer.get() + 1);
  for (int i = 0; i < 1000; ++i) DecodeDecision(&decoder, &decoder.contexts[i % 3]);
  EXPECT_EQ(decoder.next, buffer.get() + 1);
  FinishSegment(&decoder);
  EXPECT_EQ(buffer[0], 0x00);
  EXPECT_EQ(buffer[1], 0x11);
}

// Segments whose data ends in 0xFF or hold a marker stop there; segments that
// follow no termination rule decode without complaint.
TEST_F(MqDecoderTest, DecoderStopsAtFinalFfAndAtMarkers) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t lastRead;  // highest offset the decoder may have advanced past
  } cases[] = {
      {{0x12, 0xFF}, 2},             // final 0xFF: the terminator's first byte is a marker
      {{0xFF}, 1},                   // only 0xFF
      {{0x00, 0xFF, 0x91, 0x00}, 2},  // a marker inside the data
      {{0xAA, 0x55, 0x00, 0x7F}, 5},  // no termination at all
  };
  for (const Case& c : cases) {
    auto buffer = SegmentBuffer(c.bytes);
    MqDecoder decoder;
    ResetContexts(&decoder);
    const int32_t length = static_cast<int32_t>(c.bytes.size());
    StartSegment(&decoder, buffer.get(), length, true);
    for (int i = 0; i < 500; ++i) DecodeDecision(&decoder, &decoder.contexts[i % 4]);
    EXPECT_LE(decoder.next - buffer.get(), c.lastRead) << c.bytes.size();
    FinishSegment(&decoder);
    EXPECT_EQ(std::memcmp(buffer.get(), c.bytes.data(), c.bytes.size()), 0);
    EXPECT_EQ(buffer[length], 0x5A);
  }
}

// Two segments back to back: the first one's terminator overwrites the start
// of the second, which FinishSegment puts back before the second is opened.
TEST_F(MqDecoderTest, BackToBackSegmentsKeepEachOthersBytes) {
  std::mt19937 rng(7);
  const std::vector<Symbol> first = RandomSymbols(rng, 400);
  const std::vector<Symbol> second = RandomSymbols(rng, 300);
  std::vector<uint8_t> a = EncodeSymbols(first);
  std::vector<uint8_t> b = EncodeSymbols(second);
  std::vector<uint8_t> joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  auto buffer = SegmentBuffer(joined);
  MqDecoder decoder;
  ResetContexts(&decoder);
  int32_t offset = 0;
  for (const auto* part : {&first, &second}) {
    const int32_t length = static_cast<int32_t>(part == &first ? a.size() : b.size());
    StartSegment(&decoder, buffer.get() + offset, length, true);
    // Contexts carry over between segments, as they do within a code-block:
    // encode the second sequence with fresh encoder contexts, so reset here.
    ResetContexts(&decoder);
    for (const Symbol& s : *part) {
      const int32_t got = s.context < 0 ? DecodeUniformPair(&decoder)
                                        : DecodeDecision(&decoder, &decoder.contexts[s.context]);
      ASSERT_EQ(got, s.value);
    }
    FinishSegment(&decoder);
    offset += length;
  }
  EXPECT_EQ(std::memcmp(buffer.get(), joined.data(), joined.size()), 0);
}

TEST_F(MqDecoderTest, RawBitsRoundTripIncludingStuffedBytes) {
  const uint32_t seed = test::PrintedSeed("mq damage");
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  for (int32_t round = 0; round < 100; ++round) {
    // Long runs of ones produce 0xFF bytes and the 7-bit bytes behind them.
    const int32_t count = static_cast<int32_t>(rng() % 600);
    std::vector<int32_t> bits;
    for (int32_t i = 0; i < count; ++i) bits.push_back(rng() % 5 != 0 ? 1 : 0);
    RawEncoder encoder;
    for (int32_t bit : bits) encoder.Put(bit);
    const std::vector<uint8_t> bytes = encoder.Finish();
    auto buffer = SegmentBuffer(bytes);
    MqDecoder decoder;
    const int32_t length = static_cast<int32_t>(bytes.size());
    StartSegment(&decoder, buffer.get(), length, false);
    for (size_t i = 0; i < bits.size(); ++i) ASSERT_EQ(RawBit(&decoder), bits[i]) << i;
    // Past the data the reader yields 1-bits from the terminator on.
    for (int i = 0; i < 40; ++i) RawBit(&decoder);
    EXPECT_LE(decoder.next, buffer.get() + length + 1);
    FinishSegment(&decoder);
    EXPECT_EQ(buffer[length], 0x5A);
    EXPECT_EQ(buffer[length + 1], 0xA5);
  }
}

TEST_F(MqDecoderTest, RawByteAfterFfGivesSevenBits) {
  auto buffer = SegmentBuffer({0xFF, 0x7F, 0x00}, 0x00, 0x00);
  MqDecoder decoder;
  StartSegment(&decoder, buffer.get(), 2, false);
  std::vector<int32_t> bits;
  for (int i = 0; i < 20; ++i) bits.push_back(RawBit(&decoder));
  // 8 ones, 7 ones from 0x7F, then 0xFF from the terminator: all ones.
  EXPECT_EQ(bits, std::vector<int32_t>(20, 1));
  FinishSegment(&decoder);
  EXPECT_EQ(buffer[2], 0x00);

  auto zeros = SegmentBuffer({0xFF, 0x00});
  StartSegment(&decoder, zeros.get(), 2, false);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RawBit(&decoder), 1);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(RawBit(&decoder), 0) << i;
  EXPECT_EQ(RawBit(&decoder), 1);  // terminator
  FinishSegment(&decoder);
}

}  // namespace
}  // namespace txw2
