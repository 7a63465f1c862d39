// SPDX-License-Identifier: BSD-2-Clause
// txw2dec on its own in a harness (quality of service), and the typefinder's
// probe of AVI headers.
#include <gtest/gtest.h>

#ifndef TXW2_HAVE_GSTREAMER

TEST(GstDecoder, NeedsGstreamer) { GTEST_SKIP() << "built without GStreamer's development files"; }

#else

#include <gst/check/gstharness.h>

#include "tests/gst/gst_run.h"

namespace txw2::test {
namespace {

std::string SamplePath() { return SourceDir() + "/samples/evening_glow.avi"; }

// After a QoS event saying the sink is running 40 frames ahead, the frames
// behind that point are dropped without being decoded (they are damaged, and
// with max-errors 0 a decode of one would stop the stream); the frames after
// it are decoded again.
TEST(GstDecoder, QosDropsLateFrames) {
  TXW2_REQUIRE_GSTREAMER();
  const ReferenceStream stream = ReadStream(SamplePath());
  ASSERT_TRUE(stream.error.empty()) << stream.error;
  GstHarness* harness = gst_harness_new("txw2dec");
  g_object_set(harness->element, "max-errors", 0, nullptr);
  GstBuffer* block = gst_buffer_new_memdup(stream.format.descriptor.data(), stream.format.descriptor.size());
  gst_harness_set_src_caps(
      harness, gst_caps_new_simple("video/x-txw2", "width", G_TYPE_INT, 320, "height", G_TYPE_INT, 180, "framerate",
                                   GST_TYPE_FRACTION, 24, 1, "codec_data", GST_TYPE_BUFFER, block, nullptr));
  gst_buffer_unref(block);
  const GstClockTime frameTime = GST_SECOND / 24;
  const std::vector<uint8_t> damaged(300, 0x5A);
  auto push = [&](int index) {
    const std::vector<uint8_t>& frame = index >= 5 && index < 10 ? damaged : stream.frames[static_cast<size_t>(index)];
    GstBuffer* buffer = gst_buffer_new_memdup(frame.data(), frame.size());
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(index) * frameTime;
    GST_BUFFER_DURATION(buffer) = frameTime;
    return gst_harness_push(harness, buffer);
  };
  for (int i = 0; i < 5; ++i) ASSERT_EQ(push(i), GST_FLOW_OK);
  EXPECT_EQ(gst_harness_buffers_received(harness), 5u);
  ASSERT_TRUE(gst_harness_push_upstream_event(
      harness, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 2.0, 0, static_cast<GstClockTime>(40) * frameTime)));
  for (int i = 5; i < 10; ++i) ASSERT_EQ(push(i), GST_FLOW_OK);
  EXPECT_EQ(gst_harness_buffers_received(harness), 5u) << "late frames were decoded";
  for (int i = 45; i < 48; ++i) ASSERT_EQ(push(i), GST_FLOW_OK);
  EXPECT_EQ(gst_harness_buffers_received(harness), 8u);
  gst_harness_teardown(harness);
}

std::vector<uint8_t> FirstBytes(const std::vector<uint8_t>& bytes, size_t count) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
}

// The probe on real headers and on headers changed where it looks.
TEST(GstDecoder, TypefinderProbe) {
  const std::vector<uint8_t> file = ReadFile(SamplePath());
  ASSERT_GT(file.size(), 8192u);
  // The sample's header list ends at byte 4672: its stream list, a JUNK chunk, then
  // INFO and the frames.
  const std::vector<uint8_t> head(file.begin(), file.begin() + 8192);
  auto find = [](std::vector<uint8_t> bytes, const char* from, const char* to) {
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(from);
    if (at != std::string::npos) std::copy(to, to + 4, bytes.begin() + static_cast<ptrdiff_t>(at));
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool claimed;
    bool needMore;
  } cases[] = {
      {"the sample", head, true, false},
      {"the first 120 bytes (the stream format not yet)", FirstBytes(head, 120), false, true},
      {"another coding in the bitmap header and stream header", find(find(head, "TXW2", "XVID"), "TXW2", "XVID"), false,
       false},
      {"not RIFF", find(head, "RIFF", "RIFX"), false, false},
      {"a WAVE file", find(head, "AVI ", "WAVE"), false, false},
      {"no stream lists", find(head, "strl", "junk"), false, false},
      {"no stream list in the first 4096 bytes", FirstBytes(find(head, "strl", "junk"), 4096), false, true},
      {"too short for a header", FirstBytes(head, 10), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool needMore = false;
    EXPECT_EQ(gst::ProbeTxw2Avi(c.bytes.data(), c.bytes.size(), &needMore), c.claimed);
    EXPECT_EQ(needMore, c.needMore);
  }
}

}  // namespace
}  // namespace txw2::test

#endif
