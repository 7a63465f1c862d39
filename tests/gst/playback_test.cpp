// SPDX-License-Identifier: BSD-2-Clause
// The txw2 GStreamer plugin end to end: playbin, uridecodebin and a hand-made
// pipeline pick or use txw2demux and txw2dec on the bundled sample and on AVI
// streams made from the conformance codestreams, and every frame they deliver
// is byte for byte DecodeFrame's picture of that frame. Then seeking,
// conversion, damaged and truncated files, the stock avidemux with a
// descriptor file, and the errors a stream the decoder cannot take must give.
#include <gtest/gtest.h>

#ifndef TXW2_HAVE_GSTREAMER

TEST(GstPlayback, NeedsGstreamer) { GTEST_SKIP() << "built without GStreamer's development files"; }

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>

#include "codec/frontend/colour/output_view.h"
#include "tests/gst/gst_run.h"
#include "tests/tools/tool_run.h"

namespace txw2::test {
namespace {

std::string SamplePath() { return SourceDir() + "/samples/evening_glow.avi"; }

// At 24 frames a second these 48 frames last two seconds, and the last one starts at 47/24 s.
constexpr int kSampleFrames = 48;

// Every delivered frame against DecodeFrame's picture of the frame its time
// stamp names; a message for the first mismatch, empty when all match.
std::string CheckFrames(const ReferenceStream& stream, const std::vector<DeliveredFrame>& frames) {
  FrameDescriptor descriptor{};
  std::string why;
  gst::OutputLayout layout;
  if (!gst::DescriptorFromBlock(stream.format.descriptor.data(), stream.format.descriptor.size(), &descriptor, &why) ||
      !gst::OutputLayoutOf(descriptor, &layout, &why)) {
    return why;
  }
  for (const DeliveredFrame& frame : frames) {
    const uint64_t index =
        gst_util_uint64_scale_round(frame.pts, static_cast<uint64_t>(stream.format.rateNumerator),
                                    GST_SECOND * static_cast<uint64_t>(stream.format.rateDenominator));
    if (!GST_CLOCK_TIME_IS_VALID(frame.pts) || index >= stream.frames.size()) return "a frame without a valid time";
    int32_t result = 0;
    const std::vector<uint8_t> want = ReferenceDecode(stream.format, stream.frames[index], frame.stride, &result);
    if (result != DEC_OK) return "frame " + std::to_string(index) + " does not decode: " + std::to_string(result);
    if (frame.width != descriptor.width || frame.height != descriptor.height) {
      return "frame " + std::to_string(index) + " is " + std::to_string(frame.width) + " x " +
             std::to_string(frame.height);
    }
    const std::string mismatch = CompareWritten(frame, want, OutputRowBytes(descriptor.bitsPerPixel, frame.width));
    if (!mismatch.empty()) return "frame " + std::to_string(index) + ": " + mismatch;
  }
  return "";
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The three ways in: playbin and uridecodebin find the elements themselves.
struct Route {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; the path
  // reaches them as their argument.
  std::string (*launch)(const std::string& path);
  // True where GStreamer picks the elements, so that it is worth checking which ones it took.
  bool autoplugged;
};

const Route kRoutes[] = {
    {"playbin", [](const std::string& path) { return "playbin flags=65 audio-sink=fakesink uri=" + FileUri(path); },
     true},
    {"uridecodebin",
     [](const std::string& path) { return "uridecodebin uri=" + FileUri(path) + " ! appsink name=sink"; }, true},
    {"filesrc",
     [](const std::string& path) {
       return "filesrc location=\"" + path + "\" ! txw2demux ! txw2dec ! appsink name=sink";
     },
     false},
};

// Reads the reference once, then plays the file by each route. A failed ASSERT leaves only this
// helper, not the calling test, so a caller looping over files goes on to the next one.
void ExpectPlaysExactly(const std::string& path, int expectedFrames) {
  const ReferenceStream stream = ReadStream(path);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    TestPipeline pipeline(route.launch(path));
    // A launch line that does not parse leaves no pipeline, so this has to stop before Play is
    // called.
    ASSERT_NE(pipeline.get(), nullptr) << pipeline.parseError();
    const PipelineRun run = pipeline.Play();
    EXPECT_TRUE(run.eos) << Joined(run.errors);
    EXPECT_TRUE(run.errors.empty()) << Joined(run.errors);
    EXPECT_TRUE(run.warnings.empty()) << Joined(run.warnings);
    // Frames that were dropped would go unseen by CheckFrames, which judges just the frames that
    // came, so the count is compared separately.
    EXPECT_EQ(static_cast<int>(run.frames.size()), expectedFrames);
    EXPECT_EQ(CheckFrames(stream, run.frames), "");
    // The hand-made line names its elements, so finding them there would prove nothing. For the
    // other two, avidemux must be absent, since it drops the descriptor block that txw2dec needs.
    if (route.autoplugged) {
      EXPECT_TRUE(run.factories.count("txw2demux")) << "the AVI type went to another demuxer";
      EXPECT_TRUE(run.factories.count("txw2dec"));
      EXPECT_FALSE(run.factories.count("avidemux"));
    }
  }
}

TEST(GstPlayback, SampleFramesAreDecodeFrameOutput) {
  TXW2_REQUIRE_GSTREAMER();
  ExpectPlaysExactly(SamplePath(), kSampleFrames);
}

// The frame decoded on several threads is the same picture.
TEST(GstPlayback, EveryThreadCountGivesDecodeFrameOutput) {
  TXW2_REQUIRE_GSTREAMER();
  const ReferenceStream stream = ReadStream(SamplePath());
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  for (int threads : {1, 3, 0}) {
    SCOPED_TRACE(threads);
    TestPipeline pipeline("filesrc location=\"" + SamplePath() +
                          "\" ! txw2demux ! txw2dec threads=" + std::to_string(threads) + " ! appsink name=sink");
    const PipelineRun run = pipeline.Play();
    EXPECT_TRUE(run.errors.empty()) << Joined(run.errors);
    EXPECT_EQ(run.frames.size(), static_cast<size_t>(kSampleFrames));
    EXPECT_EQ(CheckFrames(stream, run.frames), "");
  }
}

// One-frame streams of the conformance codestreams: grey and colour, odd
// widths whose rows are padded, a picture one row high.
TEST(GstPlayback, ConformanceStreamsAreDecodeFrameOutput) {
  TXW2_REQUIRE_GSTREAMER();
  const std::string source = ConformanceDir();
  // Only the first codestream is looked for; if it is there, the other seven are taken to be there
  // too.
  if (!std::filesystem::exists(source + "/p0_01.j2k")) GTEST_SKIP() << "no conformance codestreams in " << source;
  const std::string dir = ScratchDir("gst_conformance");
  int streams = 0;
  for (const char* name : {"p0_01", "p0_04", "p0_09", "p0_11", "p0_12", "p0_14", "p0_16", "p1_02"}) {
    SCOPED_TRACE(name);
    const std::string avi = dir + "/" + name + ".avi";
    const ToolRun mux = RunTool({MuxToolPath(), "-o", avi, source + "/" + name + ".j2k"}, dir);
    // Unlike a failure inside ExpectPlaysExactly, a failed mux ends the whole test.
    ASSERT_EQ(mux.exitCode, 0) << mux.err;
    ExpectPlaysExactly(avi, 1);
    ++streams;
  }
  // Counts the streams that were muxed and played, whatever the comparison said; mismatches are
  // reported by the helper itself.
  EXPECT_EQ(streams, 8);
}

TEST(GstPlayback, SeekToFrame30DeliversFrame30AndTheDurationIsTwoSeconds) {
  TXW2_REQUIRE_GSTREAMER();
  const ReferenceStream stream = ReadStream(SamplePath());
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  for (const char* launch :
       {"filesrc location=\"%s\" ! txw2demux ! txw2dec ! appsink name=sink", "playbin flags=65 uri=%s"}) {
    SCOPED_TRACE(launch);
    const std::string where = std::string(launch).find("playbin") == 0 ? FileUri(SamplePath()) : SamplePath();
    gchar* line = g_strdup_printf(launch, where.c_str());
    TestPipeline pipeline(line);
    g_free(line);
    ASSERT_NE(pipeline.get(), nullptr) << pipeline.parseError();
    const PipelineRun run = pipeline.SeekAndPreroll(30 * GST_SECOND / 24);
    ASSERT_TRUE(run.errors.empty()) << Joined(run.errors);
    ASSERT_EQ(run.frames.size(), 1u);
    EXPECT_EQ(run.frames[0].pts, 30 * GST_SECOND / 24);
    EXPECT_EQ(CheckFrames(stream, run.frames), "");
    gint64 duration = -1;
    EXPECT_TRUE(gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration));
    EXPECT_EQ(duration, static_cast<gint64>(2 * GST_SECOND)) << "48 frames at 24 per second";
  }
}

// Into the formats players and encoders ask for. BGRx is a byte shuffle of
// the decoder's RGB, so it must hold the same colours exactly.
TEST(GstPlayback, ConvertsToI420AndBgrx) {
  TXW2_REQUIRE_GSTREAMER();
  const ReferenceStream stream = ReadStream(SamplePath());
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  for (const char* format : {"I420", "BGRx"}) {
    SCOPED_TRACE(format);
    TestPipeline pipeline("filesrc location=\"" + SamplePath() +
                          "\" ! txw2demux ! txw2dec ! videoconvert ! video/x-raw,format=" + format +
                          " ! appsink name=sink");
    ASSERT_NE(pipeline.get(), nullptr) << pipeline.parseError();
    const PipelineRun run = pipeline.Play();
    ASSERT_TRUE(run.errors.empty()) << Joined(run.errors);
    ASSERT_EQ(run.frames.size(), static_cast<size_t>(kSampleFrames));
    for (const DeliveredFrame& frame : run.frames) {
      EXPECT_EQ(frame.format, format);
      EXPECT_EQ(frame.width, 320);
      EXPECT_EQ(frame.height, 180);
    }
    if (std::string(format) != "BGRx") continue;
    const DeliveredFrame& frame = run.frames[7];
    int32_t result = 0;
    const std::vector<uint8_t> rgb = ReferenceDecode(stream.format, stream.frames[7], 960, &result);
    ASSERT_EQ(result, DEC_OK);
    int differing = 0;
    for (int32_t y = 0; y < frame.height; ++y) {
      for (int32_t x = 0; x < frame.width; ++x) {
        const uint8_t* got = frame.bytes.data() + static_cast<size_t>(y) * frame.stride + 4 * x;
        const uint8_t* want = rgb.data() + static_cast<size_t>(y) * 960 + 3 * x;
        differing += got[0] != want[2] || got[1] != want[1] || got[2] != want[0];
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// The sample's frames written again with frame `damaged` replaced by `bytes`.
std::string WriteStreamWith(const std::string& name, int damaged, const std::vector<uint8_t>& bytes) {
  // The sample's own format, with its descriptor and rate, is reused, and the replacement takes
  // the damaged frame's place. The frames after it therefore keep their numbers and times. An
  // empty path is returned on any failure.
  const ReferenceStream stream = ReadStream(SamplePath());
  const std::string path = ScratchDir("gst_" + name) + "/stream.avi";
  std::string error;
  std::unique_ptr<media::AviWriter> writer = media::AviWriter::Create(path, stream.format, &error);
  if (!writer) return "";
  for (size_t i = 0; i < stream.frames.size(); ++i) {
    if (!writer->WriteFrame(static_cast<int>(i) == damaged ? bytes : stream.frames[i], &error)) return "";
  }
  // The path is handed out only when Finish succeeds, so the caller never plays a half-written
  // file.
  return writer->Finish(&error) ? path : "";
}

TEST(GstPlayback, DamagedFrameIsDroppedWithAWarningUnlessMaxErrorsIsPassed) {
  TXW2_REQUIRE_GSTREAMER();
  const std::vector<uint8_t> garbage(300, 0x5A);
  const ReferenceStream sample = ReadStream(SamplePath());
  int32_t result = 0;
  // Makes sure of the test's premise: if these bytes happened to decode, no warning would be due
  // and the checks below would mean nothing.
  ReferenceDecode(sample.format, garbage, 960, &result);
  ASSERT_NE(result, DEC_OK) << "the damaged frame must not decode";
  const std::string path = WriteStreamWith("damaged", 10, garbage);
  ASSERT_FALSE(path.empty());
  // Read from the damaged file on purpose: frame 10 is garbage in this reference too, so
  // CheckFrames would complain if a picture were delivered with frame 10's time.
  const ReferenceStream stream = ReadStream(path);

  TestPipeline tolerant("filesrc location=\"" + path + "\" ! txw2demux ! txw2dec ! appsink name=sink");
  const PipelineRun run = tolerant.Play();
  EXPECT_TRUE(run.eos);
  EXPECT_TRUE(run.errors.empty()) << Joined(run.errors);
  ASSERT_EQ(run.warnings.size(), 1u);
  EXPECT_NE(run.warnings[0].find("Failed to decode a TXW2 frame"), std::string::npos) << run.warnings[0];
  // 47 frames: only the damaged one is missing, and decoding picks up again right after it.
  ASSERT_EQ(run.frames.size(), static_cast<size_t>(kSampleFrames - 1));
  EXPECT_EQ(CheckFrames(stream, run.frames), "");
  for (const DeliveredFrame& frame : run.frames) EXPECT_NE(frame.pts, 10 * GST_SECOND / 24);

  TestPipeline strict("filesrc location=\"" + path + "\" ! txw2demux ! txw2dec max-errors=0 ! appsink name=sink");
  const PipelineRun stopped = strict.Play();
  ASSERT_EQ(stopped.errors.size(), 1u);
  EXPECT_NE(stopped.errors[0].find("Failed to decode a TXW2 frame"), std::string::npos) << stopped.errors[0];
  // With max-errors=0 the first failure is fatal, so exactly frames 0 to 9 come out before the
  // error at frame 10.
  EXPECT_EQ(stopped.frames.size(), 10u);
}

// A file cut at several points ends with EOS or a clear error, and what it
// delivers before is the frames' true pictures.
TEST(GstPlayback, TruncatedFileEndsCleanly) {
  TXW2_REQUIRE_GSTREAMER();
  const std::vector<uint8_t> whole = ReadFile(SamplePath());
  const ReferenceStream stream = ReadStream(SamplePath());
  const std::string dir = ScratchDir("gst_truncated");
  // The braces make the small numbers size_t like the other two; a list of mixed types would not
  // compile.
  for (size_t cut : {size_t{100}, size_t{6000}, whole.size() / 2, whole.size() - 100}) {
    SCOPED_TRACE(cut);
    const std::string path = dir + "/cut" + std::to_string(cut) + ".avi";
    ASSERT_TRUE(WriteFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut))));
    TestPipeline pipeline("filesrc location=\"" + path + "\" ! txw2demux ! txw2dec ! appsink name=sink");
    const PipelineRun run = pipeline.Play(60);
    EXPECT_FALSE(run.timedOut);
    // Where the cut falls decides which of the two endings comes, so both are accepted, but one of
    // them must come.
    EXPECT_TRUE(run.eos || !run.errors.empty());
    EXPECT_LE(run.frames.size(), static_cast<size_t>(kSampleFrames));
    // The reference is the whole sample, not the cut file, so a frame that lost its tail cannot
    // pass as a true picture.
    EXPECT_EQ(CheckFrames(stream, run.frames), "");
  }
}

// A file with a sound track besides the TXW2 video: the video plays, the
// sound is dropped with one warning.
TEST(GstPlayback, OtherStreamsAreDroppedWithAWarning) {
  TXW2_REQUIRE_GSTREAMER();
  const std::string dir = ScratchDir("gst_other_streams");
  const std::string path = dir + "/with_sound.avi";
  const ToolRun mux = RunTool(
      {"ffmpeg", "-loglevel", "error", "-y", "-i", SamplePath(), "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
       "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "pcm_s16le", path},
      dir);
  if (mux.exitCode == 127) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_EQ(mux.exitCode, 0) << mux.err;
  const ReferenceStream stream = ReadStream(path);
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  TestPipeline pipeline("uridecodebin uri=" + FileUri(path) + " ! appsink name=sink");
  const PipelineRun run = pipeline.Play();
  EXPECT_TRUE(run.eos) << Joined(run.errors);
  ASSERT_EQ(run.warnings.size(), 1u) << Joined(run.warnings);
  EXPECT_NE(run.warnings[0].find("Only the TXW2 video of this file is played"), std::string::npos);
  EXPECT_EQ(run.frames.size(), static_cast<size_t>(kSampleFrames));
  EXPECT_EQ(CheckFrames(stream, run.frames), "");
}

// The stock AVI demuxer drops the descriptor block; the descriptor property
// names a file holding it.
TEST(GstPlayback, BehindAvidemuxWithADescriptorFile) {
  TXW2_REQUIRE_GSTREAMER();
  const ReferenceStream stream = ReadStream(SamplePath());
  const std::string dir = ScratchDir("gst_avidemux");
  const std::string block = dir + "/sample.desc";
  // The file holds the raw bytes of the block and nothing else, which is the form the descriptor
  // property reads.
  ASSERT_TRUE(WriteFile(block, std::vector<uint8_t>(stream.format.descriptor.begin(), stream.format.descriptor.end())));
  TestPipeline pipeline("filesrc location=\"" + SamplePath() + "\" ! avidemux ! txw2dec descriptor=\"" + block +
                        "\" ! appsink name=sink");
  ASSERT_NE(pipeline.get(), nullptr) << pipeline.parseError();
  const PipelineRun run = pipeline.Play();
  EXPECT_TRUE(run.eos) << Joined(run.errors);
  EXPECT_EQ(run.frames.size(), static_cast<size_t>(kSampleFrames));
  EXPECT_EQ(CheckFrames(stream, run.frames), "");
}

// Streams the decoder cannot take: an error on the bus that says why.
TEST(GstPlayback, UnusableStreamsGiveAClearError) {
  TXW2_REQUIRE_GSTREAMER();
  const ReferenceStream stream = ReadStream(SamplePath());
  const std::string dir = ScratchDir("gst_errors");
  std::vector<uint8_t> twelveBit(stream.format.descriptor.begin(), stream.format.descriptor.end());
  twelveBit[24] = 12;  // bits per pixel
  ASSERT_TRUE(WriteFile(dir + "/short.desc", std::vector<uint8_t>(20, 0)));
  ASSERT_TRUE(WriteFile(dir + "/grey12.desc", twelveBit));
  std::vector<uint8_t> huge(stream.format.descriptor.begin(), stream.format.descriptor.end());
  for (int field : {9, 10}) huge[4 * field] = huge[4 * field + 1] = 0xFF;  // 65535 x 65535
  ASSERT_TRUE(WriteFile(dir + "/huge.desc", huge));
  const std::string avidemux = "filesrc location=\"" + SamplePath() + "\" ! avidemux ! txw2dec";
  const std::string ours = "filesrc location=\"" + SamplePath() + "\" ! txw2demux ! txw2dec";
  struct Case {
    std::string launch;
    std::string says;
  } cases[] = {
      {avidemux + " ! appsink name=sink", "no descriptor block"},
      {avidemux + " descriptor=\"" + dir + "/short.desc\" ! appsink name=sink", "file of 64 bytes; this one has 20"},
      {avidemux + " descriptor=\"" + dir + "/missing.desc\" ! appsink name=sink", "file: cannot read"},
      {avidemux + " descriptor=\"" + dir + "\" ! appsink name=sink", "file of 64 bytes; this is a directory"},
      {avidemux + " descriptor=/dev/zero ! appsink name=sink", "this is a character device"},
      {avidemux + " descriptor=\"" + dir + "/grey12.desc\" ! appsink name=sink", "12-bit grey"},
      {avidemux + " descriptor=\"" + dir + "/huge.desc\" ! appsink name=sink", "more than 2147483648"},
      {ours + " ! video/x-raw,format=GRAY8 ! appsink name=sink", "not-negotiated"},
      {"filesrc location=\"" + dir + "/short.desc\" ! txw2demux ! txw2dec ! appsink name=sink", "AVI headers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.launch);
    TestPipeline pipeline(c.launch);
    ASSERT_NE(pipeline.get(), nullptr) << pipeline.parseError();
    const PipelineRun run = pipeline.Play(60);
    EXPECT_FALSE(run.timedOut);
    ASSERT_FALSE(run.errors.empty());
    EXPECT_NE(Joined(run.errors).find(c.says), std::string::npos) << Joined(run.errors);
    EXPECT_TRUE(run.frames.empty());
  }
}

// A FIFO as the descriptor file is refused at once: the streaming thread does
// not wait in an open for a writer, so the pipeline's error comes and its
// change to NULL returns. Should it wait, a writer is let in after the
// timeout (the FIFO opened for reading and writing), so that a fault fails
// the test instead of hanging it.
TEST(GstPlayback, DescriptorFifoIsRefusedWithoutWaiting) {
  TXW2_REQUIRE_GSTREAMER();
  const std::string fifo = ScratchDir("gst_fifo") + "/descriptor.fifo";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  auto played = std::async(std::launch::async, [&] {
    TestPipeline pipeline("filesrc location=\"" + SamplePath() + "\" ! avidemux ! txw2dec descriptor=\"" + fifo +
                          "\" ! appsink name=sink");
    return pipeline.get() != nullptr ? pipeline.Play(10) : PipelineRun{};
  });
  const bool returned = played.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!returned) {
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    const std::vector<uint8_t> block(64, 0);
    if (writer >= 0 && write(writer, block.data(), block.size()) < 0) ADD_FAILURE() << "cannot write the FIFO";
    if (writer >= 0) close(writer);  // the reader, woken, sees the bytes and then the end
    played.wait();
  }
  const PipelineRun run = played.get();
  std::remove(fifo.c_str());
  ASSERT_TRUE(returned) << "the pipeline waited for a writer of the descriptor FIFO";
  EXPECT_FALSE(run.timedOut);
  EXPECT_NE(Joined(run.errors).find("this is a FIFO"), std::string::npos) << Joined(run.errors);
  EXPECT_TRUE(run.frames.empty());
}

#if !defined(TXW2_SANITIZED)
// gst-inspect-1.0 loads the plugin in a program of its own (which a
// sanitised plugin cannot be loaded into).
TEST(GstPlayback, InspectIsClean) {
  TXW2_REQUIRE_GSTREAMER();
  const std::string dir = ScratchDir("gst_inspect");
  for (const char* element : {"txw2dec", "txw2demux"}) {
    SCOPED_TRACE(element);
    const ToolRun run = RunTool({"env", "GST_PLUGIN_PATH=" TXW2_GST_PLUGIN_DIR, "GST_REGISTRY=" + dir + "/registry.bin",
                                 "gst-inspect-1.0", element},
                                dir);
    if (run.exitCode == 127) GTEST_SKIP() << "gst-inspect-1.0 is not installed";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const std::string out(run.out.begin(), run.out.end());
    EXPECT_NE(out.find("Factory Details"), std::string::npos);
    EXPECT_EQ(out.find("CRITICAL"), std::string::npos);
  }
}
#endif

}  // namespace
}  // namespace txw2::test

#endif
