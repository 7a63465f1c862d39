// SPDX-License-Identifier: BSD-2-Clause
// txw2dec and txw2mux end to end: codestreams from opj_compress become AVI
// streams and raw frames, txw2dec decodes them through the transform module,
// and the pictures it writes are compared with what the conformance
// expectations say the decode must produce.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
Stream MakeStream(const std::string& name, SourceShape sourceShape, const std::string& opjOptions, int32_t count) {
  Stream stream;
  const std::string dir = ScratchDir("txw2dec_" + name);
  std::vector<std::string> args = {MuxToolPath(), "--ycbcr", "-o", dir + "/stream.avi"};  // the sources are full range
  for (int32_t i = 0; i < count; ++i) {
    sourceShape.seed = static_cast<uint32_t>(i + 1);
    PreparedCase prepared;
    bool muxMissing = false;
    const std::string frameDir = ScratchDir("txw2dec_" + name + "_" + std::to_string(i));
    if (!PrepareCase(sourceShape, Encoder::kOpj, opjOptions, 0, frameDir, &prepared, &muxMissing, &stream.error)) {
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
  if (prepared.sourceShape.kind == K::kGrey) {
    Plane plane = ReadGreyOutput(output, d.width, d.height, d.stride, prepared.sourceShape.bits);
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
  SourceShape sourceShape;
  const char* options;
  const char* extension;
};

class AviRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Two frames of one geometry through txw2mux and txw2dec: every picture file
// holds exactly what the conformance expectations give for its frame.
TEST_P(AviRoundTrip, PicturesEqualTheExpectedDecode) {
  const RoundTripCase& c = GetParam();
  Stream stream = MakeStream(c.name, c.sourceShape, c.options, 2);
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
      EXPECT_EQ(png.width, c.sourceShape.width);
      EXPECT_EQ(png.height, c.sourceShape.height);
      EXPECT_EQ(png.channels, c.sourceShape.kind == K::kGrey ? 1 : 3);
      EXPECT_EQ(png.bitDepth, c.sourceShape.bits > 8 ? 16 : 8);
      EXPECT_EQ(png.significantBits, c.sourceShape.bits > 8 ? c.sourceShape.bits : 8);
      got = png.samples;
      // 12-bit samples are spread over 16 bits by bit replication.
      if (c.sourceShape.bits == 12) {
        for (uint16_t& v : got) v >>= 4;
      }
    } else {
      int32_t maxValue = 0;
      ASSERT_TRUE(ReadNetpbm(path, &maxValue, &got)) << path;
      EXPECT_EQ(maxValue, c.sourceShape.bits > 8 ? (1 << c.sourceShape.bits) - 1 : 255);
    }
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "first difference at sample "
                                 << std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin();
  }
}

// The NUT output through FFmpeg: `ffmpeg -i -` with no other flag reads the
// size, pixel format and frame rate, and gives back exactly the pictures'
// samples (rows unpadded; grey deeper than 8 bits as little-endian words).
TEST_P(AviRoundTrip, NutThroughFfmpegGivesThePictures) {
  const RoundTripCase& c = GetParam();
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  Stream stream = MakeStream(std::string("nut_") + c.name, c.sourceShape, c.options, 2);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir(std::string("txw2dec_nutout_") + c.name);
  const std::string raw = dir + "/ffmpeg.raw", probe = dir + "/probe.txt";
  const std::string command =
      Quote(DecTool()) + " " + Quote(stream.avi) + " -q -f nut -o - | ffmpeg -v error -y -i - " + "-f rawvideo " +
      Quote(raw) + " && " + Quote(DecTool()) + " " + Quote(stream.avi) + " -q -o " + Quote(dir + "/x.nut") +
      " && ffprobe -v error -show_entries " + "stream=width,height,pix_fmt,r_frame_rate -of csv=p=0 " +
      Quote(dir + "/x.nut") + " >" + Quote(probe);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<uint8_t> expected;
  for (const PreparedCase& frame : stream.frames) {
    for (uint16_t v : ExpectedSamples(frame)) {
      expected.push_back(static_cast<uint8_t>(v));
      if (c.sourceShape.bits > 8) expected.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  EXPECT_TRUE(ReadFile(raw) == expected);
  const std::vector<uint8_t> probed = ReadFile(probe);
  const char* format = c.sourceShape.kind != K::kGrey ? "rgb24"
                       : c.sourceShape.bits == 8      ? "gray"
                       : c.sourceShape.bits == 12     ? "gray12le"
                                                      : "gray16le";
  EXPECT_EQ(
      std::string(probed.begin(), probed.end()),
      std::to_string(c.sourceShape.width) + "," + std::to_string(c.sourceShape.height) + "," + format + ",25/1\n");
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

  ToolRun flags = RunTool(
      {DecTool(), framePath, "--width", "61", "--height", "47", "--bpp", "24", "--sampling", "112222", "-o", "-"}, dir);
  ASSERT_EQ(flags.exitCode, 0) << flags.err;
  EXPECT_EQ(flags.out.size(), size_t(d.stride) * d.height);
  EXPECT_TRUE(WrittenRows(flags.out, d) == expected);

  ToolRun mux = RunTool(
      {MuxToolPath(), "-o", dir + "/again.txw2", "--descriptor-out", dir + "/desc.bin", frame.encoded.codestream}, dir);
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

// --reduce, --region and --layers: every frame as DecodeFrameWith gives it
// with that scope, rows at the stride of the smaller picture; a reduction
// beyond the frames' levels (told from the first frame, before anything is
// written) or a region outside the picture is exit 2.
TEST(Txw2Dec, DecodingLess) {
  Stream stream = MakeStream("scope", {K::kYcc, 61, 47, 8, 2}, "-n 3 -r 20,5,1", 2);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir("txw2dec_scope_out");
  DecodeScope scope;
  scope.reduction = 1;
  scope.region = PictureRegion{5, 3, 40, 30};
  scope.layerLimit = 2;
  ToolRun run =
      RunTool({DecTool(), stream.avi, "--reduce", "1", "--region", "5,3,40,30", "--layers", "2", "-o", "-"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<uint8_t> expected;
  for (const PreparedCase& frame : stream.frames) {
    FrameDescriptor d = frame.muxed.descriptor;
    d.simdLevel = QuerySimdLevel();
    ScopedPicture picture;
    const DecodeOutcome direct = DecodeScoped(frame.muxed.frame, d, scope, 0, &picture);
    ASSERT_EQ(direct.result, kDecodeOk);
    EXPECT_EQ(picture.width, 20);
    EXPECT_EQ(picture.height, 15);
    expected.insert(expected.end(), direct.output.begin(), direct.output.end());
  }
  EXPECT_TRUE(run.out == expected);
  EXPECT_NE(run.err.find("20 x 15"), std::string::npos) << run.err;
  ToolRun deep = RunTool({DecTool(), stream.avi, "--reduce", "4"}, dir);
  EXPECT_EQ(deep.exitCode, 2);
  EXPECT_NE(deep.err.find("--reduce 4: the frames have 2 decomposition levels (frame 0), so --reduce takes 0 to 2"),
            std::string::npos)
      << deep.err;
  ToolRun outside = RunTool({DecTool(), stream.avi, "--region", "60,0,2,2"}, dir);
  EXPECT_EQ(outside.exitCode, 2);
  EXPECT_NE(outside.err.find("the region must lie inside the picture"), std::string::npos) << outside.err;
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

// What a user meets on the command line: bad arguments (2), bad input (3),
// output that cannot be written (1), each with one line that names the
// problem, no crash, and no file left cut short.
TEST(Txw2Dec, CommandLineErrors) {
  Stream stream = MakeStream("errors", {K::kGrey, 40, 24, 8}, "-n 2", 2);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  Stream colour = MakeStream("errors_rgb", {K::kRgb, 16, 16}, "-n 2", 1);
  ASSERT_TRUE(colour.error.empty()) << colour.error;
  const std::string dir = ScratchDir("txw2dec_errors_out");
  const std::string avi = stream.avi;
  ASSERT_TRUE(WriteFile(dir + "/short.bin", std::vector<uint8_t>(10, 0)));
  ASSERT_TRUE(WriteFile(dir + "/notavi.bin", std::vector<uint8_t>(100, 0x41)));
  ASSERT_TRUE(WriteDamaged(stream, 1, dir + "/damaged.avi"));
  std::vector<uint8_t> bytes = ReadFile(avi);
  // Cut inside the second frame's packet: the header still announces two frames.
  const std::vector<uint8_t>& second = stream.frames[1].muxed.frame;
  auto at = std::search(bytes.begin(), bytes.end(), second.begin(), second.end());
  ASSERT_NE(at, bytes.end());
  const size_t secondAt = static_cast<size_t>(at - bytes.begin());
  std::vector<uint8_t> inside(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(secondAt + 4));
  ASSERT_TRUE(WriteFile(dir + "/cut_inside.avi", inside));
  bytes.resize(secondAt - 8);  // before its chunk header
  ASSERT_TRUE(WriteFile(dir + "/cut.avi", bytes));
  ASSERT_TRUE(WriteFile(dir + "/raw.txw2", colour.frames[0].muxed.frame));
  ASSERT_TRUE(WriteFile(dir + "/frame.j2k", ReadFile(stream.frames[0].encoded.codestream)));
  std::remove((dir + "/full.pgm").c_str());
  ASSERT_EQ(symlink("/dev/full", (dir + "/full.pgm").c_str()), 0);
  const std::string limit = "trap '' XFSZ; ulimit -f 1";  // writes past 512 bytes fail with EFBIG
  struct Case {
    Case(std::vector<std::string> a, int e, std::string m, const char* no = nullptr, std::string in = "/dev/null",
         std::string before = "")
        : args(std::move(a)),
          exitCode(e),
          message(std::move(m)),
          absent(no),
          input(std::move(in)),
          setup(std::move(before)) {}
    std::vector<std::string> args;
    int exitCode;
    std::string message;
    const char* absent;  // a fragment that must not appear
    std::string input;   // standard input
    std::string setup;   // shell commands before the run
  };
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
      {{avi, "--reduce", "33"}, 2, "--reduce needs a whole number from 0 to 32"},
      {{avi, "--layers", "0"}, 2, "--layers needs a whole number from 1"},
      {{avi, "--region", "1,2,0,4"}, 2, "--region needs X,Y,W,H"},
      {{avi, "--region", "1,2,3"}, 2, "--region needs X,Y,W,H"},
      {{avi, "-o", dir + "/x.jpg"}, 2, "must end in .png"},
      {{avi, "-o", dir + "/x.mkv"}, 2, "use NUT"},
      {{avi, "-f", "avi", "-o", "-"}, 2, "the formats are nut"},
      {{avi, "-f", "nut"}, 2, "needs -o"},
      {{avi, "-o", dir + "/x%d%d.png"}, 2, "exactly one %d"},
      {{avi, "-o", dir + "/x%d.rgb"}, 2, "one file"},
      {{avi, "-o", dir + "/one.png"}, 2, "holds one frame, the stream has 2"},
      {{avi, "--frames", "0", "-o", dir + "/grey.ppm"}, 2, "8-bit grey; name it .pgm"},
      {{avi, "--frames", "9"}, 2, "no such frame"},
      // Raw-frame fields are checked before anything is read.
      {{"/dev/zero", "--width", "64"}, 2, "--width needs --height"},
      {{"/dev/zero", "--height", "64"}, 2, "--height needs --width"},
      {{"/dev/zero", "--width", "64", "--height", "64", "--sampling", "123"}, 2, "--sampling 123: 111111"},
      {{"/dev/zero", "--width", "64", "--height", "64", "--qsel", "7"}, 2, "--qsel needs a whole number from 0 to 6"},
      {{"/dev/zero", "--width", "64", "--height", "64", "--bpp", "17"}, 2, "--bpp 17: 24 for three"},
      {{"/dev/zero", "--width", "64", "--height", "64", "--bpp", "0"}, 2, "--bpp 0"},
      {{"/dev/zero", "--width", "0", "--height", "64"}, 2, "--width needs a whole number from 1 to 65535"},
      // Inputs: a device that never ends is refused after a frame's worth.
      {{"/dev/zero", "--width", "64", "--height", "64"}, 3, "/dev/zero: more than"},
      {{"-", "--width", "64", "--height", "64"}, 3, "standard input: more than", nullptr, "/dev/zero"},
      {{dir + "/missing.avi"}, 3, "cannot read"},
      {{dir + "/notavi.bin"}, 3, "--descriptor FILE or --width"},
      {{dir + "/missing.txw2", "--width", "16", "--height", "16"}, 3, "cannot read"},
      {{dir + "/short.bin", "--bpp", "8"}, 3, "needs its picture size"},
      {{dir + "/short.bin", "--descriptor", dir + "/short.bin"}, 3, "regular file of 64 bytes; this one has 10"},
      {{dir + "/cut.avi"}, 3, "frame 1 could not be read"},
      {{dir + "/cut.avi"}, 3, "1 decoded, 1 missing"},
      {{dir + "/cut_inside.avi"}, 3, "the file ends inside frame 1"},
      // Wrong geometry for a raw frame, or a codestream given as a frame.
      {{dir + "/raw.txw2", "--width", "16", "--height", "16", "--bpp", "8"},
       1,
       "colour transform on, which needs three"},
      {{dir + "/frame.j2k", "--width", "40", "--height", "24", "--bpp", "8"}, 1, "make one with txw2mux"},
      // Failed frames: counted, and "written" only when something is written.
      {{dir + "/damaged.avi"}, 1, "frame 1: failed to decode (", "written as"},
      {{dir + "/damaged.avi"}, 1, "1 decoded, 1 failed"},
      {{dir + "/damaged.avi", "-o", dir + "/d%d.pgm"}, 1, "written as the transform delivered it"},
      // Output that cannot be written: named, with the reason, nothing cut short left.
      {{dir + "/short.bin", "--width", "16", "--height", "16", "--bpp", "10", "-o", dir + "/g.png"},
       2,
       "no picture layout for 10-bit"},
      {{avi, "-o", dir + "/nofolder/x%d.png"}, 1, "no folder"},
      {{avi, "-o", dir}, 2, "must end in"},
      {{avi, "--frames", "0", "-o", dir + "/full.pgm"}, 1, "full.pgm: No space left on device"},
      {{avi, "-o", dir + "/big.rgb"}, 1, "big.rgb: File too large", nullptr, "/dev/null", limit},
      {{avi, "-o", dir + "/big%d.pgm"}, 1, "File too large", nullptr, "/dev/null", limit},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {DecTool()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    ToolRun run = RunTool(args, dir, c.input, c.setup);
    EXPECT_EQ(run.exitCode, c.exitCode) << line << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << line << "\n" << run.err;
    if (c.absent != nullptr) {
      EXPECT_EQ(run.err.find(c.absent), std::string::npos) << line << "\n" << run.err;
    }
    EXPECT_EQ(run.err.find("txw2dec: "), 0u) << line << "\n" << run.err;
  }
  // Standard output is named as such.
  const std::string errPath = dir + "/full-stdout.txt";
  std::system((Quote(DecTool()) + " " + Quote(avi) + " -o - >/dev/full 2>" + Quote(errPath)).c_str());
  const std::vector<uint8_t> full = ReadFile(errPath);
  EXPECT_NE(std::string(full.begin(), full.end()).find("cannot write standard output: No space left on device"),
            std::string::npos);
  // Nothing cut short is left behind by the failed writes.
  EXPECT_TRUE(ReadFile(dir + "/big.rgb").empty());
  EXPECT_TRUE(ReadFile(dir + "/big0.pgm").empty());
  EXPECT_EQ(std::system(("ls -A " + Quote(dir) + " | grep -q '^\\.'").c_str()) == 0, false)
      << "a temporary file was left in " << dir;

  ToolRun help = RunTool({DecTool(), "--help"}, dir);
  EXPECT_EQ(help.exitCode, 0);
  const std::string usage(help.out.begin(), help.out.end());
  EXPECT_EQ(usage.find("usage: txw2dec"), 0u);
  EXPECT_NE(usage.find("2 bad arguments"), std::string::npos);
  ToolRun version = RunTool({DecTool(), "--version"}, dir);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(std::string(version.out.begin(), version.out.end()).find("txw2dec "), 0u);
}

// Binary frames are not written onto a terminal (run under script(1), which
// gives the tool one); --no-check is still taken.
TEST(Txw2Dec, RefusesATerminalAsStandardOutput) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) not installed";
  Stream stream = MakeStream("tty", {K::kGrey, 16, 16, 8}, "-n 2", 1);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir("txw2dec_tty_out");
  ToolRun run =
      RunTool({"script", "-qec", Quote(DecTool()) + " " + Quote(stream.avi) + " --no-check -o -", "/dev/null"}, dir);
  EXPECT_EQ(run.exitCode, 2);
  const std::string shown(run.out.begin(), run.out.end());
  EXPECT_NE(shown.find("standard output is a terminal"), std::string::npos) << shown;
}

// A stream read from standard input decodes as from its file.
TEST(Txw2Dec, StandardInput) {
  Stream stream = MakeStream("stdin", {K::kRgb, 40, 24}, "-n 3", 3);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir("txw2dec_stdin_out");
  ToolRun file = RunTool({DecTool(), stream.avi, "-o", "-"}, dir);
  ASSERT_EQ(file.exitCode, 0) << file.err;
  ToolRun piped = RunTool({DecTool(), "-", "-o", "-"}, dir, stream.avi);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_TRUE(piped.out == file.out);
  ASSERT_TRUE(WriteFile(dir + "/raw.txw2", stream.frames[0].muxed.frame));
  ToolRun raw = RunTool({DecTool(), "-", "--width", "40", "--height", "24", "-o", "-"}, dir, dir + "/raw.txw2");
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_TRUE(std::equal(raw.out.begin(), raw.out.end(), file.out.begin()));
}

// A stream or a raw frame through a FIFO or a pipe opened by name decodes as
// from the file; a descriptor file that is not a regular file of 64 bytes is
// refused at once (a FIFO without a writer included). Each run has a time limit.
TEST(Txw2Dec, FifosPipesAndDescriptorFiles) {
  Stream stream = MakeStream("fifo", {K::kRgb, 40, 24}, "-n 3", 2);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  const std::string dir = ScratchDir("txw2dec_fifo_out");
  ToolRun file = RunTool({DecTool(), stream.avi, "-o", "-"}, dir);
  ASSERT_EQ(file.exitCode, 0) << file.err;
  {
    FifoFeeder feeder(dir + "/in.fifo", ReadFile(stream.avi));
    ASSERT_TRUE(feeder.made());
    ToolRun fifo = RunTool({"timeout", "30", DecTool(), dir + "/in.fifo", "-o", "-"}, dir);
    EXPECT_EQ(fifo.exitCode, 0) << fifo.err;
    EXPECT_TRUE(fifo.out == file.out);
  }
  const std::string piped = "cat " + Quote(stream.avi) + " | timeout 30 " + Quote(DecTool()) + " /dev/stdin -o - >" +
                            Quote(dir + "/piped.rgb") + " 2>/dev/null";
  EXPECT_EQ(std::system(piped.c_str()), 0);
  EXPECT_TRUE(ReadFile(dir + "/piped.rgb") == file.out);

  // The first frame and its descriptor block.
  ASSERT_TRUE(WriteFile(dir + "/raw.txw2", stream.frames[0].muxed.frame));
  std::vector<uint8_t> block(64, 0);
  std::memcpy(block.data(), &stream.frames[0].muxed.descriptor, sizeof(FrameDescriptor));
  ASSERT_TRUE(WriteFile(dir + "/raw.desc", block));
  ToolRun raw = RunTool({DecTool(), dir + "/raw.txw2", "--descriptor", dir + "/raw.desc", "-o", "-"}, dir);
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_TRUE(std::equal(raw.out.begin(), raw.out.end(), file.out.begin()));
  {
    FifoFeeder feeder(dir + "/raw.fifo", ReadFile(dir + "/raw.txw2"));
    ToolRun fifo =
        RunTool({"timeout", "30", DecTool(), dir + "/raw.fifo", "--descriptor", dir + "/raw.desc", "-o", "-"}, dir);
    EXPECT_EQ(fifo.exitCode, 0) << fifo.err;
    EXPECT_TRUE(fifo.out == raw.out);
  }

  ASSERT_TRUE(WriteFile(dir + "/60.desc", std::vector<uint8_t>(block.begin(), block.begin() + 60)));
  std::remove((dir + "/waiting.fifo").c_str());
  ASSERT_EQ(mkfifo((dir + "/waiting.fifo").c_str(), 0600), 0);
  const struct {
    std::string descriptor;
    const char* says;
  } refused[] = {{dir + "/waiting.fifo", "regular file of 64 bytes; this is a FIFO"},
                 {"/dev/zero", "this is a character device"},
                 {dir + "/60.desc", "this one has 60"},
                 {"-", "not standard input"}};
  for (const auto& c : refused) {
    ToolRun run =
        RunTool({"timeout", "30", DecTool(), dir + "/raw.txw2", "--descriptor", c.descriptor, "-o", "-"}, dir);
    EXPECT_EQ(run.exitCode, 3) << c.descriptor << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.descriptor << "\n" << run.err;
  }
  std::remove((dir + "/waiting.fifo").c_str());
}

}  // namespace
}  // namespace txw2::test
