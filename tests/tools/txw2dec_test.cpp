// txw2dec and txw2mux end to end: codestreams from opj_compress become AVI
// streams and raw frames, txw2dec decodes them through the transform module,
// and the pictures it writes are compared with what the conformance
// expectations say the decode must produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cpu_features.h"
#include "tests/support/conform_case.h"
#include "tests/support/conform_expect.h"
#include "tests/support/test_paths.h"
#include "tests/tools/tool_run.h"

namespace txw2::test {
namespace {

using K = SourceKind;

struct Stream {
  std::vector<PreparedCase> frames;
  std::string avi;
  std::string error;
};

// `count` pictures of one geometry (seeds 1, 2, ...) encoded, referenced and
// muxed, and an AVI of them made by txw2mux.
Stream MakeStream(const std::string& name, SourceSpec sourceSpec, const std::string& opjOptions, int32_t count) {
  Stream stream;
  const std::string dir = ScratchDir("txw2dec_" + name);
  std::vector<std::string> args = {MuxToolPath(), "-o", dir + "/stream.avi"};
  for (int32_t i = 0; i < count; ++i) {
    sourceSpec.seed = static_cast<uint32_t>(i + 1);
    PreparedCase prepared;
    bool muxMissing = false;
    const std::string frameDir = ScratchDir("txw2dec_" + name + "_" + std::to_string(i));
    if (!PrepareCase(sourceSpec, Encoder::kOpj, opjOptions, 0, frameDir, &prepared, &muxMissing, &stream.error)) {
      return stream;
    }
    args.push_back(prepared.encoded.codestream);
    stream.frames.push_back(std::move(prepared));
  }
  ToolRun mux = RunTool(args, dir);
  if (mux.exitCode != 0) stream.error = "txw2mux: " + mux.err;
  stream.avi = dir + "/stream.avi";
  return stream;
}

// The samples a picture of the frame must hold: interleaved bytes for colour,
// grey values (8, 12 or 16 bits) for one component.
std::vector<uint16_t> ExpectedSamples(const PreparedCase& prepared) {
  const std::vector<uint8_t> output = ExpectedOutput(prepared, QuerySimdLevel(), false);
  const FrameDescriptor& d = prepared.muxed.descriptor;
  if (prepared.sourceSpec.kind == K::kGrey) {
    Plane plane = ReadGreyOutput(output, d.width, d.height, d.stride, prepared.sourceSpec.bits);
    return std::vector<uint16_t>(plane.samples.begin(), plane.samples.end());
  }
  std::vector<uint16_t> samples;
  for (int32_t y = 0; y < d.height; ++y) {
    samples.insert(samples.end(), output.begin() + y * d.stride, output.begin() + y * d.stride + d.width * 3);
  }
  return samples;
}

// Rows of the decoded picture in an output buffer (the bytes the decoder writes).
std::vector<uint8_t> WrittenRows(const std::vector<uint8_t>& buffer, const FrameDescriptor& d) {
  const int32_t rowBytes = OutputRowBytes(d.bitsPerPixel, d.width);
  std::vector<uint8_t> rows;
  for (int32_t y = 0; y < d.height && size_t(y) * d.stride + rowBytes <= buffer.size(); ++y) {
    rows.insert(rows.end(), buffer.begin() + y * d.stride, buffer.begin() + y * d.stride + rowBytes);
  }
  return rows;
}

// A binary netpbm file's samples; false when it is not one.
bool ReadNetpbm(const std::string& path, int32_t* maxValue, std::vector<uint16_t>* samples) {
  std::vector<uint8_t> bytes = ReadFile(path);
  std::string text(bytes.begin(), bytes.end());
  int width = 0, height = 0, max = 0, consumed = 0;
  char kind = 0;
  if (std::sscanf(text.c_str(), "P%c %d %d %d%n", &kind, &width, &height, &max, &consumed) != 4) return false;
  size_t at = static_cast<size_t>(consumed) + 1;
  const size_t count = size_t(width) * height * (kind == '6' ? 3 : 1), sampleBytes = max > 255 ? 2 : 1;
  if (bytes.size() != at + count * sampleBytes) return false;
  samples->clear();
  for (size_t i = 0; i < count; ++i, at += sampleBytes) {
    samples->push_back(sampleBytes == 2 ? uint16_t(bytes[at] << 8 | bytes[at + 1]) : bytes[at]);
  }
  *maxValue = max;
  return true;
}

struct RoundTripCase {
  const char* name;
  SourceSpec sourceSpec;
  const char* options;
  const char* extension;
};

class AviRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Two frames of one geometry through txw2mux and txw2dec: every picture file
// holds exactly what the conformance expectations give for its frame.
TEST_P(AviRoundTrip, PicturesEqualTheExpectedDecode) {
  const RoundTripCase& c = GetParam();
  Stream stream = MakeStream(c.name, c.sourceSpec, c.options, 2);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir(std::string("txw2dec_out_") + c.name);
  const std::string pattern = dir + "/frame%02d." + c.extension;
  ToolRun run = RunTool({DecTool(), stream.avi, "-o", pattern}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (size_t i = 0; i < stream.frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const std::string path = dir + "/frame0" + std::to_string(i) + "." + c.extension;
    const std::vector<uint16_t> expected = ExpectedSamples(stream.frames[i]);
    std::vector<uint16_t> got;
    if (std::string(c.extension) == "png") {
      PngPicture png;
      ASSERT_TRUE(ReadPng(path, &png)) << path;
      EXPECT_EQ(png.width, c.sourceSpec.width);
      EXPECT_EQ(png.height, c.sourceSpec.height);
      EXPECT_EQ(png.channels, c.sourceSpec.kind == K::kGrey ? 1 : 3);
      EXPECT_EQ(png.bitDepth, c.sourceSpec.bits > 8 ? 16 : 8);
      EXPECT_EQ(png.significantBits, c.sourceSpec.bits > 8 ? c.sourceSpec.bits : 8);
      got = png.samples;
      // 12-bit samples are spread over 16 bits by bit replication.
      if (c.sourceSpec.bits == 12) {
        for (uint16_t& v : got) v >>= 4;
      }
    } else {
      int32_t maxValue = 0;
      ASSERT_TRUE(ReadNetpbm(path, &maxValue, &got)) << path;
      EXPECT_EQ(maxValue, c.sourceSpec.bits > 8 ? (1 << c.sourceSpec.bits) - 1 : 255);
    }
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "first difference at sample "
                                 << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
  }
}

// clang-format off
const RoundTripCase kRoundTrips[] = {
  {"rgb_rct",    {K::kRgb, 64, 48},        "-n 4", "png"},
  {"ycc420",     {K::kYcc, 61, 47, 8, 2},  "-n 4", "png"},
  {"ycc410_ppm", {K::kYcc, 37, 29, 8, 4},  "-n 3", "ppm"},
  {"grey8",      {K::kGrey, 64, 48, 8},    "-n 4", "pgm"},
  {"grey12",     {K::kGrey, 45, 37, 12},   "-n 3", "png"},
  {"grey12_pgm", {K::kGrey, 45, 37, 12},   "-n 3", "pgm"},
  {"grey16",     {K::kGrey, 33, 29, 16},   "-n 3", "png"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, AviRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

// One raw frame, its descriptor from the flags or from txw2mux's block file:
// standard output and an .rgb file carry the transform's buffer, RGB24 stride.
TEST(Txw2Dec, RawFrameWithFlagsOrDescriptorFile) {
  Stream stream = MakeStream("raw", {K::kYcc, 61, 47, 8, 2}, "-n 4", 1);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const PreparedCase& frame = stream.frames[0];
  const FrameDescriptor& d = frame.muxed.descriptor;
  const std::string dir = ScratchDir("txw2dec_raw_out");
  const std::string framePath = dir + "/frame.txw2";
  ASSERT_TRUE(WriteFile(framePath, frame.muxed.frame));
  const std::vector<uint8_t> expected = WrittenRows(ExpectedOutput(frame, QuerySimdLevel(), false), d);

  ToolRun flags = RunTool({DecTool(), framePath, "--width", "61", "--height", "47", "--bpp", "24", "--sampling",
                           "112222", "-o", "-"},
                          dir);
  ASSERT_EQ(flags.exitCode, 0) << flags.err;
  EXPECT_EQ(flags.out.size(), size_t(d.stride) * d.height);
  EXPECT_TRUE(WrittenRows(flags.out, d) == expected);

  ToolRun mux = RunTool({MuxToolPath(), "-o", dir + "/again.txw2", "--descriptor-out", dir + "/desc.bin",
                         frame.encoded.codestream},
                        dir);
  ASSERT_EQ(mux.exitCode, 0) << mux.err;
  ToolRun file = RunTool({DecTool(), framePath, "--descriptor", dir + "/desc.bin", "-o", dir + "/out.rgb"}, dir);
  ASSERT_EQ(file.exitCode, 0) << file.err;
  EXPECT_TRUE(ReadFile(dir + "/out.rgb") == flags.out);

  // A flag given with the block replaces its field: the picture has 20 rows.
  ToolRun cut = RunTool({DecTool(), framePath, "--descriptor", dir + "/desc.bin", "--height", "20", "-o", "-"}, dir);
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  EXPECT_EQ(cut.out.size(), size_t(d.stride) * 20);
}

// --simd picks the arithmetic: each level delivers what DecodeFrame gives at that
// level, and on a lossy frame the vectorised forms differ from the scalar ones.
TEST(Txw2Dec, SimdLevelOverride) {
  Stream stream = MakeStream("simd", {K::kYcc, 61, 47, 8, 1}, "-I -n 4 -q 40", 1);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const PreparedCase& frame = stream.frames[0];
  const FrameDescriptor& d = frame.muxed.descriptor;
  const std::string dir = ScratchDir("txw2dec_simd_out");
  std::vector<std::vector<uint8_t>> byLevel;
  for (int32_t level = 0; level <= std::min(2, QuerySimdLevel()); ++level) {
    ToolRun run = RunTool({DecTool(), stream.avi, "--simd", std::to_string(level), "-o", "-"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    FrameDescriptor atLevel = d;
    atLevel.simdLevel = level;
    const DecodeOutcome direct = DecodeOnce(frame.muxed.frame, atLevel, 0);
    ASSERT_EQ(direct.result, kDecodeOk);
    EXPECT_TRUE(WrittenRows(run.out, d) == WrittenRows(direct.output, d)) << "level " << level;
    byLevel.push_back(run.out);
  }
  if (byLevel.size() == 3) {
    EXPECT_FALSE(byLevel[0] == byLevel[2]) << "--simd 2 decoded with the scalar forms";
  }
}

// Frame ranges, numbered pattern files, the thread count and --repeat.
TEST(Txw2Dec, FramesThreadsAndRepeat) {
  Stream stream = MakeStream("range", {K::kRgb, 40, 24}, "-n 3", 6);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir("txw2dec_range_out");
  ToolRun one = RunTool({DecTool(), stream.avi, "--threads", "1", "-o", "-"}, dir);
  ASSERT_EQ(one.exitCode, 0) << one.err;
  const FrameDescriptor& d = stream.frames[0].muxed.descriptor;
  const size_t frameBytes = size_t(d.stride) * d.height;
  ASSERT_EQ(one.out.size(), 6 * frameBytes);
  for (size_t i = 0; i < 6; ++i) {
    std::vector<uint8_t> buffer(one.out.begin() + i * frameBytes, one.out.begin() + (i + 1) * frameBytes);
    EXPECT_TRUE(WrittenRows(buffer, d) == WrittenRows(ExpectedOutput(stream.frames[i], QuerySimdLevel(), false), d))
        << "frame " << i;
  }
  ToolRun four = RunTool({DecTool(), stream.avi, "--threads", "4", "-o", "-"}, dir);
  ASSERT_EQ(four.exitCode, 0) << four.err;
  EXPECT_TRUE(four.out == one.out) << "--threads 4 differs from --threads 1";

  ToolRun middle = RunTool({DecTool(), stream.avi, "--frames", "2:3", "-o", "-"}, dir);
  ASSERT_EQ(middle.exitCode, 0) << middle.err;
  EXPECT_TRUE(middle.out == std::vector<uint8_t>(one.out.begin() + 2 * frameBytes, one.out.begin() + 4 * frameBytes));

  // Pattern files are numbered by stream index.
  ToolRun tail = RunTool({DecTool(), stream.avi, "--frames", "4:", "-o", dir + "/f%d.ppm"}, dir);
  ASSERT_EQ(tail.exitCode, 0) << tail.err;
  EXPECT_FALSE(ReadFile(dir + "/f4.ppm").empty());
  EXPECT_FALSE(ReadFile(dir + "/f5.ppm").empty());
  EXPECT_TRUE(ReadFile(dir + "/f3.ppm").empty());

  ToolRun timed = RunTool({DecTool(), stream.avi, "--frames", "0", "--repeat", "5", "-q", "-o", dir + "/t.rgb"}, dir);
  ASSERT_EQ(timed.exitCode, 0) << timed.err;
  EXPECT_TRUE(ReadFile(dir + "/t.rgb") == std::vector<uint8_t>(one.out.begin(), one.out.begin() + frameBytes))
      << "a repeated frame is written once";
  ASSERT_FALSE(timed.err.empty());
  std::string last = timed.err.substr(timed.err.rfind('\n', timed.err.size() - 2) + 1);
  double ms = -1;
  int count = 0;
  EXPECT_EQ(std::sscanf(last.c_str(), "decode: %lf ms/frame (median of %d)", &ms, &count), 2) << timed.err;
  EXPECT_GT(ms, 0.0);
  EXPECT_EQ(count, 5);
}

// The stream's AVI with frame `index` damaged so that it does not decode: its
// first marker is no longer the SOT of a tile-part. False when the frame is
// not found stored as it is.
bool WriteDamaged(const Stream& stream, size_t index, const std::string& path) {
  std::vector<uint8_t> avi = ReadFile(stream.avi);
  const std::vector<uint8_t>& frame = stream.frames[index].muxed.frame;
  auto at = std::search(avi.begin(), avi.end(), frame.begin(), frame.end());
  if (at == avi.end()) return false;
  at[0] = 0x00;
  at[1] = 0x00;
  return WriteFile(path, avi);
}

// A damaged frame in the middle of a stream is reported once, with its index;
// the frames around it are intact and the exit status says a frame failed.
TEST(Txw2Dec, DamagedFrameInTheMiddle) {
  Stream stream = MakeStream("damaged", {K::kYcc, 48, 32, 8, 2}, "-n 3", 3);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir("txw2dec_damaged_out");
  ASSERT_TRUE(WriteDamaged(stream, 1, dir + "/damaged.avi"));

  ToolRun run = RunTool({DecTool(), dir + "/damaged.avi", "--threads", "2", "-o", "-"}, dir);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  size_t first = run.err.find("frame 1:");
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("frame 1:", first + 1), std::string::npos) << "reported once: " << run.err;
  EXPECT_EQ(run.err.find("frame 0:"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("frame 2:"), std::string::npos) << run.err;
  const FrameDescriptor& d = stream.frames[0].muxed.descriptor;
  const size_t frameBytes = size_t(d.stride) * d.height;
  ASSERT_EQ(run.out.size(), 3 * frameBytes) << "the damaged frame is delivered too";
  for (size_t i : {size_t{0}, size_t{2}}) {
    std::vector<uint8_t> buffer(run.out.begin() + i * frameBytes, run.out.begin() + (i + 1) * frameBytes);
    EXPECT_TRUE(WrittenRows(buffer, d) == WrittenRows(ExpectedOutput(stream.frames[i], QuerySimdLevel(), false), d))
        << "frame " << i;
  }
}

// Output samples go round between the frames: on one thread the last frame is
// decoded into a sample that held an earlier picture. Damaged, it must come out
// as the transform leaves a failed decode (cleared), with nothing of that picture.
TEST(Txw2Dec, FailedFrameInAReusedSampleHoldsNoEarlierPicture) {
  Stream stream = MakeStream("reused", {K::kRgb, 40, 24}, "-n 2", 4);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir("txw2dec_reused_out");
  ASSERT_TRUE(WriteDamaged(stream, 3, dir + "/damaged.avi"));
  ToolRun run = RunTool({DecTool(), dir + "/damaged.avi", "--threads", "1", "-o", "-"}, dir);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const FrameDescriptor& d = stream.frames[0].muxed.descriptor;
  const size_t frameBytes = size_t(d.stride) * d.height;
  ASSERT_EQ(run.out.size(), 4 * frameBytes) << run.err;
  for (size_t i = 0; i < 3; ++i) {
    std::vector<uint8_t> buffer(run.out.begin() + i * frameBytes, run.out.begin() + (i + 1) * frameBytes);
    EXPECT_TRUE(WrittenRows(buffer, d) == WrittenRows(ExpectedOutput(stream.frames[i], QuerySimdLevel(), false), d))
        << "frame " << i;
  }
  EXPECT_TRUE(std::all_of(run.out.begin() + 3 * frameBytes, run.out.end(), [](uint8_t b) { return b == 0; }))
      << "the failed frame carries bytes of an earlier one";
}

// Bad arguments and unreadable inputs: one line naming the problem, a non-zero
// exit, no crash.
TEST(Txw2Dec, CommandLineErrors) {
  Stream stream = MakeStream("errors", {K::kGrey, 16, 16, 8}, "-n 2", 2);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir("txw2dec_errors_out");
  ASSERT_TRUE(WriteFile(dir + "/short.bin", std::vector<uint8_t>(10, 0)));
  ASSERT_TRUE(WriteFile(dir + "/notavi.bin", std::vector<uint8_t>(100, 0x41)));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const std::string avi = stream.avi;
  const Case cases[] = {
      {{}, 2, "no input"},
      {{avi, "--bogus"}, 2, "unknown option --bogus"},
      {{avi, "extra.avi"}, 2, "more than one input"},
      {{avi, "-o"}, 2, "-o needs a value"},
      {{avi, "--threads", "0"}, 2, "--threads needs a whole number from 1"},
      {{avi, "--repeat", "x"}, 2, "--repeat needs a whole number"},
      {{avi, "--simd", "3"}, 2, "--simd needs a whole number from 0 to 2"},
      {{avi, "--frames", "5:2"}, 2, "--frames needs A:B"},
      {{avi, "--frames", ":"}, 2, "--frames needs A:B"},
      {{avi, "-o", dir + "/x.jpg"}, 2, "must end in .png"},
      {{avi, "-o", dir + "/x%d%d.png"}, 2, "exactly one %d"},
      {{avi, "-o", dir + "/x%d.rgb"}, 2, "one file"},
      {{avi, "-o", dir + "/one.png"}, 2, "holds one frame, the stream has 2"},
      {{avi, "--frames", "9"}, 2, "no such frame"},
      {{dir + "/missing.avi"}, 3, "cannot open"},
      {{dir + "/notavi.bin"}, 3, "--descriptor FILE or --width"},
      {{dir + "/missing.txw2", "--width", "16", "--height", "16"}, 3, "cannot read"},
      {{dir + "/short.bin", "--bpp", "8"}, 3, "needs its picture size"},
      {{dir + "/short.bin", "--descriptor", dir + "/short.bin"}, 3, "has 64 bytes"},
      {{dir + "/short.bin", "--width", "16", "--height", "16", "--bpp", "10", "-o", dir + "/g.png"}, 2,
       "no picture layout for 10-bit"},
      {{avi, "-o", dir + "/nofolder/x%d.png"}, 3, "cannot write"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {DecTool()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    ToolRun run = RunTool(args, dir);
    EXPECT_EQ(run.exitCode, c.exitCode) << line << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << line << "\n" << run.err;
    EXPECT_EQ(run.err.find("txw2dec: "), 0u) << line << "\n" << run.err;
  }
  ToolRun help = RunTool({DecTool(), "--help"}, dir);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(std::string(help.out.begin(), help.out.end()).find("usage: txw2dec"), 0u);
  ToolRun version = RunTool({DecTool(), "--version"}, dir);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(std::string(version.out.begin(), version.out.end()).find("txw2dec "), 0u);
}

}  // namespace
}  // namespace txw2::test
