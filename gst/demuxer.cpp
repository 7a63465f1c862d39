// SPDX-License-Identifier: BSD-2-Clause
// txw2demux: the TXW2 stream of an AVI file, demuxed by libavformat. The
// library reads through an AVIOContext that pulls byte ranges from the
// upstream pad, so the element works in pull mode only (a file, or typefind
// in front of one) and seeks by asking the library for a frame's index entry.
// Every frame decodes on its own: each is a key frame, any frame a seek point.
#include <gst/video/video.h>

#include <string>

#include "gst/elements.h"
#include "gst/stream_format.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

// Set up in txw2_demux_class_init, which runs before the first instance exists.
GST_DEBUG_CATEGORY_STATIC(txw2demux_debug);
#define GST_CAT_DEFAULT txw2demux_debug

namespace txw2::gst {
namespace {

// The starting size of the library's read buffer. The library may replace that buffer later, so
// CloseFile frees the one the context then holds.
constexpr int kReadBlockBytes = 64 * 1024;

// The parent must stay the first member, since GObject casts the same pointer to both types. Loop
// changes the stream state on the streaming thread; Seek runs on the caller's thread and takes the
// sink pad's stream lock before it touches that state.
struct Txw2Demux {
  GstElement parent;
  GstPad* sinkpad;
  // Null also tells Loop that the file has still to be opened.
  GstPad* srcpad;  // added once the headers are read
  // The library's view of the file.
  AVFormatContext* format;
  // Owned by the element: closing the format context leaves a caller's own I/O context alone.
  AVIOContext* io;
  AVPacket* packet;
  int streamIndex;
  guint64 offset;          // where the library reads next
  GstFlowReturn pullFlow;  // the last upstream pull that failed
  // The stream.
  AVRational timeBase;  // of the stream's time stamps
  GstClockTime frameDuration;
  GstClockTime duration;  // GST_CLOCK_TIME_NONE when unknown
  // Its position follows the stamps of the pushed buffers and answers position queries.
  GstSegment segment;
  // Set by Reset and by a successful seek; Loop then sends the segment ahead of the next buffer.
  gboolean needSegment;
  // The sequence number of the last successful seek, put on the segment and end-of-stream events
  // so that an application can match them to its seek.
  guint32 segmentSeqnum;
};

struct Txw2DemuxClass {
  GstElementClass parent;
};

G_DEFINE_TYPE(Txw2Demux, txw2_demux, GST_TYPE_ELEMENT)

#define TXW2_DEMUX(obj) (reinterpret_cast<Txw2Demux*>(obj))

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-txw2-avi"));

GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("video_%u", GST_PAD_SRC, GST_PAD_SOMETIMES,
                            GST_STATIC_CAPS("video/x-txw2, width = (int) [ 1, MAX ], height = (int) [ 1, MAX ], "
                                            "framerate = (fraction) [ 0/1, MAX ]"));

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// ---------------------------------------------------------------------------
// The library's I/O: byte ranges pulled from upstream.

int ReadPacket(void* opaque, uint8_t* into, int size) {
  // Returns the number of bytes read, which may be less than asked, or a negative library code.
  // The end of the file must be AVERROR_EOF, not 0.
  Txw2Demux* self = TXW2_DEMUX(opaque);
  GstBuffer* buffer = nullptr;
  GstFlowReturn flow = gst_pad_pull_range(self->sinkpad, self->offset, static_cast<guint>(size), &buffer);
  if (flow == GST_FLOW_EOS) return AVERROR_EOF;
  if (flow != GST_FLOW_OK) {
    // The library's code cannot carry the GStreamer reason, so it is kept here for Loop to report.
    self->pullFlow = flow;
    return AVERROR_EXIT;
  }
  // Near the end the pull comes back short: in a file of 100000 bytes, a second read of 65536 gets
  // 34464. The offset advances by what arrived, not by what was asked.
  const gsize got = gst_buffer_extract(buffer, 0, into, static_cast<gsize>(size));
  gst_buffer_unref(buffer);
  if (got == 0) return AVERROR_EOF;
  self->offset += got;
  return static_cast<int>(got);
}

// Gives -1 when upstream does not know its size; SeekBytes hands that on as a failure.
int64_t UpstreamBytes(Txw2Demux* self) {
  gint64 bytes = -1;
  if (!gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &bytes)) return -1;
  return bytes;
}

// Moves the offset without any I/O; the next ReadPacket pulls from there. A target past the end is
// accepted and shows up as end of file on that read, while a negative one is refused and leaves
// the offset as it was.
int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  Txw2Demux* self = TXW2_DEMUX(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    // A question about the size, not a move: the offset stays put.
    case AVSEEK_SIZE:
      return UpstreamBytes(self);
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += static_cast<int64_t>(self->offset);
      break;
    case SEEK_END: {
      const int64_t size = UpstreamBytes(self);
      if (size < 0) return -1;
      offset += size;
      break;
    }
    default:
      return -1;
  }
  if (offset < 0) return -1;
  self->offset = static_cast<guint64>(offset);
  return offset;
}

// Copes with a file that was never opened or only partly opened, and may be called again, since
// the freeing calls accept null and clear the pointers. The format context goes first because it
// still refers to the I/O context.
void CloseFile(Txw2Demux* self) {
  av_packet_free(&self->packet);
  avformat_close_input(&self->format);
  if (self->io != nullptr) {
    // avio_context_free does not free the buffer, so it must go before the context that points to
    // it.
    av_freep(&self->io->buffer);
    avio_context_free(&self->io);
  }
  self->streamIndex = -1;
}

// ---------------------------------------------------------------------------
// Opening: the headers, the stream's caps and the source pad.

bool OpenFile(Txw2Demux* self, std::string* why) {
  // This level holds for the whole process, not just this element. Failures reach the user through
  // *why and Loop's messages instead.
  av_log_set_level(AV_LOG_FATAL);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBlockBytes));
  self->io = buffer == nullptr ? nullptr
                               : avio_alloc_context(buffer, kReadBlockBytes, 0, self, ReadPacket, nullptr, SeekBytes);
  self->format = avformat_alloc_context();
  self->packet = av_packet_alloc();
  if (self->io == nullptr || self->format == nullptr || self->packet == nullptr) {
    // Without an I/O context nobody else owns the buffer. The other allocations stay in the
    // instance for CloseFile.
    if (self->io == nullptr) av_free(buffer);
    *why = "out of memory";
    return false;
  }
  self->io->seekable = AVIO_SEEKABLE_NORMAL;
  // Set before the open, so that the library reads through ReadPacket; that is why the open below
  // gets no file name.
  self->format->pb = self->io;
  self->offset = 0;
  // On failure the library frees the context and sets self->format to null, so a later CloseFile
  // does not free it twice. Naming the format skips probing.
  int code = avformat_open_input(&self->format, nullptr, av_find_input_format("avi"), nullptr);
  if (code < 0) {
    *why = "libavformat cannot read the AVI headers: " + AvError(code);
    return false;
  }
  // The first matching stream wins; Loop drops the packets of the others.
  for (unsigned i = 0; i < self->format->nb_streams; ++i) {
    const AVCodecParameters* parameters = self->format->streams[i]->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->codec_tag == kFourccTxw2) {
      self->streamIndex = static_cast<int>(i);
      break;
    }
  }
  if (self->streamIndex < 0) {
    *why = "the file holds no video stream of FOURCC TXW2";
    return false;
  }
  return true;
}

// Returns caps that the caller must unref, or null with the reason in *why. It also sets the time
// base, frame duration and total duration that Loop, Seek and SrcQuery rely on, so it has to run
// before the first packet is read.
GstCaps* StreamCaps(Txw2Demux* self, std::string* why) {
  const AVStream* stream = self->format->streams[self->streamIndex];
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->extradata == nullptr || parameters->extradata_size < static_cast<int>(kDescriptorBlockBytes)) {
    *why = "the TXW2 stream's format carries " + std::to_string(parameters->extradata_size) +
           " bytes of descriptor block, not " + std::to_string(kDescriptorBlockBytes);
    return nullptr;
  }
  // Average rate first, then the library's guess, then 25 per second, so that both parts of the
  // rate are positive before they are used in the divisions below.
  AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  AVRational aspect = parameters->sample_aspect_ratio;
  if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{1, 1};
  self->timeBase = stream->time_base;
  self->frameDuration = gst_util_uint64_scale_int(GST_SECOND, rate.den, rate.num);
  if (stream->nb_frames > 0) {
    // Scaled from the frame count in one step, so the rounding of frameDuration does not add up:
    // 300 frames at 30000/1001 give 10010000000 ns, where 300 times the rounded 33366666 ns would
    // be 200 ns short.
    self->duration = gst_util_uint64_scale(static_cast<guint64>(stream->nb_frames), GST_SECOND * rate.den,
                                           static_cast<guint64>(rate.num));
  } else if (self->format->duration > 0) {
    self->duration = gst_util_uint64_scale_int(static_cast<guint64>(self->format->duration), GST_SECOND, AV_TIME_BASE);
  }
  // A copy, because the caps can outlive the library's context. Bytes beyond the block's size are
  // left out.
  GstBuffer* block = gst_buffer_new_memdup(parameters->extradata, kDescriptorBlockBytes);
  GstCaps* caps =
      gst_caps_new_simple("video/x-txw2", "width", G_TYPE_INT, parameters->width, "height", G_TYPE_INT,
                          parameters->height, "framerate", GST_TYPE_FRACTION, rate.num, rate.den, "pixel-aspect-ratio",
                          GST_TYPE_FRACTION, aspect.num, aspect.den, "codec_data", GST_TYPE_BUFFER, block, nullptr);
  gst_buffer_unref(block);
  return caps;
}

gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query);

// The pad is activated first, since an inactive pad refuses events. Stream-start and caps are
// sticky: pushed before the pad is linked, they stay on it and reach the peer once it is.
// self->srcpad is set before the pad is added, because handlers of that signal may already send
// events to it.
void AddSourcePad(Txw2Demux* self, GstCaps* caps) {
  GstPad* pad = gst_pad_new_from_static_template(&srcTemplate, "video_0");
  gst_pad_set_event_function(pad, SrcEvent);
  gst_pad_set_query_function(pad, SrcQuery);
  gst_pad_use_fixed_caps(pad);
  gst_pad_set_active(pad, TRUE);
  gchar* streamId = gst_pad_create_stream_id(pad, GST_ELEMENT(self), "video");
  GstEvent* start = gst_event_new_stream_start(streamId);
  gst_event_set_group_id(start, gst_util_group_id_next());
  gst_pad_push_event(pad, start);
  g_free(streamId);
  gst_pad_push_event(pad, gst_event_new_caps(caps));
  self->srcpad = pad;
  gst_element_add_pad(GST_ELEMENT(self), pad);
  gst_element_no_more_pads(GST_ELEMENT(self));
}

// ---------------------------------------------------------------------------
// The streaming thread: one packet per turn.

void PauseWith(Txw2Demux* self, GstFlowReturn flow) {
  // End of stream, an unlinked pad and real errors (the values below GST_FLOW_EOS) also send
  // end-of-stream downstream, so that sinks do not wait for more data. GST_FLOW_FLUSHING just
  // pauses: it comes from a flushing seek, which starts the task again, or from a shutdown.
  GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(flow));
  gst_pad_pause_task(self->sinkpad);
  if (flow == GST_FLOW_EOS || flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
    if (flow != GST_FLOW_EOS) GST_ELEMENT_FLOW_ERROR(self, flow);
    if (self->srcpad != nullptr) {
      GstEvent* eos = gst_event_new_eos();
      if (self->segmentSeqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(eos, self->segmentSeqnum);
      gst_pad_push_event(self->srcpad, eos);
    }
  }
}

// The pad's task calls this again and again, holding the sink pad's stream lock, until the task is
// paused or stopped. The first turn also opens the file; a turn pushes at most one buffer.
void Loop(gpointer data) {
  Txw2Demux* self = TXW2_DEMUX(data);
  if (self->srcpad == nullptr) {
    std::string why;
    GstCaps* caps = OpenFile(self, &why) ? StreamCaps(self, &why) : nullptr;
    if (caps == nullptr) {
      GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("Cannot play this file as a TXW2 stream."), ("%s", why.c_str()));
      // The source pad stays null, and what OpenFile allocated is freed by Reset on the way back
      // to READY.
      gst_pad_pause_task(self->sinkpad);
      return;
    }
    if (self->format->nb_streams > 1) {
      GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("Only the TXW2 video of this file is played."),
                          ("%u other streams are dropped", self->format->nb_streams - 1));
    }
    AddSourcePad(self, caps);
    gst_caps_unref(caps);
  }
  if (self->needSegment) {
    GstEvent* segment = gst_event_new_segment(&self->segment);
    if (self->segmentSeqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(segment, self->segmentSeqnum);
    gst_pad_push_event(self->srcpad, segment);
    self->needSegment = FALSE;
  }
  // Cleared so that an old failure is not taken for the cause of this read's.
  self->pullFlow = GST_FLOW_OK;
  const int code = av_read_frame(self->format, self->packet);
  if (code == AVERROR_EOF) return PauseWith(self, GST_FLOW_EOS);
  if (code < 0) {
    // Checked before the file is blamed: a failed pull, such as one during shutdown, also surfaces
    // as a read error.
    if (self->pullFlow != GST_FLOW_OK) return PauseWith(self, self->pullFlow);
    // A file cut short or damaged past this point: the frames so far were played.
    GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("The AVI file ends early or is damaged."),
                        ("libavformat: %s", AvError(code).c_str()));
    return PauseWith(self, GST_FLOW_EOS);
  }
  if (self->packet->stream_index != self->streamIndex) {
    av_packet_unref(self->packet);
    return;
  }
  // Copied because the packet's bytes belong to the library and are released below.
  GstBuffer* buffer = gst_buffer_new_memdup(self->packet->data, static_cast<gsize>(self->packet->size));
  // With no frame reordering, the decode stamp serves equally well when there is no presentation
  // stamp.
  const int64_t stamp = self->packet->pts != AV_NOPTS_VALUE ? self->packet->pts : self->packet->dts;
  if (stamp != AV_NOPTS_VALUE && stamp >= 0) {
    // For example, stamp 50 in a time base of 1/25 becomes 2000000000 ns. Without a usable stamp
    // the buffer keeps GST_CLOCK_TIME_NONE.
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(av_rescale_q(stamp, self->timeBase, AVRational{1, GST_SECOND}));
    GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer);
  }
  GST_BUFFER_DURATION(buffer) = self->frameDuration;
  GST_BUFFER_OFFSET(buffer) = self->packet->pos >= 0 ? static_cast<guint64>(self->packet->pos) : GST_BUFFER_OFFSET_NONE;
  av_packet_unref(self->packet);
  const GstClockTime pts = GST_BUFFER_PTS(buffer);
  // The stop is exclusive: a frame that starts exactly there is not sent, and the stream ends.
  if (GST_CLOCK_TIME_IS_VALID(self->segment.stop) && GST_CLOCK_TIME_IS_VALID(pts) && pts >= self->segment.stop) {
    gst_buffer_unref(buffer);
    return PauseWith(self, GST_FLOW_EOS);
  }
  if (GST_CLOCK_TIME_IS_VALID(pts)) self->segment.position = pts;
  // The push takes over the buffer whatever it returns, so there is no unref here.
  const GstFlowReturn flow = gst_pad_push(self->srcpad, buffer);
  if (flow != GST_FLOW_OK) PauseWith(self, flow);
}

// ---------------------------------------------------------------------------
// Seeking: to the frame that holds the wanted start.

gboolean Seek(Txw2Demux* self, GstEvent* event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType startType, stopType;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
  if (format != GST_FORMAT_TIME || rate <= 0.0) {
    GST_DEBUG_OBJECT(self, "only forward seeks in time are done");
    return FALSE;
  }
  const guint32 seqnum = gst_event_get_seqnum(event);
  const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  // A flush makes a push that is blocked downstream return, so Loop lets go of the stream lock
  // taken below. Without a flush, the current turn is left to finish.
  if (flush) {
    GstEvent* flushStart = gst_event_new_flush_start();
    gst_event_set_seqnum(flushStart, seqnum);
    gst_pad_push_event(self->srcpad, flushStart);
  } else {
    gst_pad_pause_task(self->sinkpad);
  }
  GST_PAD_STREAM_LOCK(self->sinkpad);
  // Worked out on a copy, so a seek that fails leaves the old segment in force.
  GstSegment segment = self->segment;
  gboolean update = FALSE;
  gst_segment_do_seek(&segment, rate, format, flags, startType, static_cast<guint64>(start), stopType,
                      static_cast<guint64>(stop), &update);
  // The frame holding the new start: the library finds it in the file's index.
  const guint64 frame = self->frameDuration > 0 ? segment.start / self->frameDuration : 0;
  const GstClockTime frameStart = frame * self->frameDuration;
  const int64_t target = av_rescale_q(static_cast<int64_t>(frameStart), AVRational{1, GST_SECOND}, self->timeBase);
  int code = av_seek_frame(self->format, self->streamIndex, target, AVSEEK_FLAG_BACKWARD);
  gboolean done = code >= 0;
  if (done) {
    // A key-unit seek moves the start back to the frame's own start. Otherwise the requested start
    // stays in the segment, and the frame pushed first may begin a little before it.
    if ((flags & GST_SEEK_FLAG_KEY_UNIT) != 0 && (flags & GST_SEEK_FLAG_ACCURATE) == 0) {
      segment.start = segment.time = frameStart;
    }
    segment.position = segment.start;
    self->segment = segment;
    self->needSegment = TRUE;
    self->segmentSeqnum = seqnum;
  } else {
    GST_WARNING_OBJECT(self, "libavformat cannot seek: %s", AvError(code).c_str());
  }
  // Sent after a failed seek too, or downstream would go on refusing data. It comes before the
  // task starts, so that the first push is accepted.
  if (flush) {
    GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flushStop, seqnum);
    gst_pad_push_event(self->srcpad, flushStop);
  }
  // Restarts a task that was paused here, by the flush or at end of stream. Its next turn waits
  // until the stream lock is released below.
  gst_pad_start_task(self->sinkpad, Loop, self, nullptr);
  GST_PAD_STREAM_UNLOCK(self->sinkpad);
  return done;
}

// The handler owns the event, so each path unrefs it or passes it to the default handler, which
// takes it over.
gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  Txw2Demux* self = TXW2_DEMUX(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    const gboolean done = Seek(self, event);
    gst_event_unref(event);
    return done;
  }
  // Nothing upstream of a demuxer in pull mode acts on the others.
  if (GST_EVENT_TYPE(event) == GST_EVENT_QOS || GST_EVENT_TYPE(event) == GST_EVENT_NAVIGATION ||
      GST_EVENT_TYPE(event) == GST_EVENT_RECONFIGURE) {
    gst_event_unref(event);
    return TRUE;
  }
  return gst_pad_event_default(pad, parent, event);
}

gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  Txw2Demux* self = TXW2_DEMUX(parent);
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format;
      gst_query_parse_duration(query, &format, nullptr);
      if (format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(self->duration)) return FALSE;
      gst_query_set_duration(query, GST_FORMAT_TIME, static_cast<gint64>(self->duration));
      return TRUE;
    }
    case GST_QUERY_POSITION: {
      GstFormat format;
      gst_query_parse_position(query, &format, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      gst_query_set_position(query, GST_FORMAT_TIME, static_cast<gint64>(self->segment.position));
      return TRUE;
    }
    case GST_QUERY_SEEKING: {
      GstFormat format;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      // An end of -1 means unknown; seeking is still offered.
      const gint64 end = GST_CLOCK_TIME_IS_VALID(self->duration) ? static_cast<gint64>(self->duration) : -1;
      gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, end);
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

// ---------------------------------------------------------------------------
// Activation: pull mode only, with the streaming task on the sink pad.

gboolean SinkActivate(GstPad* pad, GstObject* parent) {
  // Seekable pull mode is required because SeekBytes jumps about in the file, for the index and
  // for seeks.
  GstQuery* query = gst_query_new_scheduling();
  gboolean pull = gst_pad_peer_query(pad, query) &&
                  gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
  gst_query_unref(query);
  if (!pull) {
    GST_ELEMENT_ERROR(parent, CORE, NEGOTIATION, ("txw2demux reads only from sources it can pull from."),
                      ("upstream offers no seekable pull mode (a file source does)"));
    return FALSE;
  }
  return gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE);
}

// Stopping the task waits for a running Loop to return, so the file can be closed afterwards
// without a read in progress.
gboolean SinkActivateMode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
  if (mode != GST_PAD_MODE_PULL) return FALSE;
  Txw2Demux* self = TXW2_DEMUX(parent);
  if (active) return gst_pad_start_task(pad, Loop, self, nullptr);
  return gst_pad_stop_task(pad);
}

void Reset(Txw2Demux* self) {
  CloseFile(self);
  self->offset = 0;
  self->pullFlow = GST_FLOW_OK;
  self->timeBase = AVRational{1, 25};
  self->frameDuration = GST_SECOND / 25;
  self->duration = GST_CLOCK_TIME_NONE;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  self->needSegment = TRUE;
  self->segmentSeqnum = GST_SEQNUM_INVALID;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  Txw2Demux* self = TXW2_DEMUX(element);
  // Before the parent's change, because that activates the pads and so starts Loop, which needs
  // the fresh state.
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) Reset(self);
  const GstStateChangeReturn result = GST_ELEMENT_CLASS(txw2_demux_parent_class)->change_state(element, transition);
  // After the parent's change, which has deactivated the pads and stopped the task; closing the
  // file earlier would pull it from under Loop.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
    if (self->srcpad != nullptr) {
      gst_element_remove_pad(element, self->srcpad);
      // The element's reference went with the removal. Null also makes Loop open the file anew
      // next time.
      self->srcpad = nullptr;
    }
    Reset(self);
  }
  return result;
}

void Finalize(GObject* object) {
  CloseFile(TXW2_DEMUX(object));
  // The parent's finalize comes last, since it ends the life of the instance.
  G_OBJECT_CLASS(txw2_demux_parent_class)->finalize(object);
}

void txw2_demux_class_init(Txw2DemuxClass* klass) {
  GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  elementClass->change_state = ChangeState;
  gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
  gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
  gst_element_class_set_static_metadata(elementClass, "TXW2 AVI demuxer", "Codec/Demuxer",
                                        "The TXW2 video stream of an AVI file, read with libavformat", "TXW2 project");
  GST_DEBUG_CATEGORY_INIT(txw2demux_debug, "txw2demux", 0, "TXW2 AVI demuxer");
}

void txw2_demux_init(Txw2Demux* self) {
  self->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
  gst_pad_set_activate_function(self->sinkpad, SinkActivate);
  gst_pad_set_activatemode_function(self->sinkpad, SinkActivateMode);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  // These must be null before Reset, whose CloseFile frees whatever they point to.
  self->srcpad = nullptr;
  self->format = nullptr;
  self->io = nullptr;
  self->packet = nullptr;
  Reset(self);
}

}  // namespace

gboolean RegisterDemuxer(GstPlugin* plugin) {
  // The primary rank lets automatic plugging pick this element for streams that match its sink
  // caps.
  return gst_element_register(plugin, "txw2demux", GST_RANK_PRIMARY, txw2_demux_get_type());
}

}  // namespace txw2::gst
