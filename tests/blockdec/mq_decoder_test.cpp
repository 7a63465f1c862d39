// SPDX-License-Identifier: BSD-2-Clause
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

using test::DecodeDecision;
using test::DecodeUniformPair;
using test::MqEncoder;
using test::MqEncoderContext;
using test::PlainMqDecoder;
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
std::vector<uint8_t> EncodeSymbols(const std::vector<Symbol>& symbols, MqEncoderContext* finalStates = nullptr) {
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

// The segment in an exactly sized heap buffer (data plus the decoder's
// slack), so that any read or write beyond it is caught by the sanitizers.
// The bytes behind it are `behind` and its neighbours, which the decoder must
// never decode as data and must put back.
std::unique_ptr<uint8_t[]> SegmentBuffer(const std::vector<uint8_t>& bytes, uint8_t behind = 0x5A) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes.size() + kMqSegmentSlack]);
  if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
  for (int32_t i = 0; i < kMqSegmentSlack; ++i) buffer[bytes.size() + i] = static_cast<uint8_t>(behind + i);
  return buffer;
}

void ExpectSlackRestored(const uint8_t* buffer, size_t length, uint8_t behind = 0x5A) {
  for (int32_t i = 0; i < kMqSegmentSlack; ++i) {
    EXPECT_EQ(buffer[length + i], static_cast<uint8_t>(behind + i)) << "byte " << i << " behind the segment";
  }
}

void ResetContexts(MqDecoder* decoder) {
  for (MqContext& context : decoder->contexts) SetContext(&context, 0, 0);
}

void ExpectContextIs(const MqContext& context, int32_t state, int32_t mps) {
  EXPECT_EQ(context.word, (uint64_t{test::QeOf(state)} << kMqShift) + static_cast<uint64_t>(mps));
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
      ASSERT_EQ(e.after[0].word, (uint64_t{test::QeOf(nmps)} << kMqShift) + static_cast<uint64_t>(m)) << s;
      ASSERT_EQ(e.after[0].next, MqStateTable() + 2 * nmps + m) << s;
      ASSERT_EQ(e.after[1].word, (uint64_t{test::QeOf(nlps)} << kMqShift) + static_cast<uint64_t>(lpsMps)) << s;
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

// The decoder's registers against the plain decoder's: A exactly, and the
// part of C that comparisons with Qe see (the decoder also holds bytes read
// ahead below it).
void ExpectSameRegisters(const MqDecoder& decoder, const PlainMqDecoder& plain) {
  ASSERT_EQ(decoder.A, int64_t{plain.A()} << kMqShift);
  ASSERT_EQ(decoder.C >> kMqShift, int64_t{plain.CHigh()});
}

// Random sequences round-trip through the Annex C encoder, decoded on
// checked-out registers as the passes decode them; at random points (checked
// in and out, as pass boundaries do) the registers match the plain decoder's,
// and at the end every context matches the encoder's state.
TEST_F(MqDecoderTest, RandomSequencesRoundTripAndMatchThePlainDecoder) {
  const uint32_t seed = test::PrintedSeed("mq symbols");
  std::mt19937 rng(seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  for (int32_t round = 0; round < 200; ++round) {
    const int32_t count = round < 20 ? round : static_cast<int32_t>(rng() % 3000);
    const std::vector<Symbol> symbols = RandomSymbols(rng, count);
    MqEncoderContext shadow[kContexts];
    const std::vector<uint8_t> bytes = EncodeSymbols(symbols, shadow);
    auto buffer = SegmentBuffer(bytes);
    PlainMqDecoder plain(bytes);
    PlainMqDecoder::Context plainContexts[kContexts];
    MqDecoder pass;
    ResetContexts(&pass);
    const int32_t length = static_cast<int32_t>(bytes.size());
    StartSegment(&pass, buffer.get(), length, true);
    MqRegisters r;
    CheckOut(&pass, &r);
    for (size_t i = 0; i < symbols.size(); ++i) {
      const Symbol& s = symbols[i];
      int32_t fromPlain;
      int32_t fromPass;
      if (s.context < 0) {
        fromPlain = 2 * plain.Decode(nullptr);
        fromPlain += plain.Decode(nullptr);
        fromPass = 2 * PassUniform(&r);
        fromPass += PassUniform(&r);
      } else {
        fromPlain = plain.Decode(&plainContexts[s.context]);
        fromPass = PassDecision(&r, &pass.contexts[s.context]);
      }
      ASSERT_EQ(fromPlain, s.value) << "round " << round << " symbol " << i;
      ASSERT_EQ(fromPass, s.value) << "round " << round << " symbol " << i;
      if (rng() % 7 == 0) {
        CheckIn(&pass, r);
        ExpectSameRegisters(pass, plain);
        CheckOut(&pass, &r);
      }
    }
    CheckIn(&pass, r);
    for (int32_t c = 0; c < kContexts; ++c) ExpectContextIs(pass.contexts[c], shadow[c].state, shadow[c].mps);
    // The decoder never steps past the first fill byte.
    EXPECT_LE(pass.next, buffer.get() + length + 1);
    FinishSegment(&pass);
    ExpectSlackRestored(buffer.get(), bytes.size());
  }
}

// The refill against the plain decoder on segments that are not codewords,
// each row built around one case of the marker rules: a decision schedule
// over contexts of every probability (deep renormalisations included), the
// same decisions and registers at every step. 0xFF sits at every offset of
// the first bytes, so at every position of a four-byte load and just before
// one; 0xFF 0x8F carries into the 0xFF (data, not a marker); 0xFF 0x90 is a
// marker (what follows is not data, and ones are fed from there on).
TEST_F(MqDecoderTest, RefillFollowsTheMarkerRulesOfThePlainDecoder) {
  std::vector<std::vector<uint8_t>> rows = {
      {},            // empty: the fill only
      {0x00},        // one byte
      {0xFF},        // one byte, 0xFF
      {0x12, 0xFF},  // final 0xFF
      {0x00, 0x00, 0x00, 0xFF, 0x8F, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0xFF, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x3C, 0xFF, 0x8F, 0xFF, 0x8F, 0xFF, 0x90, 0x00, 0x00, 0x00},
      {0xFF, 0x7F, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // 0xFF 0xFF: a marker
      {0x80, 0x00, 0x7F, 0xFF, 0x8F},                    // 0xFF 0x8F at the end
  };
  const std::vector<uint8_t> plainBytes = {0x1D, 0x00, 0xE3, 0x55, 0x00, 0xA7, 0x0F, 0x00,
                                           0x00, 0x3B, 0xC6, 0x00, 0x71, 0x00, 0x00, 0x00};
  for (size_t at = 0; at < 12; ++at) {
    std::vector<uint8_t> row = plainBytes;
    row[at] = 0xFF;
    rows.push_back(row);
    row[at + 1] = 0x8F;
    rows.push_back(row);
    row[at + 1] = 0x90;
    rows.push_back(row);
  }
  // Contexts of every Qe, from 0x5601 to 0x0001, and both MPS values.
  const int32_t states[kMqContextCount] = {0, 45, 3, 30, 6, 14, 20, 40, 46, 1, 9, 25, 33, 38, 12, 43, 5, 17};
  for (size_t row = 0; row < rows.size(); ++row) {
    const std::vector<uint8_t>& bytes = rows[row];
    SCOPED_TRACE(::testing::Message() << "row " << row);
    auto buffer = SegmentBuffer(bytes);
    MqDecoder decoder;
    PlainMqDecoder plain(bytes);
    PlainMqDecoder::Context plainContexts[kMqContextCount];
    for (int32_t c = 0; c < kMqContextCount; ++c) {
      SetContext(&decoder.contexts[c], states[c], c & 1);
      plainContexts[c] = {states[c], c & 1};
    }
    StartSegment(&decoder, buffer.get(), static_cast<int32_t>(bytes.size()), true);
    ExpectSameRegisters(decoder, plain);
    uint32_t pick = 12345;
    for (int32_t i = 0; i < 400; ++i) {
      pick = pick * 1103515245u + 12345u;
      const int32_t c = static_cast<int32_t>((pick >> 16) % (kMqContextCount + 1));
      const bool uniform = c == kMqContextCount;
      const int32_t got = test::DecodeDecision(&decoder, uniform ? nullptr : &decoder.contexts[c]);
      const int32_t want = plain.Decode(uniform ? nullptr : &plainContexts[c]);
      ASSERT_EQ(got, want) << "decision " << i;
      ExpectSameRegisters(decoder, plain);
      ASSERT_LE(decoder.next, buffer.get() + bytes.size() + 1);
    }
    FinishSegment(&decoder);
    ExpectSlackRestored(buffer.get(), bytes.size());
    if (!bytes.empty()) {
      EXPECT_EQ(std::memcmp(buffer.get(), bytes.data(), bytes.size()), 0);
    }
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
      const int32_t got =
          s.context < 0 ? DecodeUniformPair(&decoder) : DecodeDecision(&decoder, &decoder.contexts[s.context]);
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
    ExpectSlackRestored(buffer.get(), bytes.size());
  }
}

TEST_F(MqDecoderTest, RawByteAfterFfGivesSevenBits) {
  auto buffer = SegmentBuffer({0xFF, 0x7F, 0x00}, 0x00);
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
