// SPDX-License-Identifier: BSD-2-Clause
// Running GStreamer pipelines from tests: the plugin from the build tree, a
// registry file inside the build tree, every decoded frame an appsink
// receives, the bus messages of the run, and the factories autoplugging chose.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_frame.h"
#include "gst/stream_format.h"
#include "platform/cpu_features.h"
#include "tests/support/test_paths.h"
#include "tools/media/avi_stream.h"

#if defined(TXW2_SANITIZED)
// What GLib, GObject and GStreamer (and the plugins they load) allocate once
// and keep for the life of the process is not reported as leaked. One test
// program per file includes this header, so this is defined once per program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\nleak:libgmodule-2.0.so\n"
         "leak:libgstreamer-1.0.so\nleak:libgstbase-1.0.so\nleak:libgstvideo-1.0.so\nleak:libgstapp-1.0.so\n"
         "leak:libgstpbutils-1.0.so\nleak:libgsttag-1.0.so\nleak:libgstaudio-1.0.so\nleak:/gstreamer-1.0/\n";
}
#endif

namespace txw2::test {

// Makes GStreamer find the build's plugin. False with the reason when
// GStreamer cannot start (*missing: the test is skipped) or the built plugin
// does not load (a failure).
inline bool StartGstreamer(std::string* why, bool* missing) {
  static bool started = false;
  static std::string failure;
  static bool absent = false;
  if (!started) {
    started = true;
    setenv("GST_PLUGIN_PATH", TXW2_GST_PLUGIN_DIR, 1);
    const std::string registry = BinaryDir() + "/gst-registry-" + std::to_string(getpid()) + ".bin";
    setenv("GST_REGISTRY", registry.c_str(), 1);
    // Scanned in this process, so that a sanitised plugin loads into a
    // sanitised program.
    setenv("GST_REGISTRY_FORK", "no", 1);
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      failure = std::string("GStreamer does not start: ") + (error ? error->message : "gst_init failed");
      absent = true;
      g_clear_error(&error);
    } else if (GstElementFactory* factory = gst_element_factory_find("txw2dec")) {
      gst_object_unref(factory);
    } else {
      failure = "the txw2 plugin does not load from " TXW2_GST_PLUGIN_DIR;
    }
    std::remove(registry.c_str());
  }
  *why = failure;
  *missing = absent;
  return failure.empty();
}

#define TXW2_REQUIRE_GSTREAMER()                 \
  do {                                           \
    std::string gstWhy;                          \
    bool gstMissing = false;                     \
    if (!StartGstreamer(&gstWhy, &gstMissing)) { \
      if (gstMissing) GTEST_SKIP() << gstWhy;    \
      FAIL() << gstWhy;                          \
    }                                            \
  } while (0)

struct DeliveredFrame {
  GstClockTime pts = GST_CLOCK_TIME_NONE;
  std::string format;
  int32_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> bytes;  // the first plane, rows at `stride`
};

struct PipelineRun {
  std::vector<DeliveredFrame> frames;
  std::vector<std::string> warnings;  // "element: text (debug)"
  std::vector<std::string> errors;
  std::set<std::string> factories;  // of every element in the pipeline, nested bins included
  bool eos = false;
  bool timedOut = false;
};

inline DeliveredFrame FrameOf(GstSample* sample) {
  DeliveredFrame frame;
  GstVideoInfo info;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return frame;
  GstVideoFrame video;
  if (!gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) return frame;
  frame.pts = GST_BUFFER_PTS(buffer);
  frame.format = gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info));
  frame.width = GST_VIDEO_INFO_WIDTH(&info);
  frame.height = GST_VIDEO_INFO_HEIGHT(&info);
  frame.stride = GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0);
  const auto* plane = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
  frame.bytes.assign(plane, plane + static_cast<size_t>(frame.stride) * frame.height);
  gst_video_frame_unmap(&video);
  return frame;
}

struct SinkFrames {
  std::mutex mutex;
  std::vector<DeliveredFrame> frames;
};

inline GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
  auto* frames = static_cast<SinkFrames*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (sample == nullptr) return GST_FLOW_EOS;
  DeliveredFrame frame = FrameOf(sample);
  gst_sample_unref(sample);
  std::lock_guard<std::mutex> lock(frames->mutex);
  frames->frames.push_back(std::move(frame));
  return GST_FLOW_OK;
}

inline void OnDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
  auto* factories = static_cast<std::set<std::string>*>(data);
  if (GstElementFactory* factory = gst_element_get_factory(element)) {
    factories->insert(GST_OBJECT_NAME(factory));
  }
}

inline std::string MessageText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    gst_message_parse_error(message, &error, &debug);
  } else {
    gst_message_parse_warning(message, &error, &debug);
  }
  std::string text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " + error->message + " (" +
                     (debug ? debug : "") + ")";
  g_clear_error(&error);
  g_free(debug);
  return text;
}

// The bus messages up to EOS, an error or `seconds`, warnings kept.
inline void WaitForEnd(GstElement* pipeline, PipelineRun* run, int seconds) {
  GstBus* bus = gst_element_get_bus(pipeline);
  const auto types = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING);
  for (;;) {
    GstMessage* message = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(seconds) * GST_SECOND, types);
    if (message == nullptr) {
      run->timedOut = true;
      break;
    }
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_EOS) run->eos = true;
    if (type == GST_MESSAGE_WARNING) run->warnings.push_back(MessageText(message));
    if (type == GST_MESSAGE_ERROR) run->errors.push_back(MessageText(message));
    gst_message_unref(message);
    if (type != GST_MESSAGE_WARNING) break;
  }
  gst_object_unref(bus);
}

// A pipeline from a launch line; `playbin` or a line holding an appsink named
// "sink". The frames reach the appsink as fast as they decode.
class TestPipeline {
 public:
  explicit TestPipeline(const std::string& description) {
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) {
      error_ = error->message;
      g_clear_error(&error);
    }
    if (pipeline_ == nullptr) return;
    g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(OnDeepElementAdded), &run_.factories);
    sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    if (sink_ == nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline_), "video-sink")) {
      sink_ = gst_element_factory_make("appsink", "sink");
      gst_object_ref(sink_);
      g_object_set(pipeline_, "video-sink", sink_, nullptr);
    }
    if (sink_ == nullptr) return;
    g_object_set(sink_, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink_), &callbacks, &frames_, nullptr);
  }
  ~TestPipeline() {
    if (pipeline_ != nullptr) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
    if (sink_ != nullptr) gst_object_unref(sink_);
  }
  TestPipeline(const TestPipeline&) = delete;
  TestPipeline& operator=(const TestPipeline&) = delete;

  GstElement* get() const { return pipeline_; }
  const std::string& parseError() const { return error_; }
  GstElement* Element(const char* name) const { return gst_bin_get_by_name(GST_BIN(pipeline_), name); }

  // Plays to the end (EOS, an error, or `seconds` without either).
  PipelineRun Play(int seconds = 120) {
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      run_.errors.push_back("the pipeline does not start");
    }
    WaitForEnd(pipeline_, &run_, seconds);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    return Collect();
  }

  // Prerolls, seeks (flushing, accurate) to `position` and returns the frame shown there.
  PipelineRun SeekAndPreroll(GstClockTime position) {
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    if (gst_element_get_state(pipeline_, nullptr, nullptr, 60 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
      run_.errors.push_back("the pipeline does not preroll");
      return Collect();
    }
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, flags, static_cast<gint64>(position))) {
      run_.errors.push_back("the seek is refused");
      return Collect();
    }
    if (gst_element_get_state(pipeline_, nullptr, nullptr, 60 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
      run_.errors.push_back("the pipeline does not preroll after the seek");
      return Collect();
    }
    if (GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink_), 10 * GST_SECOND)) {
      run_.frames.push_back(FrameOf(sample));
      gst_sample_unref(sample);
    }
    return run_;
  }

 private:
  PipelineRun Collect() {
    std::lock_guard<std::mutex> lock(frames_.mutex);
    run_.frames = frames_.frames;
    return run_;
  }

  GstElement* pipeline_ = nullptr;
  GstElement* sink_ = nullptr;
  std::string error_;
  SinkFrames frames_;
  PipelineRun run_;
};

inline std::string FileUri(const std::string& path) {
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

// The stream's frames and what DecodeFrame makes of each at a given stride.
struct ReferenceStream {
  media::StreamFormat format;
  std::vector<std::vector<uint8_t>> frames;
  std::string error;
};

inline ReferenceStream ReadStream(const std::string& path) {
  ReferenceStream stream;
  std::unique_ptr<media::AviReader> reader = media::AviReader::Open(path, path, &stream.error);
  if (!reader) return stream;
  stream.format = reader->format();
  std::vector<uint8_t> frame;
  while (reader->ReadFrame(&frame, &stream.error)) stream.frames.push_back(frame);
  return stream;
}

// DecodeFrame's picture of `frame` at `stride` with the processor's SIMD
// level, as the element decodes by default; its result code in *result.
inline std::vector<uint8_t> ReferenceDecode(const media::StreamFormat& format, const std::vector<uint8_t>& frame,
                                            int32_t stride, int32_t* result) {
  FrameDescriptor descriptor{};
  std::string why;
  if (!gst::DescriptorFromBlock(format.descriptor.data(), format.descriptor.size(), &descriptor, &why)) return {};
  descriptor.inputLength = static_cast<uint32_t>(frame.size());
  descriptor.stride = stride;
  descriptor.simdLevel = QuerySimdLevel();
  std::vector<uint8_t> picture(static_cast<size_t>(stride) * static_cast<size_t>(descriptor.height), 0);
  *result = DecodeFrame(frame.data(), picture.data(), &descriptor);
  return picture;
}

// Empty when the rows the decoder writes are the same in both pictures; else
// where they first differ.
inline std::string CompareWritten(const DeliveredFrame& got, const std::vector<uint8_t>& want, int64_t rowBytes) {
  for (int32_t y = 0; y < got.height; ++y) {
    const size_t at = static_cast<size_t>(y) * got.stride;
    if (at + rowBytes > got.bytes.size() || at + rowBytes > want.size())
      return "picture too small at row " + std::to_string(y);
    for (int64_t x = 0; x < rowBytes; ++x) {
      if (got.bytes[at + x] != want[at + x]) {
        return "row " + std::to_string(y) + ", byte " + std::to_string(x) + ": got " +
               std::to_string(got.bytes[at + x]) + ", want " + std::to_string(want[at + x]);
      }
    }
  }
  return "";
}

}  // namespace txw2::test
