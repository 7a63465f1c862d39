// SPDX-License-Identifier: BSD-2-Clause
// Frame decode cases beyond picture fidelity: what the descriptor's selector and
// sampling code do to a real frame, depths that write nothing, and damaged or
// mismatched frames, which must end with a result code of the table and never
// read past the frame or write outside the picture.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codec/common/result_codes.h"
#include "tests/support/conform_case.h"
#include "tests/support/conform_expect.h"
#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

// ExpectCleanOutcome accepts a damaged decode only if its result is in this set. DEC_OK belongs
// here because damage may fall where the decoder has no means of noticing it and changes nothing
// but pixel values.
const std::set<int32_t> kFrameResults = {DEC_OK, DEC_ERR_SAMPLING, DEC_ERR_DATA, DEC_ERR_PARAM, DEC_ERR_MARKER};

// Prepares a case or ends the test: skipped while txw2mux is missing, failed on
// a harness fault.
#define TXW2_PREPARE_OR_END(prepared, sourceShape, options, qsel, name)                                             \
  do {                                                                                                              \
    bool muxMissing = false;                                                                                        \
    std::string error;                                                                                              \
    ASSERT_TRUE(                                                                                                    \
        PrepareCase(sourceShape, Encoder::kOpj, options, qsel, ScratchDir(name), &(prepared), &muxMissing, &error)) \
        << error;                                                                                                   \
    if (muxMissing) GTEST_SKIP() << "txw2mux not built yet";                                                        \
  } while (false)

// Big-endian read, as codestream markers and lengths are stored: bytes FF 93 give 0xFF93. There is
// no bounds check, so the caller must make sure that at + 1 lies inside the buffer.
uint16_t Read16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// Removes the QCD and QCC segments from the header of the frame's first
// tile-part and corrects its Psot, leaving a frame that relies on the
// descriptor's quantisation selector.
std::vector<uint8_t> WithoutQuantisationSegments(const std::vector<uint8_t>& frame) {
  // The frame must begin directly with the SOT segment and hold at least its 12 bytes: marker,
  // length and tile index take two bytes each, Psot four (offsets 6 to 9), and the tile-part index
  // and count one each.
  std::vector<uint8_t> out(frame.begin(), frame.begin() + 12);  // SOT segment
  size_t at = 12;
  size_t removed = 0;
  // Walks the header segment by segment up to SOD (0xFF93), after which packet data follows and
  // can no longer be parsed as segments. The at + 4 bound covers both the marker and the length
  // read in the body.
  while (at + 4 <= frame.size() && Read16(frame, at) != 0xFF93) {
    // The length field counts its own two bytes but not the marker, so a segment occupies 2 +
    // length bytes: a field of 17 means 19 bytes to copy or drop.
    const size_t length = Read16(frame, at + 2);
    const uint16_t marker = Read16(frame, at);
    // 0xFF5C is QCD and 0xFF5D is QCC. Both have to go, since a QCC left behind would still set
    // the steps of its component.
    if (marker == 0xFF5C || marker == 0xFF5D) {
      removed += 2 + length;
    } else {
      out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(at),
                 frame.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    }
    at += 2 + length;
  }
  // From SOD on, everything is copied unchanged, including any later tile-parts.
  out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(at), frame.end());
  // The top byte is widened to unsigned before the shift, because shifting it as a plain int could
  // reach the sign bit.
  uint32_t psot = static_cast<uint32_t>(out[6]) << 24 | out[7] << 16 | out[8] << 8 | out[9];
  // A Psot of 0 means that the tile-part runs to the end of the codestream, which stays true after
  // the removal. Any other value counts from the SOT marker and must shrink by the bytes dropped.
  if (psot != 0) {
    psot -= static_cast<uint32_t>(removed);
    for (int32_t i = 0; i < 4; ++i) out[6 + i] = static_cast<uint8_t>(psot >> (24 - 8 * i));
  }
  return out;
}

// The descriptor is taken by value, so the caller's copy stays as prepared. inputLength has to
// follow the frame given here, because callers pass shortened frames together with the descriptor
// of the intact one.
DecodeOutcome DecodeWith(const std::vector<uint8_t>& frame, FrameDescriptor d, int32_t qsel, int32_t sampling) {
  d.quantSelector = qsel;
  d.samplingCode = sampling;
  d.inputLength = static_cast<uint32_t>(frame.size());
  return DecodeOnce(frame, d, kUntouched);
}

// A damaged decode must end with a code of the table, inside the picture.
void ExpectCleanOutcome(const DecodeOutcome& outcome, const FrameDescriptor& d, const std::string& what) {
  EXPECT_TRUE(kFrameResults.count(outcome.result) == 1) << what << ": result " << outcome.result;
  EXPECT_FALSE(outcome.wroteBeyondPicture) << what;
  // Pass the same descriptor that was decoded with: its depth, width and stride decide which bytes
  // of each row count as padding. A result of -1 means that no padding byte differs from the fill
  // value.
  EXPECT_EQ(FirstTouchedPadding(outcome.output, OutputRowBytes(d.bitsPerPixel, d.width), d.stride, kUntouched), -1)
      << what << ": wrote into the row padding";
}

TEST(FrameEdgeConformance, QuantisationSelectorSetsTheStepOfFramesWithoutQcd) {
  PreparedCase prepared;
  TXW2_PREPARE_OR_END(prepared, (SourceShape{SourceKind::kGrey, 48, 40, 8}), "-I -n 3 -q 44", 0, "edge_qsel");
  const FrameDescriptor& d = prepared.muxed.descriptor;
  const DecodeOutcome own0 = DecodeWith(prepared.muxed.frame, d, 0, d.samplingCode);
  TXW2_ASSERT_DECODED(own0.result);
  // The frame's own QCD decides the steps whatever the selector says.
  const DecodeOutcome own4 = DecodeWith(prepared.muxed.frame, d, 4, d.samplingCode);
  EXPECT_EQ(own4.result, DEC_OK);
  EXPECT_TRUE(own0.output == own4.output) << DescribeByteMismatch(own4.output, own0.output, d.stride, 0);

  const std::vector<uint8_t> bare = WithoutQuantisationSegments(prepared.muxed.frame);
  // Without this check the comparisons below could pass for the wrong reason: a frame that kept
  // its QCD decodes alike under every selector.
  ASSERT_LT(bare.size(), prepared.muxed.frame.size()) << "the frame had no QCD to remove";
  std::vector<std::vector<uint8_t>> bySelector;
  // Outputs are pushed in selector order, so bySelector[n] belongs to selector n. A failed decode
  // is reported but still pushed, which keeps the indices below valid.
  for (int32_t qsel = 0; qsel <= 6; ++qsel) {
    const DecodeOutcome outcome = DecodeWith(bare, d, qsel, d.samplingCode);
    EXPECT_EQ(outcome.result, DEC_OK) << "selector " << qsel;
    bySelector.push_back(outcome.output);
  }
  EXPECT_TRUE(bySelector[2] == bySelector[3]) << "selectors 2 and 3 give one step size";
  EXPECT_TRUE(bySelector[4] == bySelector[5]) << "selectors 4 and 5 give one step size";
  EXPECT_TRUE(bySelector[0] == bySelector[6]) << "selectors 0 and 6 both leave the step to the defaults";
  // The steps of selectors 1, 2 and 4 differ by exact factors of two (one
  // mantissa, ISO/IEC 15444-1 E.1.1.2): a larger exponent moves Mb and the
  // step together, so the reconstructed picture must not change.
  EXPECT_TRUE(bySelector[1] == bySelector[2]) << DescribeByteMismatch(bySelector[2], bySelector[1], d.stride, 0);
  EXPECT_TRUE(bySelector[1] == bySelector[4]) << DescribeByteMismatch(bySelector[4], bySelector[1], d.stride, 0);
}

TEST(FrameEdgeConformance, UnknownSamplingCodeDecodesAsFullChroma) {
  PreparedCase prepared;
  TXW2_PREPARE_OR_END(prepared, (SourceShape{SourceKind::kYcc, 29, 21, 8, 1}), "-n 3", 0, "edge_sampling");
  const FrameDescriptor& d = prepared.muxed.descriptor;
  // The source has chroma factor 1, so the full code is the true description of this frame and its
  // output serves as the reference.
  const DecodeOutcome full = DecodeWith(prepared.muxed.frame, d, 0, kSamplingCodeFull);
  TXW2_ASSERT_DECODED(full.result);
  for (int32_t code : {0, 111112, 222222}) {
    const DecodeOutcome other = DecodeWith(prepared.muxed.frame, d, 0, code);
    EXPECT_EQ(other.result, DEC_OK) << "sampling code " << code;
    EXPECT_TRUE(other.output == full.output)
        << "sampling code " << code << ": " << DescribeByteMismatch(other.output, full.output, d.stride, 3);
  }
}

TEST(FrameEdgeConformance, GreyDepthsWithoutAnOutputLayoutWriteNothing) {
  for (int32_t bits : {10, 14}) {
    PreparedCase prepared;
    TXW2_PREPARE_OR_END(prepared, (SourceShape{SourceKind::kGrey, 21, 13, bits}), "-n 2", 0,
                        "edge_depth" + std::to_string(bits));
    const FrameDescriptor& d = prepared.muxed.descriptor;
    // Makes sure that the descriptor really carries the depth under test; with another depth the
    // check below would say nothing about this one.
    ASSERT_EQ(d.bitsPerPixel, bits);
    const DecodeOutcome outcome = DecodeWith(prepared.muxed.frame, d, 0, d.samplingCode);
    TXW2_ASSERT_DECODED(outcome.result);
    // The decode must report success and yet leave each byte at the fill value, so the whole
    // buffer is compared, row padding included.
    EXPECT_TRUE(outcome.output == std::vector<uint8_t>(outcome.output.size(), kUntouched)) << bits << " bits";
  }
}

// The name also becomes part of the scratch directory and the GoogleTest case name, so it must be
// unique and use only letters, digits and underscores.
struct DamageSubject {
  const char* name;
  SourceShape sourceShape;
  const char* options;
};

// The pictures are tiny because the truncation test decodes once per byte of the frame. Between
// them they cover SOP and EPH markers, two quality layers with halved chroma and the irreversible
// transform, and small precincts in PCRL order.
const DamageSubject kDamageSubjects[] = {
    {"grey_sop_eph", {SourceKind::kGrey, 24, 20, 8}, "-n 3 -r 6,1 -SOP -EPH -b 8,8"},
    {"ycc420_97_layers", {SourceKind::kYcc, 21, 15, 8, 2}, "-I -n 2 -q 30,40 -b 8,8 -M 63"},
    {"rgb_rct_precincts", {SourceKind::kRgb, 19, 17}, "-n 3 -r 4,1 -c [8,8] -p PCRL"},
};

class FrameDamage : public testing::TestWithParam<DamageSubject> {
 protected:
  // Prepares the subject and checks that the intact frame decodes.
  bool Prepare(PreparedCase* prepared) {
    bool muxMissing = false;
    std::string error;
    const DamageSubject& s = GetParam();
    // EXPECT is used because ASSERT macros return without a value and so cannot stand in a
    // function returning bool; the explicit return below takes over that role.
    EXPECT_TRUE(PrepareCase(s.sourceShape, Encoder::kOpj, s.options, 0, ScratchDir(std::string("damage_") + s.name),
                            prepared, &muxMissing, &error))
        << error;
    // An error has already been recorded as a failure above, so the caller's GTEST_SKIP merely
    // ends the test and does not hide it.
    if (!error.empty() || muxMissing) return false;
    // The result is only stored here. Each test asserts intact_.result itself before it damages
    // anything, since a frame that never decoded would make the damage cases meaningless.
    intact_ = DecodeOnce(prepared->muxed.frame, prepared->muxed.descriptor, kUntouched);
    return true;
  }
  DecodeOutcome intact_;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DamageSubject.
void PrintTo(const DamageSubject& s, std::ostream* os) { *os << s.name; }

TEST_P(FrameDamage, EveryTruncationEndsCleanly) {
  PreparedCase prepared;
  if (!Prepare(&prepared)) GTEST_SKIP() << "txw2mux not built yet or no frame";
  TXW2_ASSERT_DECODED(intact_.result);
  const std::vector<uint8_t>& frame = prepared.muxed.frame;
  // Runs from the empty frame to one byte short of the whole; the complete frame is already
  // covered by intact_.
  for (size_t length = 0; length < frame.size(); ++length) {
    // A separate vector of exactly this length keeps the removed bytes from lying right behind the
    // input, where reading too far would find plausible data.
    const std::vector<uint8_t> cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
    const DecodeOutcome outcome = DecodeWith(cut, prepared.muxed.descriptor, 0, prepared.muxed.descriptor.samplingCode);
    ExpectCleanOutcome(outcome, prepared.muxed.descriptor, "cut to " + std::to_string(length) + " bytes");
    if (testing::Test::HasFailure()) break;
  }
}

TEST_P(FrameDamage, CorruptBytesEndCleanly) {
  PreparedCase prepared;
  if (!Prepare(&prepared)) GTEST_SKIP() << "txw2mux not built yet or no frame";
  TXW2_ASSERT_DECODED(intact_.result);
  // A fixed seed makes each run repeat the same damage, so a reported trial can be reproduced. It
  // must not be zero, because an xorshift generator would then return zero forever.
  uint32_t state = 0x2545F491u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const std::vector<uint8_t>& frame = prepared.muxed.frame;
  for (int32_t trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> damaged = frame;
    // Gives 1 to 4 writes per trial. Positions may repeat and a value may equal the byte already
    // there, so fewer bytes can really change.
    const int32_t flips = 1 + static_cast<int32_t>(next() % 4);
    std::string what = "trial " + std::to_string(trial) + ":";
    for (int32_t i = 0; i < flips; ++i) {
      const size_t at = next() % damaged.size();
      // Trials 0, 5, 10 and so on write only 0xFF, the first byte of every marker and the trigger
      // for bit stuffing. They draw no random value, so altering this choice shifts the damage of
      // all later trials.
      const uint8_t value = trial % 5 == 0 ? 0xFF : static_cast<uint8_t>(next());
      what += " byte " + std::to_string(at) + "=" + std::to_string(value);
      damaged[at] = value;
    }
    ExpectCleanOutcome(DecodeWith(damaged, prepared.muxed.descriptor, 0, prepared.muxed.descriptor.samplingCode),
                       prepared.muxed.descriptor, what);
    // Stops at the first bad trial; its message lists each position and value written.
    if (testing::Test::HasFailure()) break;
  }
}

// A descriptor that does not fit the frame: the geometry comes from the
// descriptor alone, so the packets are read against the wrong grid.
TEST_P(FrameDamage, MismatchedDescriptorEndsCleanly) {
  PreparedCase prepared;
  if (!Prepare(&prepared)) GTEST_SKIP() << "txw2mux not built yet or no frame";
  TXW2_ASSERT_DECODED(intact_.result);
  struct Change {
    const char* what;
    int32_t bitsPerPixel, samplingCode, widthDelta, heightDelta;
  };
  const FrameDescriptor base = prepared.muxed.descriptor;
  // Switches between colour and grey: a 24-bit subject is decoded as 8-bit grey, any other as
  // 24-bit colour.
  const int32_t otherDepth = base.bitsPerPixel == 24 ? 8 : 24;
  // The last two numbers are added to the base size: width 21 with +37 gives 58, and 1 -
  // base.width always gives 1. The narrowest subject is 19 wide, so -5 still leaves 14. A row that
  // happens to match the subject's own descriptor passes too, as DEC_OK is accepted.
  const Change changes[] = {
      {"other depth", otherDepth, kSamplingCodeFull, 0, 0},
      {"16-bit grey", 16, kSamplingCodeFull, 0, 0},
      {"chroma halved", 24, kSamplingCodeHalved, 0, 0},
      {"chroma quartered", 24, kSamplingCodeQuartered, 0, 0},
      {"full chroma", 24, kSamplingCodeFull, 0, 0},
      {"wider", base.bitsPerPixel, base.samplingCode, 37, 0},
      {"narrower", base.bitsPerPixel, base.samplingCode, -5, 0},
      {"taller", base.bitsPerPixel, base.samplingCode, 0, 29},
      {"one pixel", base.bitsPerPixel, base.samplingCode, 1 - base.width, 1 - base.height},
  };
  for (const Change& change : changes) {
    FrameDescriptor d = base;
    d.bitsPerPixel = change.bitsPerPixel;
    d.samplingCode = change.samplingCode;
    d.width += change.widthDelta;
    d.height += change.heightDelta;
    // The stride must be derived again from the changed width, or the rows of the wider picture
    // would not fit the old one. The 24-bit stride is used for grey depths as well.
    d.stride = static_cast<int32_t>(RgbStride(d.width));
    ExpectCleanOutcome(DecodeWith(prepared.muxed.frame, d, 0, d.samplingCode), d, change.what);
  }
}

INSTANTIATE_TEST_SUITE_P(Subjects, FrameDamage, testing::ValuesIn(kDamageSubjects),
                         [](const testing::TestParamInfo<DamageSubject>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace txw2::test
