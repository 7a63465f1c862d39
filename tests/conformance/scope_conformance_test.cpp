// SPDX-License-Identifier: BSD-2-Clause
// Decoding less with DecodeFrameWith: a region must equal the same rectangle
// cut out of the full decode byte for byte, at every SIMD level, over the ISO
// codestreams, pictures made here at odd offsets and sizes, and a hostile
// frame whose last column came out otherwise at the vector levels. A reduced resolution and a layer limit must match
// opj_decompress -r N and -l L on the same codestream: byte for byte for
// reversible frames, 40 dB for irreversible ones. Bad scopes are refused with
// DEC_ERR_SCOPE and nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_options.h"
#include "support/thread_pool.h"
#include "tests/support/conform_case.h"
#include "tests/support/conform_expect.h"
#include "tests/support/conform_metrics.h"
#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

using K = SourceKind;
using E = Encoder;

// Largest sample difference allowed at SIMD levels above 0. It applies to a region against the cut
// of a full decode at the same level, and to a lossy scoped decode against the level-0 decode of
// the same scope.
constexpr int32_t kVectorisedSlack = 3;
// Floor in dB for lossy level-0 decodes against the reference decoder. Higher levels are not
// measured against it directly; they are tied to the level-0 picture by the slack above.
constexpr double kMinimumPsnr = 40.0;

std::vector<Plane> PlanesOf(const std::vector<uint8_t>& output, int32_t bitsPerPixel, int32_t width, int32_t height,
                            int32_t stride) {
  if (bitsPerPixel == 24) return ReadRgbOutput(output, width, height, stride);
  return {ReadGreyOutput(output, width, height, stride, bitsPerPixel)};
}

// The rectangle is in the coordinates of the given plane and must lie inside it, since nothing
// here clips it. The bit depth is carried over so that the cut can be compared with a decoded
// plane.
Plane Cut(const Plane& plane, int32_t x, int32_t y, int32_t width, int32_t height) {
  Plane cut = MakePlane(width, height, plane.bits);
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) cut.At(column, row) = plane.At(x + column, y + row);
  }
  return cut;
}

// The levels a region is cut at: each has its own arithmetic, and a region
// must keep, pixel for pixel, the one the full decode gives it.
constexpr int32_t kSimdLevels[] = {0, 1, 2};

// The levels compared with the reference decoder (for colour, level 1
// converts as level 0 does).
std::vector<int32_t> SimdLevels(int32_t bitsPerPixel) {
  return bitsPerPixel == 24 ? std::vector<int32_t>{0, 2} : std::vector<int32_t>{0, 1, 2};
}

// 1 x 1 at the corners and inside, odd offsets and sizes, single rows and
// columns, rectangles on and across 4-, 16- and 64-sample code-block and
// precinct edges, rectangles reaching the right and bottom edges, offsets at
// every phase of 4:2:0 and 4:1:0 chroma, and the whole picture.
std::vector<PictureRegion> RegionsFor(int32_t w, int32_t h) {
  const int32_t mx = (w / 2) | 1, my = (h / 2) | 1;
  const std::vector<PictureRegion> wanted = {
      {0, 0, 1, 1},
      {w - 1, h - 1, 1, 1},
      {mx, my, 1, 1},
      {w - 1, 0, 1, h},
      {0, my, w, 1},
      {w / 3 | 1, h / 3 | 1, std::max(1, w / 3), std::max(1, h / 3)},
      {mx, my, w - mx, h - my},
      {2, 1, w - 5, h - 3},
      {3, 2, 6, 7},
      {5, 6, 9, 3},
      {16, 16, 16, 16},
      {15, 17, 3, 30},
      {4, 8, 8, 4},
      {63, 62, 3, 5},
      {31, 33, 70, 40},
      {0, 0, w, h},
  };
  std::vector<PictureRegion> regions;
  for (const PictureRegion& r : wanted) {
    const bool inside =
        r.x >= 0 && r.y >= 0 && r.width >= 1 && r.height >= 1 && r.x + r.width <= w && r.y + r.height <= h;
    if (inside) regions.push_back(r);
  }
  return regions;
}

std::string Describe(const PictureRegion& r, int32_t reduction, int32_t simd) {
  return "region " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height) + " reduction " + std::to_string(reduction) + " simd " + std::to_string(simd);
}

// Every region at reductions 0 and 1 against the cut of the full (or merely
// reduced) decode at the same SIMD level, byte for byte; with the scalar forms
// also decoded with three lent worker threads, which must give the same
// bytes. Returns the number of regions compared.
int32_t CheckRegionsAgainstCut(const std::vector<uint8_t>& frame, FrameDescriptor descriptor) {
  static ThreadPool pool(3);
  int32_t compared = 0;
  const int32_t bpp = descriptor.bitsPerPixel;
  for (int32_t simd : kSimdLevels) {
    descriptor.simdLevel = simd;
    for (int32_t reduction : {0, 1}) {
      DecodeScope whole;
      whole.reduction = reduction;
      ScopedPicture full;
      const DecodeOutcome reference = DecodeScoped(frame, descriptor, whole, kUntouched, &full);
      if (reference.result == DEC_ERR_SCOPE) continue;  // no level to drop
      EXPECT_EQ(reference.result, DEC_OK);
      if (reference.result != DEC_OK) continue;
      const std::vector<Plane> fullPlanes = PlanesOf(reference.output, bpp, full.width, full.height, full.stride);
      for (const PictureRegion& region : RegionsFor(descriptor.width, descriptor.height)) {
        SCOPED_TRACE(Describe(region, reduction, simd));
        DecodeScope scope = whole;
        scope.region = region;
        ScopedPicture picture;
        const DecodeOutcome got = DecodeScoped(frame, descriptor, scope, kUntouched, &picture);
        if (ScopedPictureOf(descriptor, scope, &picture) == DEC_ERR_SCOPE) {
          EXPECT_EQ(got.result, DEC_ERR_SCOPE) << "a region that vanishes under the reduction";
          continue;
        }
        EXPECT_EQ(got.result, DEC_OK);
        if (got.result != DEC_OK) continue;
        EXPECT_FALSE(got.wroteBeyondPicture);
        EXPECT_EQ(FirstTouchedPadding(got.output, OutputRowBytes(bpp, picture.width), picture.stride, kUntouched), -1)
            << "wrote into the row padding";
        if (simd == 0) {
          ScopedPicture same;
          const DecodeOutcome threaded = DecodeScoped(frame, descriptor, scope, kUntouched, &same, &pool);
          EXPECT_TRUE(threaded.result == DEC_OK && threaded.output == got.output) << "with worker threads";
        }
        const std::vector<Plane> planes = PlanesOf(got.output, bpp, picture.width, picture.height, picture.stride);
        for (size_t k = 0; k < planes.size(); ++k) {
          const Plane cut = Cut(fullPlanes[k], picture.x0, picture.y0, picture.width, picture.height);
          EXPECT_EQ(ComparePlanes(planes[k], cut).peak, 0) << "plane " << k;
        }
        ++compared;
      }
    }
  }
  return compared;
}

const char* const kIsoCodestreams[] = {"p0_01", "p0_04", "p0_09", "p0_11", "p0_12", "p0_14", "p0_16", "p1_02"};

TEST(ScopeConformance, IsoRegionsEqualTheCutOfTheFullDecode) {
  int32_t found = 0;
  for (const char* name : kIsoCodestreams) {
    SCOPED_TRACE(name);
    const std::string codestream = ConformanceDir() + "/" + name + ".j2k";
    if (!std::filesystem::exists(codestream)) continue;
    ++found;
    TXW2_ASSERT_MUX_BUILT();
    MuxedFrame muxed;
    std::string error;
    ASSERT_TRUE(MuxCodestream(codestream, ScratchDir(std::string("scope_iso_") + name), 0, &muxed, &error)) << error;
    const int32_t compared = CheckRegionsAgainstCut(muxed.frame, muxed.descriptor);
    std::printf("[ %s ] %d regions equal the cut of the full decode\n", name, compared);
  }
  if (found == 0) TXW2_MISSING_INPUT("no conformance codestreams in " << ConformanceDir());
}

// A grey 9/7 frame of 160 x 90 whose last column, decoded alone, was off by
// one in about half its pixels at the vector levels (among the regions: the
// last column whole, and the bottom-right pixel).
TEST(ScopeConformance, HostileFrameRegionsEqualTheCutOfTheFullDecode) {
  const std::string base = SourceDir() + "/../shared/hostile-inputs/G_grey8_160x90_97";
  const std::vector<uint8_t> frame = ReadFile(base + ".frame");
  const std::vector<uint8_t> block = ReadFile(base + ".desc");
  if (frame.empty() || block.size() < 60) GTEST_SKIP() << "no " << base << ".frame and .desc";
  FrameDescriptor descriptor = FrameDescriptorFromBlock(block.data());
  descriptor.stride = static_cast<int32_t>(RgbStride(descriptor.width));
  descriptor.inputLength = static_cast<uint32_t>(frame.size());
  const int32_t compared = CheckRegionsAgainstCut(frame, descriptor);
  std::printf("[ G_grey8_160x90_97 ] %d regions equal the cut of the full decode\n", compared);
  EXPECT_GT(compared, 0);
}

struct MadeCase {
  const char* name;
  SourceShape source;
  Encoder encoder;
  const char* options;
  bool lossy;
};

// clang-format off
const MadeCase kRegionCases[] = {
  {"grey8_53",        {K::kGrey, 97, 71, 8},      E::kOpj, "-n 4", false},
  {"grey12_97",       {K::kGrey, 45, 37, 12},     E::kOpj, "-I -n 3 -q 66", true},
  {"grey16_53",       {K::kGrey, 33, 29, 16},     E::kOpj, "-n 3", false},
  {"rgb_rct",         {K::kRgb, 70, 66},          E::kOpj, "-n 4 -b 16,16", false},
  {"rgb_ict",         {K::kRgb, 64, 48},          E::kOpj, "-I -n 4 -q 38", true},
  {"ycc420_53",       {K::kYcc, 101, 75, 8, 2},   E::kOpj, "-n 4 -c [32,32],[16,16] -b 8,8", false},
  {"ycc420_97",       {K::kYcc, 61, 47, 8, 2},    E::kOpj, "-I -n 4 -q 38", true},
  {"ycc410_53",       {K::kYcc, 67, 45, 8, 4},    E::kOpj, "-n 3 -b 4,4 -p RPCL", false},
  {"ycc410_97",       {K::kYcc, 61, 47, 8, 4},    E::kOpj, "-I -n 3 -q 38", true},
  {"ycc444_97",       {K::kYcc, 61, 47, 8, 1},    E::kOpj, "-I -n 4 -q 38 -c [16,16]", true},
  {"levels0_ycc420",  {K::kYcc, 37, 29, 8, 2},    E::kOpj, "-n 1", false},
  {"ffmpeg_ycc410",   {K::kYcc, 61, 47, 8, 4},    E::kFfmpeg, "-pred dwt53 -prog cprl", false},
  {"grk_grey_53",     {K::kGrey, 64, 48, 8},      E::kGrk, "-n 4 -M 3 -b 16,16", false},
};
// clang-format on

class ScopeRegion : public testing::TestWithParam<MadeCase> {};

// There are three outcomes. True means the case is ready. False with a text in skip means the
// encoder is not installed, which the caller reports as missing input. False with skip left empty
// means a failure has already been recorded here, and the caller only has to return.
bool Prepare(const MadeCase& c, const std::string& prefix, PreparedCase* prepared, std::string* skip) {
  bool muxMissing = false;
  std::string error;
  if (!PrepareCase(c.source, c.encoder, c.options, 0, ScratchDir(prefix + c.name), prepared, &muxMissing, &error)) {
    // Asked only after preparation has failed, to tell an absent encoder from one that ran and
    // went wrong.
    if (EncoderProgram(c.encoder).empty()) {
      *skip = std::string(EncoderName(c.encoder)) + " not installed";
      return false;
    }
    ADD_FAILURE() << error;
    return false;
  }
  if (muxMissing) {
    ADD_FAILURE() << "txw2mux not built";
    return false;
  }
  return true;
}

TEST_P(ScopeRegion, EqualsTheCutOfTheFullDecode) {
  PreparedCase prepared;
  std::string skip;
  if (!Prepare(GetParam(), "scope_region_", &prepared, &skip)) {
    if (!skip.empty()) TXW2_MISSING_INPUT(skip);
    return;
  }
  const int32_t compared = CheckRegionsAgainstCut(prepared.muxed.frame, prepared.muxed.descriptor);
  std::printf("[ %s ] %d regions equal the cut of the full decode\n", GetParam().name, compared);
  // Without this, a case whose scopes were all refused would pass with nothing compared.
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ScopeRegion, testing::ValuesIn(kRegionCases),
                         [](const testing::TestParamInfo<MadeCase>& info) { return std::string(info.param.name); });

// What the converters must write from reference planes, for a picture of
// `stride` placed in the whole picture at `place`.
std::vector<uint8_t> ExpectedFrom(const PreparedCase& prepared, const std::vector<Plane>& planes, int32_t stride,
                                  int32_t simd, const WholePicturePlace& place) {
  switch (prepared.sourceShape.kind) {
    case SourceKind::kGrey:
      return ExpectedGreyOutput(planes[0], stride, simd, kUntouched, place);
    case SourceKind::kRgb:
      return ExpectedColourOutput(planes, stride, kUntouched);
    case SourceKind::kYcc:
      return ExpectedYccOutput(planes, prepared.sourceShape.factor, stride, simd == 2, kUntouched, place);
  }
  return {};
}

// The reference writes each component clipped to its range before our
// expectation converts it; the decoder converts unclipped samples and clips
// the colours. Where a truncated decode leaves a sample of a pixel on the end
// of its range the two cannot agree, so those pixels are taken from the
// decode itself; returns how many were.
int32_t ExcuseClippedPixels(const PreparedCase& prepared, const std::vector<Plane>& reference,
                            const ScopedPicture& picture, const std::vector<uint8_t>& got,
                            std::vector<uint8_t>* expected) {
  if (prepared.sourceShape.kind != SourceKind::kYcc) return 0;
  const int32_t f = prepared.sourceShape.factor;
  auto onEnd = [](int32_t v) { return v <= 0 || v >= 255; };
  int32_t excused = 0;
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      if (!onEnd(reference[0].At(x, y)) && !onEnd(reference[1].At(x / f, y / f)) &&
          !onEnd(reference[2].At(x / f, y / f))) {
        continue;
      }
      const size_t at = static_cast<size_t>(y) * picture.stride + 3 * static_cast<size_t>(x);
      std::copy(got.begin() + static_cast<std::ptrdiff_t>(at), got.begin() + static_cast<std::ptrdiff_t>(at + 3),
                expected->begin() + static_cast<std::ptrdiff_t>(at));
      ++excused;
    }
  }
  return excused;
}

// One scope against opj_decompress with `referenceOptions` on the same codestream.
void CheckAgainstReference(const PreparedCase& prepared, bool lossy, const DecodeScope& scope,
                           const std::vector<std::string>& referenceOptions, const std::string& dir) {
  std::filesystem::create_directories(dir);
  std::vector<Plane> reference;
  std::string error;
  const int32_t components = prepared.sourceShape.kind == SourceKind::kGrey ? 1 : 3;
  ASSERT_TRUE(ReferenceDecode(prepared.encoded.codestream, dir, components, prepared.colourTransform, &reference,
                              &error, referenceOptions))
      << error;
  FrameDescriptor descriptor = prepared.muxed.descriptor;
  const int32_t bpp = descriptor.bitsPerPixel;
  std::vector<Plane> scalar;
  for (int32_t simd : SimdLevels(bpp)) {
    SCOPED_TRACE("SIMD level " + std::to_string(simd));
    descriptor.simdLevel = simd;
    ScopedPicture picture;
    const DecodeOutcome got = DecodeScoped(prepared.muxed.frame, descriptor, scope, kUntouched, &picture);
    ASSERT_EQ(got.result, DEC_OK);
    ASSERT_EQ(picture.width, reference[0].width);
    ASSERT_EQ(picture.height, reference[0].height);
    EXPECT_FALSE(got.wroteBeyondPicture);
    DecodeScope whole = scope;
    whole.region.reset();
    ScopedPicture wholePicture;
    ASSERT_EQ(ScopedPictureOf(descriptor, whole, &wholePicture), DEC_OK);
    const WholePicturePlace place{picture.x0, picture.y0, wholePicture.width, wholePicture.height};
    std::vector<uint8_t> expected = ExpectedFrom(prepared, reference, picture.stride, simd, place);
    if (!lossy) {
      const int32_t excused = ExcuseClippedPixels(prepared, reference, picture, got.output, &expected);
      if (excused > 0 && simd == 0) {
        std::printf("[ %s ] %d of %d pixels have a reference sample clipped to its range; not compared\n",
                    dir.c_str() + dir.rfind('/') + 1, excused, picture.width * picture.height);
      }
      EXPECT_TRUE(got.output == expected)
          << DescribeByteMismatch(got.output, expected, picture.stride, bpp == 24 ? 3 : 0);
      continue;
    }
    const std::vector<Plane> planes = PlanesOf(got.output, bpp, picture.width, picture.height, picture.stride);
    if (simd == 0) {
      const double psnr =
          Psnr(planes, PlanesOf(expected, bpp, picture.width, picture.height, picture.stride), OutputPeak(prepared));
      std::printf("[ %s ] PSNR against reference %.2f dB\n", dir.c_str() + dir.rfind('/') + 1, psnr);
      EXPECT_GE(psnr, kMinimumPsnr);
      scalar = planes;
      continue;
    }
    for (size_t k = 0; k < planes.size(); ++k) {
      EXPECT_LE(ComparePlanes(planes[k], scalar[k]).peak, kVectorisedSlack) << "plane " << k << " against level 0";
    }
  }
}

// The meaning of levels depends on the table. For reductions it is the number of wavelet levels,
// one less than the resolution count given with -n, so "-n 5" goes with 4. For layer limits it is
// the number of quality layers.
struct ReferenceCase {
  MadeCase made;
  int32_t levels;  // reductions 1 to levels are compared; layer limits 1 to levels - 1
};

// clang-format off
const ReferenceCase kReductionCases[] = {
  {{"grey8_53",       {K::kGrey, 97, 71, 8},      E::kOpj, "-n 5", false}, 4},
  {{"grey12_97",      {K::kGrey, 45, 37, 12},     E::kOpj, "-I -n 4 -q 66", true}, 3},
  {{"grey16_53",      {K::kGrey, 33, 29, 16},     E::kOpj, "-n 3", false}, 2},
  {{"rgb_rct",        {K::kRgb, 70, 66},          E::kOpj, "-n 4", false}, 3},
  {{"rgb_ict",        {K::kRgb, 64, 48},          E::kOpj, "-I -n 4 -q 38", true}, 3},
  {{"ycc420_53",      {K::kYcc, 101, 75, 8, 2},   E::kOpj, "-n 5 -c [32,32],[16,16] -p RPCL", false}, 4},
  {{"ycc420_97",      {K::kYcc, 61, 47, 8, 2},    E::kOpj, "-I -n 4 -q 38", true}, 3},
  {{"ycc410_53",      {K::kYcc, 67, 45, 8, 4},    E::kOpj, "-n 4 -b 8,8", false}, 3},
  {{"ycc444_97",      {K::kYcc, 61, 47, 8, 1},    E::kOpj, "-I -n 4 -q 38", true}, 3},
  {{"grk_grey_53",    {K::kGrey, 64, 48, 8},      E::kGrk, "-n 4 -M 3 -b 16,16", false}, 3},
  {{"ffmpeg_ycc420",  {K::kYcc, 61, 47, 8, 2},    E::kFfmpeg, "-pred dwt53", false}, 4},
};

// The last number of a row matches the count of entries in its -r or -q list: "40,20,10,5,1" makes
// five layers, so limits 1 to 4 are tested.
const ReferenceCase kLayerCases[] = {
  {{"grey8_53_3",     {K::kGrey, 64, 48, 8},      E::kOpj, "-n 4 -r 30,10,1", false}, 3},
  {{"rgb_rct_3",      {K::kRgb, 64, 48},          E::kOpj, "-n 4 -r 30,10,1", false}, 3},
  {{"ycc420_53_5",    {K::kYcc, 61, 47, 8, 2},    E::kOpj, "-n 4 -r 40,20,10,5,1", false}, 5},
  {{"ycc420_lrcp",    {K::kYcc, 61, 47, 8, 2},    E::kOpj, "-n 4 -r 20,5,1 -c [32,32],[16,16] -p LRCP", false}, 3},
  {{"rgb_ict_4",      {K::kRgb, 64, 48},          E::kOpj, "-I -n 4 -q 28,32,35,38", true}, 4},
  {{"grk_grey_3",     {K::kGrey, 64, 48, 8},      E::kGrk, "-n 4 -r 30,10,1", false}, 3},
  {{"grk_rgb_3",      {K::kRgb, 64, 48},          E::kGrk, "-n 4 -r 30,10,1 -p RLCP", false}, 3},
  {{"grk_ict_3",      {K::kRgb, 64, 48},          E::kGrk, "-I -n 4 -q 30,34,38", true}, 3},
};
// clang-format on

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.made.name << " (" << c.made.options << ")"; }

// The two fixtures are empty and differ only in name, which lets each be instantiated with its own
// table.
class ScopeReduction : public testing::TestWithParam<ReferenceCase> {};
class ScopeLayers : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ScopeReduction, MatchesReferenceReducedDecode) {
  const ReferenceCase& c = GetParam();
  PreparedCase prepared;
  std::string skip;
  if (!Prepare(c.made, "scope_reduce_", &prepared, &skip)) {
    if (!skip.empty()) TXW2_MISSING_INPUT(skip);
    return;
  }
  const std::string dir = ScratchDir(std::string("scope_reduce_") + c.made.name + "_reference");
  for (int32_t r = 1; r <= c.levels; ++r) {
    SCOPED_TRACE("reduction " + std::to_string(r));
    DecodeScope scope;
    scope.reduction = r;
    CheckAgainstReference(prepared, c.made.lossy, scope, {"-r", std::to_string(r)}, dir + "/r" + std::to_string(r));
  }
  // A region and a layer limit together with the reduction, against the
  // reference's own region decode (its region is in full-resolution pixels too).
  DecodeScope scope;
  scope.reduction = 1;
  scope.layerLimit = 1;
  // It cuts each component on its own grid, so the region starts on a
  // chroma sample here; other offsets are held to the cut of our own decode.
  scope.region = PictureRegion{8, 8, c.made.source.width - 15, c.made.source.height - 13};
  CheckAgainstReference(
      prepared, c.made.lossy, scope,
      {"-r", "1", "-l", "1", "-d",
       "8,8," + std::to_string(c.made.source.width - 7) + "," + std::to_string(c.made.source.height - 5)},
      dir + "/region");
}

TEST_P(ScopeLayers, MatchesReferenceLayerLimit) {
  const ReferenceCase& c = GetParam();
  PreparedCase prepared;
  std::string skip;
  if (!Prepare(c.made, "scope_layers_", &prepared, &skip)) {
    if (!skip.empty()) TXW2_MISSING_INPUT(skip);
    return;
  }
  const std::string dir = ScratchDir(std::string("scope_layers_") + c.made.name + "_reference");
  // The loop stops one short of the layer count, because a limit equal to the count would leave
  // nothing out.
  for (int32_t l = 1; l < c.levels; ++l) {
    SCOPED_TRACE("layer limit " + std::to_string(l));
    DecodeScope scope;
    scope.layerLimit = l;
    CheckAgainstReference(prepared, c.made.lossy, scope, {"-l", std::to_string(l)}, dir + "/l" + std::to_string(l));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ScopeReduction, testing::ValuesIn(kReductionCases),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                           return std::string(info.param.made.name);
                         });
INSTANTIATE_TEST_SUITE_P(Table, ScopeLayers, testing::ValuesIn(kLayerCases),
                         [](const testing::TestParamInfo<ReferenceCase>& info) {
                           return std::string(info.param.made.name);
                         });

// Bad scopes on a real frame: DEC_ERR_SCOPE, and the picture untouched.
TEST(ScopeConformance, BadScopesAreRefusedBeforeAnythingIsWritten) {
  PreparedCase prepared;
  std::string skip;
  const MadeCase made = {"bad", {K::kYcc, 61, 47, 8, 2}, E::kOpj, "-n 3", false};
  if (!Prepare(made, "scope_bad_", &prepared, &skip)) {
    if (!skip.empty()) TXW2_MISSING_INPUT(skip);
    return;
  }
  const FrameDescriptor& d = prepared.muxed.descriptor;
  // A row spoils one field and gives the others harmless values: no region means the whole
  // picture, and kAllLayers sets no limit. The vanishing region is the exception, as it needs the
  // reduction and the region together.
  struct Bad {
    const char* name;
    int32_t reduction;
    std::optional<PictureRegion> region;
    int32_t layerLimit;
  };
  // The picture is 61 by 47. Some rows miss by the smallest step: 57 + 5 = 62 is one column too
  // wide, and row 47 is the first below the picture. The overflow row has 2 + 0x7FFFFFFF, which
  // does not fit 32 signed bits, so a check that adds before comparing could take it for a small
  // value. At reduction 2 the region from 5 to 7 has both edges rounded up to 2 and is empty.
  const Bad cases[] = {
      {"reduction above the frame's 3 levels", 4, std::nullopt, kAllLayers},
      {"reduction above 32", 33, std::nullopt, kAllLayers},
      {"negative reduction", -1, std::nullopt, kAllLayers},
      {"empty region", 0, PictureRegion{3, 3, 0, 5}, kAllLayers},
      {"region of negative height", 0, PictureRegion{3, 3, 5, -1}, kAllLayers},
      {"region left of the picture", 0, PictureRegion{-1, 0, 5, 5}, kAllLayers},
      {"region past the right edge", 0, PictureRegion{57, 0, 5, 5}, kAllLayers},
      {"region below the picture", 0, PictureRegion{0, 47, 5, 1}, kAllLayers},
      {"region overflowing 32 bits", 0, PictureRegion{2, 0, 0x7FFFFFFF, 5}, kAllLayers},
      {"region that vanishes at reduction 2", 2, PictureRegion{5, 5, 2, 2}, kAllLayers},
      {"layer limit 0", 0, std::nullopt, 0},
      {"negative layer limit", 0, std::nullopt, -3},
  };
  for (const Bad& bad : cases) {
    SCOPED_TRACE(bad.name);
    DecodeScope scope;
    scope.reduction = bad.reduction;
    scope.region = bad.region;
    scope.layerLimit = bad.layerLimit;
    // A picture as large as the full one, so that nothing written could hide.
    std::vector<uint8_t> output(static_cast<size_t>(d.stride) * d.height, kUntouched);
    DecodeOptions options;
    options.scope = scope;
    // A fresh copy of the frame for each row, so that no row depends on what an earlier call did
    // with its input.
    std::vector<uint8_t> input = prepared.muxed.frame;
    // Called directly and not through DecodeScoped, so that the test owns the output buffer and
    // can look at all of it afterwards.
    EXPECT_EQ(DecodeFrameWith(input.data(), output.data(), &d, options), DEC_ERR_SCOPE);
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](uint8_t b) { return b == kUntouched; }));
  }
}

}  // namespace
}  // namespace txw2::test
