// SPDX-License-Identifier: BSD-2-Clause
// End-to-end conformance against an independent decoder: pictures made here,
// compressed by the Debian encoders, turned into frames by txw2mux, decoded by
// DecodeFrame and compared with opj_decompress decoding the same codestream.
// Reversible (5/3) frames must match byte for byte at every SIMD level;
// irreversible (9/7) ones must reach 40 dB against the reference at every SIMD
// level. With the scalar forms (SIMD level 0) they must also stay within 0.5 dB
// of the reference's own quality against the source; the vectorised forms
// truncate where the scalar ones round, so at the other levels each byte must
// instead stay within kVectorisedSlack of the level-0 decode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/conform_case.h"
#include "tests/support/conform_expect.h"
#include "tests/support/conform_metrics.h"
#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

using K = SourceKind;
using E = Encoder;

// One row of the table: what to draw, how to compress it and how strictly to judge the decode. The
// test does not work out strictness from the options, so whoever adds a row must keep options and
// lossy in agreement.
struct EncodedCase {
  const char* name;
  SourceShape source;  // kind, width, height, bits, chroma factor
  Encoder encoder;
  const char* options;
  // False demands byte equality and also requires the reference decode to return the source
  // exactly. Such a row must therefore be coded without loss, which is why its layered options end
  // in rate 1, as in "-r 20,1". Rows using the 9/7 transform set this to true.
  bool lossy;
  // Goes into the frame through PrepareCase and is expected back in the descriptor. Rows that
  // leave it out get 0.
  int32_t quantSelector = 0;
};

// In dB. With a peak of 255 this allows a mean squared error of about 6.5, since 255 * 255 / 10000
// = 6.5.
constexpr double kMinimumPsnr = 40.0;
// In dB, and applied at SIMD level 0 only. Half a dB corresponds to about 12 percent more mean
// squared error than the reference decoder has against the source.
constexpr double kAllowedQualityLoss = 0.5;
// Largest byte difference between a vectorised and the scalar decode: the
// converters' truncation (up to 2) plus the 16-bit fixed-point lifting.
constexpr int32_t kVectorisedSlack = 3;

// clang-format off
const EncodedCase kCases[] = {
  // One component at 4, 8, 12 and 16 bits.
  {"grey8_53",          {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4", false},
  {"grey8_97",          {K::kGrey, 64, 48, 8},  E::kOpj, "-I -n 4 -q 38", true},
  {"grey12_53",         {K::kGrey, 45, 37, 12}, E::kOpj, "-n 3", false},
  {"grey12_97",         {K::kGrey, 45, 37, 12}, E::kOpj, "-I -n 3 -q 66", true},
  {"grey16_53",         {K::kGrey, 33, 29, 16}, E::kOpj, "-n 3", false},
  {"grey16_97",         {K::kGrey, 33, 29, 16}, E::kOpj, "-I -n 3 -q 90", true},
  {"grey4_53",          {K::kGrey, 23, 17, 4},  E::kOpj, "-n 2", false},
  {"grey8_1x1",         {K::kGrey, 1, 1, 8},    E::kOpj, "-n 1", false},
  {"grey8_7x5_97",      {K::kGrey, 7, 5, 8},    E::kOpj, "-I -n 2", true},
  // Three components: colour transform (RCT, ICT) and components as coded.
  {"rgb_rct",           {K::kRgb, 64, 48},      E::kOpj, "-n 4", false},
  {"rgb_ict",           {K::kRgb, 64, 48},      E::kOpj, "-I -n 4 -q 38", true},
  {"ycc444_53",         {K::kYcc, 61, 47, 8, 1}, E::kOpj, "-n 4", false},
  {"ycc444_97",         {K::kYcc, 61, 47, 8, 1}, E::kOpj, "-I -n 4 -q 38", true},
  {"ycc420_53",         {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4", false},
  {"ycc420_97",         {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-I -n 4 -q 38", true},
  {"ycc410_53",         {K::kYcc, 61, 47, 8, 4}, E::kOpj, "-n 3", false},
  {"ycc410_97",         {K::kYcc, 61, 47, 8, 4}, E::kOpj, "-I -n 3 -q 38", true},
  // Tiny pictures, odd sizes.
  {"ycc444_1x1",        {K::kYcc, 1, 1, 8, 1},  E::kOpj, "-n 1", false},
  {"ycc420_1x1",        {K::kYcc, 1, 1, 8, 2},  E::kOpj, "-n 1", false},
  {"ycc420_2x1",        {K::kYcc, 2, 1, 8, 2},  E::kOpj, "-n 1", false},
  {"ycc420_3x2",        {K::kYcc, 3, 2, 8, 2},  E::kOpj, "-n 1", false},
  {"ycc420_7x5",        {K::kYcc, 7, 5, 8, 2},  E::kOpj, "-n 2", false},
  {"ycc420_7x5_97",     {K::kYcc, 7, 5, 8, 2},  E::kOpj, "-I -n 2", true},
  {"ycc410_1x1",        {K::kYcc, 1, 1, 8, 4},  E::kOpj, "-n 1", false},
  {"ycc410_5x3",        {K::kYcc, 5, 3, 8, 4},  E::kOpj, "-n 1", false},
  {"ycc410_7x5",        {K::kYcc, 7, 5, 8, 4},  E::kOpj, "-n 1", false},
  {"ycc410_6x9",        {K::kYcc, 6, 9, 8, 4},  E::kOpj, "-n 2", false},
  {"rgb_rct_3x3",       {K::kRgb, 3, 3},        E::kOpj, "-n 2", false},
  // Layers.
  {"layers2_grey",      {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -r 20,1", false},
  {"layers3_rgb",       {K::kRgb, 64, 48},      E::kOpj, "-n 4 -r 30,10,1", false},
  {"layers5_ycc420",    {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 40,20,10,5,1", false},
  {"layers4_ict",       {K::kRgb, 64, 48},      E::kOpj, "-I -n 4 -q 28,32,35,38", true},
  // Progression orders and progression order changes, over subsampled components.
  {"prog_lrcp",         {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -c [32,32],[16,16] -p LRCP", false},
  {"prog_rlcp",         {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -c [32,32],[16,16] -p RLCP", false},
  {"prog_rpcl",         {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -c [32,32],[16,16] -p RPCL", false},
  {"prog_pcrl",         {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -c [32,32],[16,16] -p PCRL", false},
  {"prog_cprl",         {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -c [32,32],[16,16] -p CPRL", false},
  {"prog_pcrl_rgb",     {K::kRgb, 64, 48},      E::kOpj, "-n 4 -r 20,5,1 -c [16,16] -p PCRL", false},
  {"poc",               {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -POC T1=0,0,3,4,1,CPRL/T1=0,1,3,4,3,RLCP", false},
  {"poc_res",           {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -POC T1=0,0,3,2,3,RPCL/T1=2,0,3,4,3,PCRL", false},
  {"poc_rgb",           {K::kRgb, 64, 48},      E::kOpj, "-n 3 -r 10,1 -p RPCL -POC T1=0,0,2,2,3,LRCP/T1=2,0,2,3,3,PCRL", false},
  // Precincts.
  {"precincts_grey",    {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -c [16,16],[8,8]", false},
  {"precincts_wide",    {K::kRgb, 64, 48},      E::kOpj, "-n 3 -b 16,16 -c [64,16],[32,8]", false},
  {"precincts_97",      {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-I -n 4 -q 38 -c [32,32],[16,16]", true},
  // SOP and EPH.
  {"sop",               {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -r 10,1 -SOP", false},
  {"eph",               {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -r 10,1 -EPH", false},
  {"sop_eph_ycc420",    {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 10,1 -SOP -EPH -c [32,32]", false},
  // Code-block sizes.
  {"cblk_4x4",          {K::kGrey, 40, 36, 8},  E::kOpj, "-n 3 -b 4,4", false},
  {"cblk_8x16",         {K::kGrey, 40, 36, 8},  E::kOpj, "-n 3 -b 8,16", false},
  {"cblk_64x4",         {K::kGrey, 80, 36, 8},  E::kOpj, "-n 3 -b 64,4", false},
  {"cblk_32x32",        {K::kRgb, 64, 48},      E::kOpj, "-n 3 -b 32,32", false},
  {"cblk_64x64",        {K::kRgb, 100, 80},     E::kOpj, "-n 2 -b 64,64", false},
  {"cblk_4x4_97",       {K::kYcc, 40, 36, 8, 2}, E::kOpj, "-I -n 3 -q 38 -b 4,4", true},
  // Code-block style bits, alone and together.
  {"style_bypass",      {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -M 1", false},
  {"style_reset",       {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -M 2", false},
  {"style_termall",     {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -M 4", false},
  {"style_causal",      {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -M 8", false},
  {"style_predictable", {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -M 16", false},
  {"style_segmark",     {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -M 32", false},
  {"style_all",         {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 8,1 -M 63", false},
  {"style_all_97",      {K::kRgb, 64, 48},      E::kOpj, "-I -n 4 -q 30,38 -M 63", true},
  {"style_bypass_97",   {K::kGrey, 64, 48, 8},  E::kOpj, "-I -n 4 -q 38 -M 1", true},
  // Decomposition levels 0, 1, 5 and 8.
  {"levels0",           {K::kGrey, 37, 29, 8},  E::kOpj, "-n 1", false},
  {"levels0_ycc420",    {K::kYcc, 37, 29, 8, 2}, E::kOpj, "-n 1", false},
  {"levels1",           {K::kRgb, 37, 29},      E::kOpj, "-n 2", false},
  {"levels5",           {K::kYcc, 64, 48, 8, 1}, E::kOpj, "-n 6", false},
  {"levels5_97",        {K::kGrey, 64, 48, 8},  E::kOpj, "-I -n 6 -q 38", true},
  {"levels8",           {K::kGrey, 256, 256, 8}, E::kOpj, "-n 9", false},
  // Tile-parts split by resolution, layer and component.
  {"tileparts_r",       {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -TP R", false},
  {"tileparts_l",       {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -TP L", false},
  {"tileparts_c",       {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 4 -r 20,5,1 -TP C -p CPRL", false},
  // Region of interest (max-shift).
  {"roi_grey",          {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -ROI c=0,U=4", false},
  {"roi_ycc420_97",     {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-I -n 4 -q 38 -ROI c=0,U=6", true},
  // Guard bits.
  {"guard1",            {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -GuardBits 1", false},
  {"guard3",            {K::kGrey, 64, 48, 8},  E::kOpj, "-n 4 -GuardBits 3", false},
  {"guard4",            {K::kRgb, 64, 48},      E::kOpj, "-n 4 -GuardBits 4", false},
  {"guard1_97",         {K::kGrey, 64, 48, 8},  E::kOpj, "-I -n 4 -q 38 -GuardBits 1", true},
  {"guard4_97",         {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-I -n 4 -q 38 -GuardBits 4", true},
  // A frame's own QCD wins over the descriptor's quantisation selector.
  {"qsel4_own_qcd",     {K::kGrey, 64, 48, 8},  E::kOpj, "-I -n 4 -q 38", true, 4},
  // Other encoders.
  {"grk_grey_53",       {K::kGrey, 64, 48, 8},  E::kGrk, "-n 4 -M 3 -b 16,16", false},
  {"grk_rgb_97",        {K::kRgb, 64, 48},      E::kGrk, "-I -n 4 -q 38", true},
  {"grk_grey12_sop",    {K::kGrey, 45, 37, 12}, E::kGrk, "-n 3 -r 8,1 -S -E -p RPCL", false},
  {"ffmpeg_ycc420_53",  {K::kYcc, 61, 47, 8, 2}, E::kFfmpeg, "-pred dwt53", false},
  {"ffmpeg_ycc420_97",  {K::kYcc, 61, 47, 8, 2}, E::kFfmpeg, "-pred dwt97int -sop 1 -eph 1 -prog rpcl", true},
  {"ffmpeg_ycc410_53",  {K::kYcc, 61, 47, 8, 4}, E::kFfmpeg, "-pred dwt53 -prog cprl", false},
  {"ffmpeg_ycc444_53",  {K::kYcc, 64, 48, 8, 1}, E::kFfmpeg, "-pred dwt53", false},
};
// clang-format on

void PrintTo(const EncodedCase& c, std::ostream* os) { *os << c.name << " (" << c.options << ")"; }

// Carries no state of its own; it exists so that each table row becomes a separately named test.
class EncodedConformance : public testing::TestWithParam<EncodedCase> {};

// Level 0 must stay first in both lists: the test keeps that decode as the baseline which the
// later levels of a lossy case are compared with.
std::vector<int32_t> SimdLevels(const SourceShape& sourceShape) {
  if (sourceShape.kind == SourceKind::kGrey) return {0, 1, 2};
  return {0, 2};
}

// Checks that the descriptor delivered with the frame says what the table row asked for, before
// any decode relies on it. The checks are EXPECTs, so every wrong field is reported and the decode
// is still tried.
void CheckDescriptor(const EncodedCase& c, const FrameDescriptor& d) {
  EXPECT_EQ(d.width, c.source.width);
  EXPECT_EQ(d.height, c.source.height);
  EXPECT_EQ(d.quantSelector, c.quantSelector);
  if (c.source.kind == SourceKind::kGrey) {
    EXPECT_EQ(d.bitsPerPixel, c.source.bits);
  } else {
    EXPECT_EQ(d.bitsPerPixel, 24);
    // The RGB rows give no chroma factor, so 1 is used for them instead of reading the field. For
    // YCC rows, factor 1 maps to the full code, 2 to the halved one, and anything else, which in
    // the table is 4, to the quartered one.
    const int32_t factor = c.source.kind == SourceKind::kRgb ? 1 : c.source.factor;
    EXPECT_EQ(d.samplingCode, factor == 1   ? kSamplingCodeFull
                              : factor == 2 ? kSamplingCodeHalved
                                            : kSamplingCodeQuartered);
  }
}

// Prepares the case once, then decodes the same frame at each SIMD level. Lossless cases end each
// round at the byte comparison; lossy ones go on to PSNR, where level 0 is judged against the
// source and the other levels against level 0.
TEST_P(EncodedConformance, MatchesReferenceDecoder) {
  const EncodedCase& c = GetParam();
  // The row's name keeps each case's working files in a directory of its own, so names must differ
  // between rows.
  const std::string dir = ScratchDir(std::string("encoded_") + c.name);
  PreparedCase prepared;
  bool muxMissing = false;
  std::string error;
  // A failed preparation has two meanings. If the encoder's program cannot be found, the case is
  // reported as a missing input; otherwise the tool chain itself went wrong and the test fails
  // with its message.
  if (!PrepareCase(c.source, c.encoder, c.options, c.quantSelector, dir, &prepared, &muxMissing, &error)) {
    if (EncoderProgram(c.encoder).empty()) TXW2_MISSING_INPUT(EncoderName(c.encoder) << " not installed");
    FAIL() << error;
  }
  if (!c.lossy) {
    // A harness fault, not a decoder one: the reversible reference must give the source back.
    for (size_t k = 0; k < prepared.reference.size(); ++k) {
      ASSERT_EQ(ComparePlanes(prepared.reference[k], prepared.encoded.source[k]).peak, 0)
          << "reference decode of component " << k << " differs from the source";
    }
  }
  // Placed after the reference check, so the encoder and reference decoder are still verified
  // without txw2mux, and before the first use of prepared.muxed.
  if (muxMissing) GTEST_SKIP() << "txw2mux not built yet";
  // A copy, because the loop below changes simdLevel in it for each decode.
  FrameDescriptor descriptor = prepared.muxed.descriptor;
  CheckDescriptor(c, descriptor);
  // Bytes that hold picture data in one row. The stride may be larger, and what lies between the
  // two is the padding that must stay untouched.
  const int32_t rowBytes = OutputRowBytes(descriptor.bitsPerPixel, descriptor.width);
  const int32_t pixelBytes = descriptor.bitsPerPixel == 24 ? 3 : 0;

  // Filled at level 0 of a lossy case and read at the later levels. A fatal assertion at level 0
  // leaves the test, so later rounds cannot meet it empty.
  std::vector<Plane> scalarPlanes;
  for (int32_t simd : SimdLevels(c.source)) {
    SCOPED_TRACE("SIMD level " + std::to_string(simd));
    descriptor.simdLevel = simd;
    // The same fill value goes to the decode and to the padding check below, so a padding byte
    // that no longer holds it was written by the decoder. A stray write of exactly that value
    // would go unnoticed.
    const DecodeOutcome outcome = DecodeOnce(prepared.muxed.frame, descriptor, kUntouched);
    TXW2_ASSERT_DECODED(outcome.result);
    // Fatal, since the output of a failed decode is not worth comparing.
    ASSERT_EQ(outcome.result, kDecodeOk);
    EXPECT_FALSE(outcome.wroteBeyondPicture) << "wrote past the output picture";
    // A result of -1 means that no padding byte changed.
    EXPECT_EQ(FirstTouchedPadding(outcome.output, rowBytes, descriptor.stride, kUntouched), -1)
        << "wrote into the row padding";

    // The last argument picks the planes behind the expected picture: false takes the reference
    // decode, true the original source. Passing the SIMD level lets the expectation follow the
    // rounding of the forms under test.
    const std::vector<uint8_t> expected = ExpectedOutput(prepared, simd, false);
    if (!c.lossy) {
      // Compares the whole buffers, padding included. EXPECT_TRUE on the comparison keeps gtest
      // from printing both vectors, and the message describes the mismatch instead.
      EXPECT_TRUE(outcome.output == expected)
          << DescribeByteMismatch(outcome.output, expected, descriptor.stride, pixelBytes);
      continue;
    }
    // All three pictures are read back from output bytes, so the conversion to the output format
    // affects them alike and PSNR measures only the difference in decoding.
    const std::vector<Plane> got = OutputPlanes(prepared, outcome.output);
    const std::vector<Plane> reference = OutputPlanes(prepared, expected);
    const std::vector<Plane> source = OutputPlanes(prepared, ExpectedOutput(prepared, simd, true));
    const int32_t peak = OutputPeak(prepared);
    const double againstReference = Psnr(got, reference, peak);
    const double againstSource = Psnr(got, source, peak);
    // The quality the reference decoder itself reaches, which depends on how hard the encoder
    // compressed. If it is 38.2 dB, the scalar decode must reach at least 37.7 dB against the
    // source.
    const double referenceQuality = Psnr(reference, source, peak);
    std::printf("[ %s simd %d ] PSNR against reference %.2f dB; against source %.2f dB (reference %.2f dB)\n", c.name,
                simd, againstReference, againstSource, referenceQuality);
    EXPECT_GE(againstReference, kMinimumPsnr);
    if (simd == 0) {
      EXPECT_GE(againstSource, referenceQuality - kAllowedQualityLoss);
      scalarPlanes = got;
      continue;
    }
    // PSNR averages over the picture and could hide a single bad sample, so the largest difference
    // in each plane is bounded as well.
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_LE(ComparePlanes(got[k], scalarPlanes[k]).peak, kVectorisedSlack)
          << "plane " << k << " against SIMD level 0";
    }
  }
}

// The row name becomes the last part of the test name, as in
// Table/EncodedConformance.MatchesReferenceDecoder/grey8_53. GoogleTest requires these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, EncodedConformance, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EncodedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace txw2::test
