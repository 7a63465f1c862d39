// SPDX-License-Identifier: BSD-2-Clause
#include "tools/media/avi_stream.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/media/av_output.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace txw2::media {
namespace {

// Reads and writes AVI files with a TXW2 video stream through libavformat, and parses frame rates.
// AviReader::Open connects an InputFile to libavformat through the callbacks in its State, picks
// the stream and copies its size, rate and descriptor block into the format; ReadFrame then
// returns that stream's packets one at a time. AviWriter::Create writes the header with the
// descriptor as extra data, WriteFrame appends packets and Finish writes the trailer. Both State
// destructors release the libav objects, also when setup fails halfway.
constexpr uint32_t kFourccTxw2 = MKTAG('T', 'X', 'W', '2');

// The log level applies to the whole process, not just to this reader or writer.
void QuietLibrary() { av_log_set_level(AV_LOG_FATAL); }

}  // namespace

// Takes a fraction such as "30000/1001" or a decimal such as "25" or "12.5". The outputs are
// written only on success.
bool ParseFrameRate(const std::string& text, int32_t* numerator, int32_t* denominator) {
  if (text.empty()) return false;
  char* end = nullptr;
  size_t slash = text.find('/');
  if (slash != std::string::npos) {
    long n = std::strtol(text.c_str(), &end, 10);
    // The number has to end right at the slash. For "/5" nothing is parsed and this test passes,
    // but n is 0 and the range check below rejects it.
    if (end != text.c_str() + slash) return false;
    const char* second = text.c_str() + slash + 1;
    long d = std::strtol(second, &end, 10);
    // The upper limit keeps both values within int32_t and also catches input too large for long,
    // which strtol clamps to its maximum.
    if (end == second || *end != '\0' || n <= 0 || d <= 0 || n > 1000000 || d > 1000000) return false;
    *numerator = static_cast<int32_t>(n);
    *denominator = static_cast<int32_t>(d);
    return true;
  }
  double rate = std::strtod(text.c_str(), &end);
  // Written as !(rate > 0.0) because strtod accepts "nan", which a test for rate <= 0.0 would let
  // through.
  if (end == text.c_str() || *end != '\0' || !(rate > 0.0) || rate > 1000000.0) return false;
  // Finds a close fraction with terms up to 1000000: 12.5 becomes 25/2. A tiny rate can round to
  // zero, which the next line rejects.
  AVRational q = av_d2q(rate, 1000000);
  if (q.num <= 0 || q.den <= 0) return false;
  *numerator = q.num;
  *denominator = q.den;
  return true;
}

// ---------------------------------------------------------------------------
// Reading

// libavformat reads through the tool's own input (opened once), not through
// a path it would open itself.
struct AviReader::State {
  std::unique_ptr<InputFile> input;
  std::string readError;  // the input's failure, for the message of the read that met it
  AVIOContext* io = nullptr;
  AVFormatContext* context = nullptr;
  AVPacket* packet = nullptr;
  int streamIndex = -1;
  // The context goes before the I/O context it reads through. The buffer is freed through
  // io->buffer because libavformat may have replaced the one allocated in Open, and
  // avio_context_free does not free it.
  ~State() {
    av_packet_free(&packet);
    avformat_close_input(&context);  // leaves a caller's I/O context open
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  static int Read(void* opaque, uint8_t* into, int count) {
    State* state = static_cast<State*>(opaque);
    const int64_t got = state->input->Read(into, static_cast<size_t>(count), &state->readError);
    // libavformat gets only a code back, so the text of the failure stays in readError for Open or
    // ReadFrame to report.
    if (got < 0) return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    State* state = static_cast<State*>(opaque);
    InputFile& input = *state->input;
    // AVSEEK_FORCE is a flag that may be combined with the mode, so it is masked off before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        // This mode asks for the size and must not move the position.
        return input.size();
      case SEEK_SET:
        break;
      case SEEK_CUR:
        offset += input.position();
        break;
      case SEEK_END:
        offset += input.size();
        break;
      default:
        return -1;
    }
    // The offset is absolute by now, and libavformat expects the new position as the result.
    return input.Seek(offset) ? offset : -1;
  }
};

AviReader::AviReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
AviReader::~AviReader() = default;

std::unique_ptr<AviReader> AviReader::Open(const std::string& path, const std::string& name, std::string* error) {
  std::unique_ptr<InputFile> input = InputFile::Open(path, error);
  if (!input) return nullptr;
  return Open(std::move(input), name, error);
}

std::unique_ptr<AviReader> AviReader::Open(std::unique_ptr<InputFile> input, const std::string& name,
                                           std::string* error) {
  QuietLibrary();
  auto state = std::make_unique<State>();
  state->input = std::move(input);
  constexpr int kBufferBytes = 1 << 16;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  const bool seekable = state->input->seekable();
  if (buffer != nullptr) {
    // The callbacks receive the address of the State, which stays the same when the unique_ptr is
    // moved into the reader.
    state->io = avio_alloc_context(buffer, kBufferBytes, 0, state.get(), &State::Read, nullptr,
                                   seekable ? &State::Seek : nullptr);
  }
  // Without an I/O context nothing else owns the buffer. av_free accepts null, so a failed
  // av_malloc needs no case of its own.
  if (state->io == nullptr) av_free(buffer);
  state->context = state->io != nullptr ? avformat_alloc_context() : nullptr;
  if (state->context == nullptr) {
    *error = "out of memory";
    return nullptr;
  }
  state->io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  state->context->pb = state->io;
  state->context->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The name serves for messages and as a hint of the format; the bytes come through pb.
  int code = avformat_open_input(&state->context, name.c_str(), nullptr, nullptr);
  if (code < 0) {  // the context is freed, the I/O context is the state's
    *error = state->readError.empty() ? "cannot open " + name + ": " + AvError(code) : state->readError;
    return nullptr;
  }
  // The stream headers say all that is needed; no probing of the frames.
  for (unsigned i = 0; i < state->context->nb_streams; ++i) {
    const AVCodecParameters* parameters = state->context->streams[i]->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->codec_tag == kFourccTxw2) {
      state->streamIndex = static_cast<int>(i);
      break;
    }
  }
  if (state->streamIndex < 0) {
    *error = name + ": no video stream with the FOURCC TXW2";
    return nullptr;
  }
  const AVStream* stream = state->context->streams[state->streamIndex];
  const AVCodecParameters* parameters = stream->codecpar;
  // The copy below takes kDescriptorBlockBytes, so a shorter block has to be refused here.
  if (parameters->extradata == nullptr || parameters->extradata_size < static_cast<int>(kDescriptorBlockBytes)) {
    *error = name + ": the TXW2 stream carries no 64-byte descriptor block (" +
             std::to_string(parameters->extradata_size) + " bytes of extra data)";
    return nullptr;
  }
  state->packet = av_packet_alloc();
  std::unique_ptr<AviReader> reader(new AviReader(std::move(state)));
  StreamFormat& format = reader->format_;
  format.width = parameters->width;
  format.height = parameters->height;
  std::memcpy(format.descriptor.data(), parameters->extradata, kDescriptorBlockBytes);
  AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  // When neither rate is usable, the format keeps the values it was constructed with.
  if (rate.num > 0 && rate.den > 0) {
    format.rateNumerator = rate.num;
    format.rateDenominator = rate.den;
  }
  // -1 says that the header gives no frame count.
  format.frameCount = stream->nb_frames > 0 ? stream->nb_frames : -1;
  return reader;
}

// False with an empty error is the normal end of the stream; false with a message is a failure.
bool AviReader::ReadFrame(std::vector<uint8_t>* frame, std::string* error) {
  error->clear();
  for (;;) {
    int code = av_read_frame(state_->context, state_->packet);
    if (code == AVERROR_EOF) return false;
    if (code < 0) {
      *error = "read failure: " + (state_->readError.empty() ? AvError(code) : state_->readError);
      return false;
    }
    bool ours = state_->packet->stream_index == state_->streamIndex;
    // Copied out because the packet's data is released by the unref below.
    if (ours) frame->assign(state_->packet->data, state_->packet->data + state_->packet->size);
    // Keeps the zero-based number of the first damaged frame only, so this has to run before
    // framesRead_ goes up.
    if (ours && (state_->packet->flags & AV_PKT_FLAG_CORRUPT) && cutFrame_ < 0) cutFrame_ = framesRead_;
    if (ours) lastOffset_ = state_->packet->pos >= 0 ? state_->packet->pos : -1;
    if (ours) ++framesRead_;
    // Packets of other streams are released here too before the loop reads the next one.
    av_packet_unref(state_->packet);
    if (ours) return true;
  }
}

// ---------------------------------------------------------------------------
// Writing

struct AviWriter::State {
  AVFormatContext* context = nullptr;
  AVStream* stream = nullptr;
  AVPacket* packet = nullptr;
  AVRational frameDuration{1, 25};
  int64_t written = 0;
  bool headerWritten = false;
  bool finished = false;
  ~State() {
    av_packet_free(&packet);
    if (context != nullptr) {
      // A writer dropped without Finish still gets its trailer, which must come before the close
      // because it is written through pb. Without a written header, av_write_trailer must not be
      // called.
      if (headerWritten && !finished) av_write_trailer(context);
      avio_closep(&context->pb);
      avformat_free_context(context);
    }
  }
};

AviWriter::AviWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
AviWriter::~AviWriter() = default;

std::unique_ptr<AviWriter> AviWriter::Create(const std::string& path, const StreamFormat& format, std::string* error) {
  QuietLibrary();
  auto state = std::make_unique<State>();
  if (!NewVideoOutput("avi", path.c_str(), "an AVI file", &state->context, &state->stream, &state->packet, error)) {
    return nullptr;
  }
  int code = 0;
  AVCodecParameters* parameters = state->stream->codecpar;
  // With no codec id set, the tag alone identifies the format.
  parameters->codec_id = AV_CODEC_ID_NONE;
  parameters->codec_tag = kFourccTxw2;
  parameters->width = format.width;
  parameters->height = format.height;
  parameters->bits_per_coded_sample = 24;  // the decoder transform accepts 24 only
  // The parameters own this block and free it with the libav allocator, so it has to come from
  // there; libav also requires the zeroed padding behind it.
  parameters->extradata = static_cast<uint8_t*>(av_mallocz(kDescriptorBlockBytes + AV_INPUT_BUFFER_PADDING_SIZE));
  if (parameters->extradata == nullptr) {
    *error = "out of memory";
    return nullptr;
  }
  std::memcpy(parameters->extradata, format.descriptor.data(), kDescriptorBlockBytes);
  parameters->extradata_size = static_cast<int>(kDescriptorBlockBytes);
  // The inverse of the rate: 30000/1001 frames per second gives 1001/30000 of a second per frame.
  state->frameDuration = AVRational{format.rateDenominator, format.rateNumerator};
  state->stream->time_base = state->frameDuration;
  state->stream->avg_frame_rate = AVRational{format.rateNumerator, format.rateDenominator};
  code = avio_open(&state->context->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    *error = "cannot write " + path + ": " + AvError(code);
    return nullptr;
  }
  code = avformat_write_header(state->context, nullptr);
  if (code < 0) {
    *error = "cannot write the AVI header of " + path + ": " + AvError(code);
    return nullptr;
  }
  // From here on the destructor writes the trailer if Finish does not.
  state->headerWritten = true;
  return std::unique_ptr<AviWriter>(new AviWriter(std::move(state)));
}

bool AviWriter::WriteFrame(const std::vector<uint8_t>& frame, std::string* error) {
  AVPacket* packet = state_->packet;
  int code = av_new_packet(packet, static_cast<int>(frame.size()));
  if (code < 0) {
    *error = "out of memory";
    return false;
  }
  // data() may be null for an empty vector, and memcpy must not be given null even for zero bytes.
  if (!frame.empty()) std::memcpy(packet->data, frame.data(), frame.size());
  packet->stream_index = state_->stream->index;
  packet->flags |= AV_PKT_FLAG_KEY;  // every frame decodes on its own
  packet->pts = packet->dts = state_->written;
  packet->duration = 1;
  // Timestamps are counted in frames, but avformat_write_header may have changed the stream's time
  // base, so they are converted to the one in force.
  av_packet_rescale_ts(packet, state_->frameDuration, state_->stream->time_base);
  code = av_interleaved_write_frame(state_->context, packet);
  av_packet_unref(packet);
  if (code < 0) {
    *error = "cannot write frame " + std::to_string(state_->written) + ": " + AvError(code);
    return false;
  }
  // Counts only frames that were written, so the number in the message above is that of the frame
  // that failed.
  ++state_->written;
  return true;
}

bool AviWriter::Finish(std::string* error) {
  // Set before the trailer is written, so that the destructor does not write a second one even if
  // this attempt fails.
  state_->finished = true;
  int code = av_write_trailer(state_->context);
  // The file is closed even after a failed trailer. Closing flushes buffered bytes, so its code is
  // checked as well, but the trailer's error is reported first.
  int closeCode = avio_closep(&state_->context->pb);
  if (code < 0 || closeCode < 0) {
    *error = "cannot finish the AVI file: " + AvError(code < 0 ? code : closeCode);
    return false;
  }
  return true;
}

}  // namespace txw2::media
