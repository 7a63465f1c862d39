// SPDX-License-Identifier: BSD-2-Clause
#include "tools/media/raw_video.h"

#include <cstring>

#include "tools/media/av_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

namespace txw2::media {
namespace {

// Muxes uncompressed frames through libavformat and hands the resulting bytes to a caller's write
// function. Create settles the pixel format and frame size, describes the stream and writes the
// header; WriteFrame then sends one fixed-size frame per call, and Finish writes the trailer.
// State owns the libav objects and is also the opaque pointer of the write callback, so it has to
// stay at one heap address for as long as the writer exists.
AVPixelFormat PixelFormat(int32_t bitsPerPixel) {
  if (bitsPerPixel == 24) return AV_PIX_FMT_RGB24;
  if (bitsPerPixel >= 1 && bitsPerPixel <= 8) return AV_PIX_FMT_GRAY8;
  if (bitsPerPixel == 12) return AV_PIX_FMT_GRAY12LE;
  if (bitsPerPixel == 16) return AV_PIX_FMT_GRAY16LE;
  return AV_PIX_FMT_NONE;
}

}  // namespace

int64_t RawVideoFrameBytes(const RawVideoFormat& format) {
  // Widened before multiplying, so that large dimensions do not overflow 32 bits.
  const int64_t pixels = int64_t{format.width} * format.height;
  switch (PixelFormat(format.bitsPerPixel)) {
    case AV_PIX_FMT_RGB24:
      return pixels * 3;
    case AV_PIX_FMT_GRAY8:
      return pixels;
    // 12-bit samples take two bytes each, as 16-bit ones do: 640x480 gives 614400 bytes.
    case AV_PIX_FMT_GRAY12LE:
    case AV_PIX_FMT_GRAY16LE:
      return pixels * 2;
    default:
      return 0;
  }
}

struct RawVideoWriter::State {
  WriteBytes write;
  AVIOContext* io = nullptr;
  AVFormatContext* context = nullptr;
  AVStream* stream = nullptr;
  AVPacket* packet = nullptr;
  AVRational frameDuration{1, 25};
  int64_t frameBytes = 0;
  bool headerWritten = false;
  bool finished = false;
  // The order matters: an unfinished file still gets its trailer, which needs the context, io and
  // write function alive. The buffer is freed through io->buffer because libavformat may have
  // replaced the one allocated in Create, and avio_context_free does not free it.
  ~State() {
    av_packet_free(&packet);
    if (context != nullptr) {
      if (headerWritten && !finished) av_write_trailer(context);
      context->pb = nullptr;
      avformat_free_context(context);
    }
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
  }
  // (libavformat of this Debian passes the bytes as non-const.)
  static int WritePacket(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<State*>(opaque);
    // A false from the write function becomes EIO, which libavformat keeps in io->error for later
    // checks.
    return self->write(data, static_cast<size_t>(size)) ? size : AVERROR(EIO);
  }
};

RawVideoWriter::RawVideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
RawVideoWriter::~RawVideoWriter() = default;

std::unique_ptr<RawVideoWriter> RawVideoWriter::Create(WriteBytes write, const RawVideoFormat& format,
                                                       std::string* error) {
  auto state = std::make_unique<State>();
  state->write = std::move(write);
  state->frameBytes = RawVideoFrameBytes(format);
  // Depths without a pixel format, such as 10, and empty frames both arrive here as 0; this also
  // keeps the division by the pixel count below from dividing by zero.
  if (state->frameBytes <= 0) {
    *error = std::to_string(format.bitsPerPixel) + "-bit frames have no rawvideo pixel format";
    return nullptr;
  }
  if (!NewVideoOutput(format.muxer.c_str(), nullptr, "a " + format.muxer + " file", &state->context, &state->stream,
                      &state->packet, error)) {
    return nullptr;
  }
  int code = 0;
  AVCodecParameters* parameters = state->stream->codecpar;
  parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
  parameters->format = PixelFormat(format.bitsPerPixel);
  // The containers name a raw layout by its FOURCC; without it NUT guesses one from the depth.
  parameters->codec_tag = avcodec_pix_fmt_to_codec_tag(static_cast<AVPixelFormat>(parameters->format));
  parameters->width = format.width;
  parameters->height = format.height;
  // Storage bits, not the nominal depth: 12-bit frames give 16, RGB gives 24.
  parameters->bits_per_coded_sample = static_cast<int>(state->frameBytes * 8 / (int64_t{format.width} * format.height));
  parameters->color_range = AVCOL_RANGE_JPEG;  // full-range samples
  // The inverse of the rate: 30000/1001 frames per second make each frame last 1001/30000 s.
  state->frameDuration = AVRational{format.rateDenominator, format.rateNumerator};
  state->stream->time_base = state->frameDuration;
  state->stream->avg_frame_rate = AVRational{format.rateNumerator, format.rateDenominator};
  state->stream->r_frame_rate = state->stream->avg_frame_rate;
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  if (buffer != nullptr) {
    state->io = avio_alloc_context(buffer, kBufferBytes, 1, state.get(), nullptr, &State::WritePacket, nullptr);
  }
  if (state->io == nullptr) {
    // Without an io context the buffer still belongs to this function; av_free accepts null if the
    // allocation itself failed.
    av_free(buffer);
    *error = "out of memory";
    return nullptr;
  }
  // There is no seek callback, so the muxer must write strictly forward and cannot return to patch
  // its header.
  state->io->seekable = 0;
  state->context->pb = state->io;
  state->context->flags |= AVFMT_FLAG_CUSTOM_IO;
  code = avformat_write_header(state->context, nullptr);
  if (code < 0) {
    *error = "cannot write the " + format.muxer + " header: " + AvError(code);
    return nullptr;
  }
  // Set only after success, since the destructor must not write a trailer to a file without a
  // header.
  state->headerWritten = true;
  return std::unique_ptr<RawVideoWriter>(new RawVideoWriter(std::move(state)));
}

bool RawVideoWriter::WriteFrame(const uint8_t* data, int64_t index, std::string* error) {
  AVPacket* packet = state_->packet;
  int code = av_new_packet(packet, static_cast<int>(state_->frameBytes));
  if (code < 0) {
    *error = "out of memory";
    return false;
  }
  // `data` must hold at least frameBytes bytes, rows packed without padding.
  std::memcpy(packet->data, data, static_cast<size_t>(state_->frameBytes));
  packet->stream_index = state_->stream->index;
  packet->flags |= AV_PKT_FLAG_KEY;
  // The index is the time in frames, so it must rise from call to call; raw frames are not
  // reordered, hence equal pts and dts.
  packet->pts = packet->dts = index;
  packet->duration = 1;
  // Writing the header may have changed the stream's time base. At 25 frames per second and a base
  // of 1/1000, index 3 becomes 120.
  av_packet_rescale_ts(packet, state_->frameDuration, state_->stream->time_base);
  code = av_interleaved_write_frame(state_->context, packet);
  av_packet_unref(packet);
  // Output is buffered, so a failed write can show up in io->error although the muxer call
  // succeeded, perhaps for bytes of an earlier frame.
  if (code >= 0 && state_->io->error < 0) code = state_->io->error;
  if (code < 0) {
    *error = AvError(code);
    return false;
  }
  return true;
}

bool RawVideoWriter::Finish(std::string* error) {
  // Set before the trailer is tried, so that the destructor does not write a second one even if
  // this fails.
  state_->finished = true;
  int code = av_write_trailer(state_->context);
  // Pushes out what is still buffered before the error check, so that a failure on the last bytes
  // is reported too.
  avio_flush(state_->io);
  if (code >= 0 && state_->io->error < 0) code = state_->io->error;
  if (code < 0) {
    *error = AvError(code);
    return false;
  }
  return true;
}

}  // namespace txw2::media
