// SPDX-License-Identifier: BSD-2-Clause
// txw2dec: a video decoder element over the codec's options entry. Every
// frame decodes on its own, so the element keeps nothing between frames but
// the stream's descriptor; flushing and seeking need no work here.
#include <gst/video/video.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_options.h"
#include "gst/elements.h"
#include "gst/stream_format.h"
#include "platform/cpu_features.h"
#include "support/bounded_read.h"
#include "support/frame_fit.h"
#include "support/thread_pool.h"

// Wraps the frame decoder as a GStreamer element. New caps reach SetFormat, which finds the
// descriptor block, derives the output layout from it and stores both as the stream's state.
// HandleFrame then takes one compressed frame at a time, maps its input and output buffers and has
// DecodeInto fill the picture, lending it worker threads through RunnerFor. SetFormat must have
// succeeded before a frame is decoded, because the descriptor and output state come from there.
// Properties may change from another thread while frames are running, so they are copied under the
// object lock before use.
GST_DEBUG_CATEGORY_STATIC(txw2dec_debug);
#define GST_CAT_DEFAULT txw2dec_debug

namespace txw2::gst {
namespace {

struct Txw2Dec {
  GstVideoDecoder parent;
  // Properties.
  gchar* descriptorPath;
  guint threads;   // 0: every processor
  gint simdLevel;  // -1: the processor's level
  // The negotiated stream.
  FrameDescriptor descriptor;
  // An owned reference, null until SetFormat succeeds. SetFormat replaces it and Stop gives it
  // back.
  GstVideoCodecState* outputState;
  // The worker threads lent to each decode; none for one thread. Constructed
  // in txw2_dec_init and destroyed in Finalize (the instance is C memory).
  std::unique_ptr<ThreadPool> pool;
};

struct Txw2DecClass {
  GstVideoDecoderClass parent;
};

// Ids start at 1 because GObject reserves property id 0.
enum { kPropDescriptor = 1, kPropThreads, kPropSimdLevel };

GType Txw2DecGetType();
#define TXW2_DEC(obj) (reinterpret_cast<Txw2Dec*>(obj))

// Defines txw2_dec_get_type and txw2_dec_parent_class, and declares the txw2_dec_init and
// txw2_dec_class_init found further down, so those names must match this macro's second argument.
G_DEFINE_TYPE(Txw2Dec, txw2_dec, GST_TYPE_VIDEO_DECODER)

GType Txw2DecGetType() { return txw2_dec_get_type(); }

// The second form is for an AVI demuxer that does not know the codec and passes its fourcc on as a
// number: 844585044 is 0x32575854, the characters TXW2 with the first in the low byte.
GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-txw2; video/x-avi-unknown, fourcc = (int) 844585044"));

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ RGB, GRAY8, GRAY16_LE }")));

// The 8-bit grey case leaves the switch for the shared return, so a value outside the enumeration
// also gets a defined format.
GstVideoFormat FormatOf(OutputLayout layout) {
  switch (layout) {
    case OutputLayout::kRgb:
      return GST_VIDEO_FORMAT_RGB;
    case OutputLayout::kGray16:
      return GST_VIDEO_FORMAT_GRAY16_LE;
    case OutputLayout::kGray8:
      break;
  }
  return GST_VIDEO_FORMAT_GRAY8;
}

// The descriptor block from the caps' codec_data, else from the descriptor
// property's file; empty with the reason in *why when neither has one.
std::vector<uint8_t> DescriptorBlockFor(Txw2Dec* self, GstVideoCodecState* state, std::string* why) {
  GST_OBJECT_LOCK(self);
  const std::string path = self->descriptorPath != nullptr ? self->descriptorPath : "";
  GST_OBJECT_UNLOCK(self);
  if (!path.empty()) {
    // A regular file of 64 bytes, else refused at once: a FIFO must not hold
    // the streaming thread (and with it every state change) in an open.
    std::array<uint8_t, 64> block{};
    if (!media::ReadDescriptorFile(path, &block, why)) {
      *why = "the descriptor property's file: " + *why;
      return {};
    }
    return std::vector<uint8_t>(block.begin(), block.end());
  }
  if (state->codec_data == nullptr) {
    *why =
        "the stream carries no descriptor block (no codec_data in its caps; behind avidemux, set the "
        "descriptor property to a 64-byte block file)";
    return {};
  }
  GstMapInfo map;
  if (!gst_buffer_map(state->codec_data, &map, GST_MAP_READ)) {
    *why = "cannot read the caps' codec_data";
    return {};
  }
  std::vector<uint8_t> bytes(map.data, map.data + map.size);
  gst_buffer_unmap(state->codec_data, &map);
  if (bytes.size() < kDescriptorBlockBytes) {
    *why = "the descriptor block in codec_data has " + std::to_string(bytes.size()) + " bytes, not " +
           std::to_string(kDescriptorBlockBytes);
    return {};
  }
  return bytes;
}

gboolean SetFormat(GstVideoDecoder* decoder, GstVideoCodecState* state) {
  Txw2Dec* self = TXW2_DEC(decoder);
  std::string why;
  std::vector<uint8_t> block = DescriptorBlockFor(self, state, &why);
  FrameDescriptor descriptor{};
  if (block.empty() || !DescriptorFromBlock(block.data(), block.size(), &descriptor, &why)) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("No usable TXW2 descriptor block."), ("%s", why.c_str()));
    return FALSE;
  }
  OutputLayout layout;
  if (!OutputLayoutOf(descriptor, &layout, &why)) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("The TXW2 decoder refuses this stream's picture geometry."),
                      ("%s", why.c_str()));
    return FALSE;
  }
  self->descriptor = descriptor;
  if (self->outputState != nullptr) gst_video_codec_state_unref(self->outputState);
  self->outputState = gst_video_decoder_set_output_state(
      decoder, FormatOf(layout), static_cast<guint>(descriptor.width), static_cast<guint>(descriptor.height), state);
  // The colour converters write full-range sRGB-like RGB.
  if (layout == OutputLayout::kRgb) {
    gst_video_colorimetry_from_string(&self->outputState->info.colorimetry, GST_VIDEO_COLORIMETRY_SRGB);
  }
  GST_DEBUG_OBJECT(self, "%d x %d, %d bits per pixel, sampling %d", descriptor.width, descriptor.height,
                   descriptor.bitsPerPixel, descriptor.samplingCode);
  return TRUE;
}

// The task runner for the threads setting: 0 one thread per processor, N
// N threads (at most MaxThreadSetting()), the streaming thread among them.
// The pool is kept across frames and made again when the setting changes.
TaskRunner* RunnerFor(Txw2Dec* self, guint setting) {
  const int32_t threads =
      ThreadsForSetting(setting == 0 ? -1 : std::min(static_cast<int32_t>(setting), MaxThreadSetting()));
  TaskRunner* runner = PoolFor(&self->pool, threads);
  if (runner == nullptr && threads > 1) GST_WARNING_OBJECT(self, "no worker threads to be had; decoding on one thread");
  return runner;
}

// The decode of one frame into the output frame's first plane, at the plane's
// stride. DEC_OK or the codec's result code.
int32_t DecodeInto(Txw2Dec* self, const GstMapInfo& input, GstVideoFrame* output) {
  // One copy of the settings serves the whole frame; a change made during the decode counts from
  // the next frame.
  GST_OBJECT_LOCK(self);
  const guint threads = self->threads;
  const gint simdLevel = self->simdLevel;
  GST_OBJECT_UNLOCK(self);
  // A copy, since input length, stride and SIMD level belong to this frame and its buffers, not to
  // the stream. The stride comes from the mapped frame because an allocator may pad rows: a
  // 101-pixel RGB row has 303 bytes but often a stride of 304.
  FrameDescriptor descriptor = self->descriptor;
  descriptor.inputLength = static_cast<uint32_t>(input.size);
  descriptor.stride = GST_VIDEO_FRAME_PLANE_STRIDE(output, 0);
  descriptor.simdLevel = simdLevel >= 0 ? simdLevel : QuerySimdLevel();
  // The output formats on offer have a single plane, so it may use everything from its offset to
  // the end of the frame. The size is capped at UINT32_MAX for the check below, as plain narrowing
  // would wrap a larger one to a small number.
  const gsize planeBytes = GST_VIDEO_FRAME_SIZE(output) - GST_VIDEO_FRAME_PLANE_OFFSET(output, 0);
  if (!DescriptorFitsOutput(descriptor, static_cast<uint32_t>(std::min<gsize>(planeBytes, UINT32_MAX)))) {
    return DEC_ERR_PARAM;
  }
  DecodeOptions options;
  options.taskRunner = RunnerFor(self, threads);
  return DecodeFrameWith(input.data, static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(output, 0)), &descriptor,
                         options);
}

GstFlowReturn HandleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
  Txw2Dec* self = TXW2_DEC(decoder);
  // Quality of service: a frame already too late to show is not decoded.
  const GstClockTimeDiff deadline = gst_video_decoder_get_max_decode_time(decoder, frame);
  if (deadline < 0) {
    GST_DEBUG_OBJECT(self, "dropping a frame %" GST_STIME_FORMAT " late", GST_STIME_ARGS(-deadline));
    return gst_video_decoder_drop_frame(decoder, frame);
  }
  GstFlowReturn flow = gst_video_decoder_allocate_output_frame(decoder, frame);
  if (flow != GST_FLOW_OK) {
    gst_video_decoder_release_frame(decoder, frame);
    return flow;
  }
  GstMapInfo input;
  if (!gst_buffer_map(frame->input_buffer, &input, GST_MAP_READ)) {
    gst_video_decoder_release_frame(decoder, frame);
    GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Cannot read the compressed frame."), (nullptr));
    return GST_FLOW_ERROR;
  }
  GstVideoFrame output;
  if (!gst_video_frame_map(&output, &self->outputState->info, frame->output_buffer, GST_MAP_WRITE)) {
    gst_buffer_unmap(frame->input_buffer, &input);
    gst_video_decoder_release_frame(decoder, frame);
    GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("Cannot write the output picture."), (nullptr));
    return GST_FLOW_ERROR;
  }
  const int32_t result = DecodeInto(self, input, &output);
  const gsize inputBytes = input.size;
  gst_video_frame_unmap(&output);
  gst_buffer_unmap(frame->input_buffer, &input);
  if (result == DEC_OK) return gst_video_decoder_finish_frame(decoder, frame);
  // A damaged frame: a warning, and the frame dropped, until max-errors is passed.
  flow = GST_FLOW_OK;
  GST_VIDEO_DECODER_ERROR(
      self, 1, STREAM, DECODE, ("Failed to decode a TXW2 frame."),
      ("frame %u of %" G_GSIZE_FORMAT " bytes: result code %d", frame->system_frame_number, inputBytes, result), flow);
  if (flow == GST_FLOW_OK) {
    // Within max-errors the base class only logs; a player should hear of it.
    GST_ELEMENT_WARNING(
        self, STREAM, DECODE, ("Failed to decode a TXW2 frame; it is dropped."),
        ("frame %u of %" G_GSIZE_FORMAT " bytes: result code %d", frame->system_frame_number, inputBytes, result));
    return gst_video_decoder_drop_frame(decoder, frame);
  }
  gst_video_decoder_release_frame(decoder, frame);
  return flow;
}

// Releases what belongs to the stream, including the worker threads. The properties stay, and a
// restarted element gets its output state from SetFormat and its pool from RunnerFor again.
gboolean Stop(GstVideoDecoder* decoder) {
  Txw2Dec* self = TXW2_DEC(decoder);
  if (self->outputState != nullptr) {
    gst_video_codec_state_unref(self->outputState);
    self->outputState = nullptr;
  }
  self->pool.reset();
  return TRUE;
}

// Nothing of a frame outlives its decode: no frames to flush or drain.
gboolean Flush(GstVideoDecoder*) { return TRUE; }
GstFlowReturn Drain(GstVideoDecoder*) { return GST_FLOW_OK; }

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* property) {
  // The streaming thread reads the properties under the object lock.
  Txw2Dec* self = TXW2_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case kPropDescriptor:
      // Freed and replaced under the lock that DescriptorBlockFor holds while copying the path. A
      // new path is read at the next SetFormat, not for the current stream.
      g_free(self->descriptorPath);
      self->descriptorPath = g_value_dup_string(value);
      break;
    case kPropThreads:
      self->threads = g_value_get_uint(value);
      break;
    case kPropSimdLevel:
      self->simdLevel = g_value_get_int(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
  }
  GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* property) {
  Txw2Dec* self = TXW2_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case kPropDescriptor:
      // The value receives its own copy of the string, so the caller may keep it after the lock is
      // released.
      g_value_set_string(value, self->descriptorPath);
      break;
    case kPropThreads:
      g_value_set_uint(value, self->threads);
      break;
    case kPropSimdLevel:
      g_value_set_int(value, self->simdLevel);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
  }
  GST_OBJECT_UNLOCK(self);
}

// The pool's destructor is called by hand because GObject frees the instance as raw memory and
// runs no C++ destructors. The parent's finalize comes last, once the element's own members are
// gone.
void Finalize(GObject* object) {
  Txw2Dec* self = TXW2_DEC(object);
  g_free(self->descriptorPath);
  self->pool.~unique_ptr();
  G_OBJECT_CLASS(txw2_dec_parent_class)->finalize(object);
}

void txw2_dec_class_init(Txw2DecClass* klass) {
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
  GstVideoDecoderClass* decoderClass = GST_VIDEO_DECODER_CLASS(klass);
  objectClass->set_property = SetProperty;
  objectClass->get_property = GetProperty;
  objectClass->finalize = Finalize;
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      objectClass, kPropDescriptor,
      g_param_spec_string("descriptor", "Descriptor block file",
                          "File of the stream's 64-byte descriptor block (txw2mux --descriptor-out), for streams "
                          "whose caps carry none, such as those behind avidemux",
                          nullptr, flags));
  g_object_class_install_property(
      objectClass, kPropThreads,
      g_param_spec_uint("threads", "Threads",
                        "Threads decoding one frame, the streaming thread among them (0: one per processor)", 0, 1024,
                        0, flags));
  g_object_class_install_property(
      objectClass, kPropSimdLevel,
      g_param_spec_int("simd-level", "SIMD level",
                       "Vector forms the decode may use: 0 none, 1 MMX-class, 2 SSE-class, -1 what the processor has",
                       -1, 2, -1, flags));
  gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
  gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
  gst_element_class_set_static_metadata(elementClass, "TXW2 video decoder", "Codec/Decoder/Video",
                                        "Decodes TXW2 wavelet frames into RGB or grey pictures", "TXW2 project");
  decoderClass->set_format = SetFormat;
  decoderClass->handle_frame = HandleFrame;
  decoderClass->stop = Stop;
  decoderClass->flush = Flush;
  decoderClass->drain = Drain;
  GST_DEBUG_CATEGORY_INIT(txw2dec_debug, "txw2dec", 0, "TXW2 video decoder");
}

void txw2_dec_init(Txw2Dec* self) {
  self->descriptorPath = nullptr;
  self->threads = 0;
  self->simdLevel = -1;
  self->descriptor = {};
  self->outputState = nullptr;
  // The instance memory arrives without any constructor having run; the unique_ptr must be
  // constructed in place before anything assigns to it or resets it.
  new (&self->pool) std::unique_ptr<ThreadPool>();
  GstVideoDecoder* decoder = GST_VIDEO_DECODER(self);
  // Each input buffer is taken as one whole frame, so the base class does no parsing and the
  // element needs no parse callback.
  gst_video_decoder_set_packetized(decoder, TRUE);
  gst_video_decoder_set_use_default_pad_acceptcaps(decoder, TRUE);
  // Caps are accepted by checking them against the pad template rather than by a full caps query
  // downstream.
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_VIDEO_DECODER_SINK_PAD(decoder));
}

}  // namespace

gboolean RegisterDecoder(GstPlugin* plugin) {
  // Primary rank lets automatic pipelines such as decodebin choose this element for matching caps.
  return gst_element_register(plugin, "txw2dec", GST_RANK_PRIMARY, Txw2DecGetType());
}

}  // namespace txw2::gst
