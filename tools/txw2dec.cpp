// SPDX-License-Identifier: BSD-2-Clause
// txw2dec: decodes TXW2 streams (AVI files or raw frames) through the decoder
// transform module, as a Media Foundation host would, into PNG or netpbm
// pictures or the transform's raw output buffers.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/common/picture_geometry.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"
#include "platform/cpu_features.h"
#include "support/processor_count.h"
#include "tools/dec/decode_run.h"
#include "tools/dec/options.h"
#include "tools/dec/picture_queue.h"
#include "tools/dec/picture_writer.h"
#include "tools/dec/stream_input.h"
#include "tools/media/file_pattern.h"
#include "tools/media/output_file.h"
#include "tools/media/raw_video.h"
#include "transform/guids.h"

namespace {

using namespace txw2;
using namespace txw2::dec;

// Prints the message and hands back the exit code, so that callers can report and leave in one
// return statement.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "txw2dec: %s\n", message.c_str());
  return code;
}

// The thread budget of --threads: the decode's threads, and as many again
// (no more than the processors, nor their frames in memory) for encoding and
// writing picture files.
int32_t ThreadBudget(const Options& options) { return options.threads > 0 ? options.threads : ProcessorsAvailable(); }
int32_t PictureThreads(const Options& options) { return std::min(ThreadBudget(options), ProcessorsAvailable()); }

// One line on a terminal, rewritten in place: frames done, rate, time left.
class Progress {
 public:
  Progress(bool shown, int64_t total) : shown_(shown), total_(total), start_(Clock::now()) {}
  void Update(int64_t done) {
    if (!shown_) return;
    auto now = Clock::now();
    // Redraws at most once in 100 ms, because frames can finish much faster than a terminal should
    // be written; the final frame gets through regardless.
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? done / seconds : 0.0;
    // With 50 of 200 frames done in 2 s the rate is 25 frames/s and 150 / 25 = 6 s remain, shown
    // as 0:06. A rate of 0 gives 0 instead of a division by zero.
    int64_t left = rate > 0 ? static_cast<int64_t>((total_ - done) / rate + 0.5) : 0;
    std::fprintf(stderr, "\rframe %lld of %lld, %.1f frames/s, %lld:%02lld left\033[K", static_cast<long long>(done),
                 static_cast<long long>(total_), rate, static_cast<long long>(left / 60),
                 static_cast<long long>(left % 60));
    std::fflush(stderr);
  }
  void Clear() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  int64_t total_;
  Clock::time_point start_;
  Clock::time_point last_{};
};

// The bytes of a frame for a rawvideo stream: rows without padding, grey
// samples of more than 8 bits as 16-bit little-endian words.
void UnpaddedFrame(const uint8_t* buffer, const PictureLayout& layout, std::vector<uint8_t>* out) {
  // Colour and grey of up to 8 bits already lie as the stream needs them, so only the row padding
  // is dropped: a colour row of 5 pixels keeps 15 bytes, whatever the stride. Depths 12 and 16 go
  // through ReadPicture for their sample values.
  if (layout.bitsPerPixel != 12 && layout.bitsPerPixel != 16) {
    const size_t rowBytes = static_cast<size_t>(layout.width) * (layout.bitsPerPixel == 24 ? 3 : 1);
    out->resize(rowBytes * static_cast<size_t>(layout.height));
    for (int32_t y = 0; y < layout.height; ++y) {
      std::memcpy(out->data() + y * rowBytes, buffer + static_cast<size_t>(y) * layout.stride, rowBytes);
    }
    return;
  }
  PictureRows rows = ReadPicture(buffer, layout);
  out->clear();
  out->reserve(rows.samples.size() * (rows.sampleBits / 8));
  for (uint16_t v : rows.samples) {
    // Low byte first: a sample of 0x0ABC is written as BC 0A. The high byte is added only when
    // ReadPicture reports 16-bit samples, which matches the size reserved above.
    out->push_back(static_cast<uint8_t>(v));
    if (rows.sampleBits == 16) out->push_back(static_cast<uint8_t>(v >> 8));
  }
}

// Writes each delivered frame where the options say, and reports failed
// frames. A file that would hold a failed decode never replaces an existing
// file; a one-frame run that failed writes no file at all.
class FrameWriter {
 public:
  FrameWriter(const Options& options, const media::StreamFormat& format, const PictureLayout& layout, DWORD outputBytes,
              bool clearLine, bool oneFrame)
      : options_(options),
        format_(format),
        layout_(layout),
        outputBytes_(outputBytes),
        clearLine_(clearLine),
        oneFrame_(oneFrame) {}

  bool Open(std::string* error) {
    if (options_.outputKind == OutputKind::kNone) return true;
    if (options_.pictures() && !options_.toStdout()) {
      pictures_ =
          std::make_unique<PictureQueue>(PictureThreads(options_), layout_, options_.outputKind == OutputKind::kPng);
      return true;
    }
    if (!file_.Open(options_.output, error)) return false;
    if (options_.outputKind != OutputKind::kVideo) return true;
    media::RawVideoFormat video;
    video.muxer = options_.videoFormat;
    video.width = layout_.width;
    video.height = layout_.height;
    video.bitsPerPixel = layout_.bitsPerPixel;
    video.rateNumerator = format_.rateNumerator;
    video.rateDenominator = format_.rateDenominator;
    video_ = media::RawVideoWriter::Create([this](const uint8_t* data, size_t size) { return file_.Write(data, size); },
                                           video, error);
    if (!video_) *error = options_.outputName() + ": " + *error;
    return video_ != nullptr;
  }

  // False when writing failed (the run stops).
  bool Write(const DecodedFrame& frame) {
    const std::string failure = Failure(frame);
    const bool failed = !failure.empty();
    // A frame shorter than the output size (nothing delivered: a black frame)
    // is padded with zeros; a whole one is written from where it lies.
    const uint8_t* bytes = frame.delivered.data();
    size_t size = frame.delivered.size();
    if (size < outputBytes_) {
      padded_.assign(outputBytes_, 0);
      if (size > 0) std::memcpy(padded_.data(), bytes, size);
      bytes = padded_.data();
      size = padded_.size();
    }
    std::string fate;  // what became of a failed frame's output
    bool ok = true;
    std::string error;
    if (options_.outputKind == OutputKind::kNone) {
    } else if (pictures_) {
      const std::string path = options_.OutputFor(frame.index);
      struct stat info {};
      if (failed && (!options_.outputPattern || stat(path.c_str(), &info) == 0)) {
        fate = options_.outputPattern ? "; " + path + " exists and is kept" : "; not written";
      } else {
        ok = pictures_->Submit(path, frame.index, bytes, size);
        if (failed) fate = "; written as the transform delivered it";
      }
    } else if (options_.pictures()) {
      // One picture on standard output.
      if (pictureCount_++ > 0) {
        std::fprintf(stderr, "txw2dec: -f png -o - writes one frame; the stream has more (choose one: --frames N)\n");
        return false;
      }
      ok = WritePicture(&file_, bytes, layout_, options_.outputKind == OutputKind::kPng);
      if (failed) fate = "; written as the transform delivered it";
    } else {
      if (options_.outputKind == OutputKind::kVideo) {
        UnpaddedFrame(bytes, layout_, &padded_);
        ok = video_->WriteFrame(padded_.data(), frame.index, &error);
      } else {
        ok = file_.Write(bytes, size);
      }
      if (failed) {
        fate = oneFrame_ && !options_.toStdout() ? "; not written"
               : file_.replaces()                ? "; " + options_.output + " exists and is kept"
                                                 : "; written as the transform delivered it";
      }
    }
    if (failed) {
      anyFailed_ = true;
      std::fprintf(stderr, "%stxw2dec: frame %lld: %s%s\n", clearLine_ ? "\r\033[K" : "",
                   static_cast<long long>(frame.index), failure.c_str(), fate.c_str());
    }
    writeOk_ = writeOk_ && ok;
    return ok;
  }

  // Finishes the output; false with its message printed when any write
  // failed (a file is then removed, never left cut short, and the message
  // says which pictures were written).
  bool Close() {
    std::string error;
    bool ok = writeOk_;
    if (video_ && !video_->Finish(&error)) ok = false;
    video_.reset();
    if (pictures_ && !pictures_->Finish(&error)) ok = false;
    if (file_.file() != nullptr) {
      // A failed decode: a one-frame file is not written, a stream's file
      // does not replace the one there.
      const bool keep = anyFailed_ && !options_.toStdout() && (oneFrame_ || file_.replaces());
      if (!ok) file_.WriteFailed(0);
      if (keep && ok) {
        file_.Abandon();
      } else if (!file_.Commit(&error)) {
        ok = false;
      }
    }
    if (!ok) {
      if (error.empty()) error = "cannot write " + options_.outputName();
      std::fprintf(stderr, "txw2dec: %s%s\n", error.c_str(), WrittenText().c_str());
    }
    return ok;
  }

  int64_t failedFrames() const { return failed_; }
  int64_t scopeFailedFrames() const { return scopeFailed_; }

 private:
  // What went wrong with a frame; empty when it decoded.
  std::string Failure(const DecodedFrame& frame) {
    const int32_t result = frame.delivered.decodeResult;
    std::string what;
    if (FAILED(frame.delivered.result)) {
      char text[64];
      std::snprintf(text, sizeof text, "the transform answered 0x%08X", static_cast<unsigned>(frame.delivered.result));
      what = text;
    } else if (result == DeliveredFrame::kNoDecodeResult) {
      if (unknown_++ == 0 && !options_.quiet) {
        std::fprintf(stderr,
                     "%stxw2dec: warning: the decoder module attaches no decode result to its samples; "
                     "failed frames cannot be told\n",
                     clearLine_ ? "\r\033[K" : "");
      }
      return "";
    } else if (result == kSampleNotDecoded) {
      what = "not decoded: the picture does not fit the transform's output";
    } else if (result == DEC_ERR_SCOPE) {
      what = "--reduce exceeds the decomposition levels of the frame";
      ++scopeFailed_;
    } else if (result != DEC_OK) {
      what = std::string("failed to decode (") + ResultCodeName(result) + ", " + std::to_string(result) + ")";
    } else {
      return "";
    }
    ++failed_;
    return what;
  }

  // The pictures a failed run left, for its message.
  std::string WrittenText() const {
    if (!pictures_) return "";
    const PictureQueue::Written w = pictures_->written();
    if (w.count == 0) return "; no picture written";
    if (w.count == 1) return "; frame " + std::to_string(w.firstIndex) + " written (" + w.firstPath + "), none after";
    return "; frames " + std::to_string(w.firstIndex) + " to " + std::to_string(w.lastIndex) + " written (" +
           w.firstPath + " to " + w.lastPath + "), none after";
  }

  const Options& options_;
  media::StreamFormat format_;
  PictureLayout layout_;
  DWORD outputBytes_;
  bool clearLine_;
  bool oneFrame_;
  media::OutputFile file_;
  std::unique_ptr<media::RawVideoWriter> video_;
  std::unique_ptr<PictureQueue> pictures_;
  std::vector<uint8_t> padded_;
  int64_t pictureCount_ = 0;
  bool writeOk_ = true;
  bool anyFailed_ = false;
  int64_t failed_ = 0;
  int64_t unknown_ = 0;
  int64_t scopeFailed_ = 0;
};

int32_t DescriptorField(const media::StreamFormat& format, int field) {
  // `field` counts 4-byte fields, so field 6 is read at byte 24. memcpy avoids an unaligned read
  // from the byte array. Callers must stay inside the descriptor, as no range is checked.
  int32_t v = 0;
  std::memcpy(&v, format.descriptor.data() + 4 * field, 4);
  return v;
}

// Frames the run will decode, -1 when the container does not say.
int64_t FramesInRange(const Options& options, int64_t frameCount) {
  // Without a frame count only a given end fixes the number: frames 10 to 19 make 19 - 10 + 1 =
  // 10. Open-ended ranges give -1.
  if (frameCount < 0) return options.lastFrame >= 0 ? options.lastFrame - options.firstFrame + 1 : -1;
  // The end is limited to the last existing frame: with 100 frames, a range of 90 to 200 gives 99
  // - 90 + 1 = 10. A start behind the end gives 0, not a negative count.
  int64_t last = options.lastFrame >= 0 ? std::min(options.lastFrame, frameCount - 1) : frameCount - 1;
  return std::max<int64_t>(0, last - options.firstFrame + 1);
}

// Takes a copy because sorting reorders it. An even count averages the middle two, so 4, 1, 3, 2
// gives (2 + 3) / 2 = 2.5; an empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int32_t ChooseSimdLevel(const Options& options, std::string* error) {
  if (!options.simdLevel) return QuerySimdLevel();
  // The transform asks the processor itself; the platform's processor query
  // takes TXW2_SIMD_LEVEL as an override, set here before the module loads.
  std::string level = std::to_string(*options.simdLevel);
  setenv("TXW2_SIMD_LEVEL", level.c_str(), 1);
  // Asking again shows whether the override took effect; without this the run could go on at a
  // level other than the one requested.
  if (QuerySimdLevel() != *options.simdLevel) {
    *error = "--simd " + level + ": this build's processor query does not take an override (TXW2_SIMD_LEVEL)";
    return -1;
  }
  return *options.simdLevel;
}

// Whether txw2dec makes pictures of this layout (FitPicture's limits); a
// message says why not.
bool PictureMakeable(const PictureLayout& layout, std::string* error) {
  PictureSpan span;
  const PictureFit fit = FitPicture(layout.bitsPerPixel, layout.width, layout.height, layout.stride, &span);
  if (fit == PictureFit::kFits) return true;
  *error = "the picture of " + std::to_string(layout.width) + " x " + std::to_string(layout.height) + " " +
           PictureFitText(fit) + "; decode less of it (--reduce, --region)";
  return false;
}

// --reduce, --region and --layers over the stream's descriptor, and the
// picture they give; 0, or the exit status with a message when the frames
// cannot have them (a picture beyond what txw2dec makes is refused input).
int ApplyScope(const Options& options, const media::StreamFormat& format, int32_t simdLevel, RunConfig* config,
               PictureLayout* layout, std::string* error) {
  if (!options.scoped()) return 0;
  FrameDescriptor descriptor{};
  std::memcpy(&descriptor, format.descriptor.data(), sizeof descriptor);
  // The full picture's stride, held to the field: a full picture that wide is
  // refused below, and a smaller scope has a stride of its own.
  descriptor.stride = static_cast<int32_t>(std::min<int64_t>(RgbStride(descriptor.width), INT32_MAX & ~3));
  descriptor.simdLevel = simdLevel;
  DecodeScope scope;
  scope.reduction = options.reduce.value_or(0);
  scope.layerLimit = options.layers.value_or(kAllLayers);
  if (options.region) {
    const auto& r = *options.region;
    scope.region = PictureRegion{r[0], r[1], r[2], r[3]};
  }
  ScopedPicture picture;
  const int32_t result = ScopedPictureOf(descriptor, scope, &picture);
  if (result == DEC_ERR_SCOPE) {
    *error = "the frames are " + std::to_string(descriptor.width) + " x " + std::to_string(descriptor.height) +
             (options.region ? "; the region must lie inside the picture" : "") +
             (options.reduce ? " and keep at least one pixel each way at --reduce " + std::to_string(*options.reduce)
                             : std::string());
    return kExitUsage;
  }
  const PictureLayout scoped{picture.width, picture.height, descriptor.bitsPerPixel, picture.stride};
  if (result != DEC_OK || !PictureMakeable(scoped, error)) {
    if (result != DEC_OK) {
      *error = "the frames' descriptor declares " + std::to_string(descriptor.width) + " x " +
               std::to_string(descriptor.height) + ", a picture txw2dec cannot make";
    }
    *error = options.inputName() + ": " + *error;
    return kExitBadInput;
  }
  config->scope = scope;
  config->descriptor = descriptor;
  *layout = scoped;
  return 0;
}

// Refuses, before anything is decoded, a picture output the frames cannot have.
bool CheckPictureOutput(const Options& options, const PictureLayout& layout, int64_t frames, std::string* error) {
  const bool picture = options.pictures();
  if (options.outputKind == OutputKind::kVideo && !PictureWritable(layout, error)) return false;
  if (!picture) return true;
  if (!PictureWritable(layout, error)) return false;
  const bool grey = layout.bitsPerPixel != 24;
  if (options.outputKind == OutputKind::kNetpbm && options.netpbmKind != NetpbmKind::kAny &&
      grey != (options.netpbmKind == NetpbmKind::kGrey)) {
    *error =
        "-o " + options.output + ": the frames are " +
        (grey ? std::to_string(layout.bitsPerPixel) + "-bit grey; name it .pgm" : std::string("colour; name it .ppm")) +
        " (or .pnm for either)";
    return false;
  }
  if (options.toStdout() && frames > 1) {
    *error = "-f png -o - writes one frame, the stream has " + std::to_string(frames) + "; choose one with --frames N";
    return false;
  }
  if (!options.outputPattern && frames > 1) {
    *error = options.output + " holds one frame, the stream has " + std::to_string(frames) +
             "; use a pattern such as out%04d." + media::Extension(options.output) + " or --frames";
    return false;
  }
  return true;
}

// Calls `visit(marker, body, length)` for each marker segment of a frame's
// first tile-part header (behind its SOT, up to SOD); every read stays inside
// the frame.
template <typename Visit>
void ForEachHeaderSegment(const std::vector<uint8_t>& frame, Visit visit) {
  auto be = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | frame[at + i];
    return v;
  };
  if (frame.size() < 14 || be(0, 2) != 0xFF90) return;
  size_t at = 2 + be(2, 2);  // behind the SOT segment
  while (at + 4 <= frame.size()) {
    const uint32_t marker = be(at, 2), length = be(at + 2, 2);
    if (marker == 0xFF93 || (marker >> 8) != 0xFF || length < 2 || at + 2 + length > frame.size()) break;
    visit(marker, frame.data() + at + 4, static_cast<size_t>(length - 2));
    at += 2 + length;
  }
}

// A raw frame's first tile-part header against the component count the
// descriptor gives: a colour transform, or a segment for a component, that a
// picture of that many components cannot have. Empty when nothing disagrees.
std::string HeaderDisagreement(const std::vector<uint8_t>& frame, int32_t components) {
  std::string why;
  ForEachHeaderSegment(frame, [&](uint32_t marker, const uint8_t* body, size_t length) {
    if (!why.empty()) return;
    if (marker == 0xFF52 && length >= 5 && body[4] != 0 && components != 3) {
      why = "its COD segment switches the colour transform on, which needs three components (--bpp 24)";
    } else if ((marker == 0xFF53 || marker == 0xFF5D || marker == 0xFF5E) && length >= 1 &&
               static_cast<int32_t>(body[0]) >= components) {
      why = "it has a segment for component " + std::to_string(body[0]) + ", but --bpp " +
            (components == 3 ? "24 gives three components" : "gives one component");
    }
  });
  return why;
}

// The fewest decomposition levels the COD and COC segments of a frame's first
// tile-part give a component; -1 when it has no COD.
int32_t FewestLevels(const std::vector<uint8_t>& frame, int32_t components) {
  int32_t fewest = -1;
  ForEachHeaderSegment(frame, [&](uint32_t marker, const uint8_t* body, size_t length) {
    // COD: Scod, SGcod (4 bytes), then SPcod's levels; COC: the component
    // (one byte for up to 256 components), Scoc, then SPcoc's levels.
    const size_t at = marker == 0xFF52 ? 5 : marker == 0xFF53 ? 2 : length;
    if (at >= length) return;
    if (marker == 0xFF53 && body[0] >= components) return;
    const int32_t levels = body[at];
    if (fewest < 0 || levels < fewest) fewest = levels;
  });
  return fewest;
}

// Frames of a source, the first of which has been read ahead (to check the
// options against it before any output is made) and is given again first.
class FirstFrameAhead final : public FrameSource {
 public:
  explicit FirstFrameAhead(FrameSource* source) : source_(source) { have_ = source_->Next(&first_, &error_); }
  bool Next(std::vector<uint8_t>* frame, std::string* error) override {
    if (!given_) {
      given_ = true;
      *error = error_;
      if (!have_) return false;
      *frame = std::move(first_);
      return true;
    }
    return source_->Next(frame, error);
  }
  int64_t CutFrame() const override { return source_->CutFrame(); }
  // The first frame; empty when the source had none.
  const std::vector<uint8_t>& first() const { return first_; }

 private:
  FrameSource* source_;
  std::vector<uint8_t> first_;
  std::string error_;
  bool have_ = false;
  bool given_ = false;
};

// What can be said about a raw frame that did not decode as told; empty when
// nothing is known against it.
std::string RawFrameHint(const Options& options, const StreamInput& input, bool failed) {
  const std::vector<uint8_t>& frame = input.rawFrame;
  if (frame.size() >= 2 && frame[0] == 0xFF && frame[1] == 0x4F) {
    return options.inputName() +
           " is a JPEG 2000 codestream with its main header, not a frame: "
           "make one with txw2mux -o frame.txw2 --descriptor-out frame.desc " +
           options.inputName();
  }
  const int32_t bits = DescriptorField(input.format, 6);
  std::string why = HeaderDisagreement(frame, bits == 24 ? 3 : 1);
  if (why.empty() && !failed) return "";
  const std::string given = std::to_string(input.format.width) + " x " + std::to_string(input.format.height) + ", " +
                            std::to_string(bits) + " bits per pixel, sampling " +
                            std::to_string(DescriptorField(input.format, 7));
  return "the frame cannot be " + given + (why.empty() ? " (it does not decode as that)" : ": " + why) +
         "; are --width/--height/--bpp/--sampling those it was coded with? (txw2mux --descriptor-out writes them)";
}

int Run(const Options& options) {
  if (options.toStdout() && isatty(STDOUT_FILENO)) {
    return Fail(kExitUsage,
                "standard output is a terminal: redirect it to a file or pipe it into a program "
                "(txw2dec IN -f nut -o - | ffmpeg -i - OUT)");
  }
  StreamInput input;
  std::string error;
  if (!OpenInput(options, &input, &error)) return Fail(kExitBadInput, error);
  const media::StreamFormat& format = input.format;
  PictureLayout layout{format.width, format.height, DescriptorField(format, 6),
                       static_cast<int32_t>(std::min<int64_t>(RgbStride(format.width), INT32_MAX & ~3))};
  const int32_t simdLevel = ChooseSimdLevel(options, &error);
  if (simdLevel < 0) return Fail(kExitUsage, error);
  RunConfig config;
  if (const int status = ApplyScope(options, format, simdLevel, &config, &layout, &error); status != 0) {
    return Fail(status, error);
  }
  if (!options.scoped() && !PictureMakeable(layout, &error))
    return Fail(kExitBadInput, options.inputName() + ": " + error);
  // What the first frame says against the options, before any output is made.
  FirstFrameAhead ahead(input.source.get());
  const int32_t components = DescriptorField(format, 6) == 24 ? 3 : 1;
  if (options.reduce) {
    const int32_t levels = FewestLevels(ahead.first(), components);
    if (levels >= 0 && *options.reduce > levels) {
      return Fail(kExitUsage, "--reduce " + std::to_string(*options.reduce) + ": the frames have " +
                                  std::to_string(levels) + " decomposition level" + (levels == 1 ? "" : "s") +
                                  " (frame 0), so --reduce takes 0 to " + std::to_string(levels));
    }
  }
  if (options.rawFrame()) {
    const std::string hint = RawFrameHint(options, input, false);
    if (!hint.empty()) return Fail(kExitOutputFailed, hint);
  }
  const int64_t frames = FramesInRange(options, format.frameCount);
  if (!CheckPictureOutput(options, layout, frames, &error)) return Fail(kExitUsage, error);
  const int32_t codedWidth = DescriptorField(format, 9), codedHeight = DescriptorField(format, 10);
  if (!options.quiet && (codedWidth != format.width || codedHeight != format.height)) {
    std::fprintf(stderr,
                 "txw2dec: warning: the stream header says %d x %d, its descriptor %d x %d; "
                 "decoding as a host would\n",
                 format.width, format.height, codedWidth, codedHeight);
  }
  // Every output name of the range may be written (its folder, -n, a
  // read-only file), checked before anything is decoded.
  if (!options.output.empty()) {
    const int64_t names = options.outputPattern ? (frames >= 0 ? frames : 1) : 1;
    for (int64_t k = 0; k < names; ++k) {
      if (!media::OutputFile::CanWrite(options.OutputFor(options.firstFrame + k), &error)) {
        return Fail(kExitOutputFailed, error);
      }
    }
  }

  TransformModule module;
  if (!module.Load(DefaultModulePath(), &error)) return Fail(kExitBadInput, error);
  DecoderSession probe;  // sizes the output and refuses a bad type before any thread starts
  if (!probe.Open(module, format, &error)) return Fail(kExitBadInput, options.inputName() + ": " + error);

  const double streamSeconds = frames > 0 ? frames * double(format.rateDenominator) / format.rateNumerator : 0.0;
  const bool showProgress = !options.quiet && isatty(STDERR_FILENO) && streamSeconds > 1.0;
  Progress progress(showProgress, frames);
  const DWORD outputBytes =
      options.scoped() ? static_cast<DWORD>(int64_t{layout.stride} * layout.height) : probe.outputBytes();
  FrameWriter writer(options, format, layout, outputBytes, showProgress, frames == 1);
  if (!writer.Open(&error)) return Fail(kExitOutputFailed, error);

  config.module = &module;
  config.format = format;
  config.firstFrame = options.firstFrame;
  config.lastFrame = options.lastFrame;
  // The thread budget: one frame (or --repeat, or a raw frame) gets all of
  // it; a stream has one frame in flight per thread, as many as it has
  // frames, and the threads left over go to each frame's decode.
  const int32_t budget = ThreadBudget(options);
  config.threads = budget;
  if (frames > 0) config.threads = static_cast<int32_t>(std::min<int64_t>(config.threads, frames));
  if (options.repeat > 1 || options.rawFrame()) config.threads = 1;
  config.threadsPerFrame = std::max(1, budget / config.threads);
  config.repeat = options.repeat;
  config.sink = [&writer](const DecodedFrame& frame) { return writer.Write(frame); };
  config.progress = [&progress](int64_t done) { progress.Update(done); };
  RunSummary summary = RunDecode(&ahead, config);
  progress.Clear();
  const bool closed = writer.Close();

  // Frames of the range that the container announces but that never came.
  int64_t missing = 0;
  if (!summary.error.empty()) {
    std::fprintf(stderr, "txw2dec: %s: %s\n", options.inputName().c_str(), summary.error.c_str());
  }
  if (closed && format.frameCount > 0 && !summary.stopped) {
    const int64_t end = options.lastFrame >= 0 ? std::min(options.lastFrame + 1, format.frameCount) : format.frameCount;
    missing = std::max<int64_t>(0, end - std::max(options.firstFrame, summary.framesRead));
    if (missing > 0) {
      const int64_t from = end - missing;
      const std::string which = missing == 1 ? "frame " + std::to_string(from)
                                             : "frames " + std::to_string(from) + " to " + std::to_string(end - 1);
      std::fprintf(stderr,
                   "txw2dec: %s: the stream ends after %lld of the %lld frames its header announces; %s "
                   "could not be read\n",
                   options.inputName().c_str(), static_cast<long long>(summary.framesRead),
                   static_cast<long long>(format.frameCount), which.c_str());
    }
  } else if (!summary.error.empty() && frames > 0) {
    missing = std::max<int64_t>(0, frames - summary.frames);
  }
  const int64_t cut = input.source->CutFrame();
  if (cut >= 0) {
    std::fprintf(stderr, "txw2dec: %s: the file ends inside frame %lld, which was given to the decoder cut short\n",
                 options.inputName().c_str(), static_cast<long long>(cut));
  }
  if (options.rawFrame() && !options.quiet) {
    const std::string hint = RawFrameHint(options, input, writer.failedFrames() > 0);
    if (!hint.empty()) std::fprintf(stderr, "txw2dec: warning: %s\n", hint.c_str());
  }
  const int64_t failed = writer.failedFrames();
  if (!options.quiet) {
    std::string counts = std::to_string(summary.frames - failed) + " decoded";
    if (failed > 0) counts += ", " + std::to_string(failed) + " failed";
    if (missing > 0) counts += ", " + std::to_string(missing) + " missing";
    std::fprintf(stderr, "txw2dec: %s, %d x %d, %d bits per pixel, in %.2f s (%.1f frames/s, %d thread%s)%s%s\n",
                 counts.c_str(), layout.width, layout.height, layout.bitsPerPixel, summary.seconds,
                 summary.seconds > 0 ? summary.frames / summary.seconds : 0.0, config.threads * config.threadsPerFrame,
                 config.threads * config.threadsPerFrame == 1 ? "" : "s",
                 options.outputKind == OutputKind::kNone ? "" : " into ",
                 options.outputKind == OutputKind::kNone ? "" : options.outputName().c_str());
  }
  if (options.repeat > 1) {
    std::fprintf(stderr, "decode: %.3f ms/frame (median of %zu)\n", Median(summary.decodeMs), summary.decodeMs.size());
  }
  if (!summary.error.empty() || missing > 0 || cut >= 0) return kExitBadInput;
  if (!closed) return kExitOutputFailed;
  if (summary.frames == 0 && options.firstFrame > 0) return Fail(kExitUsage, "--frames: the stream has no such frame");
  if (writer.scopeFailedFrames() > 0) return kExitUsage;
  return failed > 0 ? kExitOutputFailed : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "txw2dec: %s\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (options.version) {
    std::printf("txw2dec %s\n", CodecVersion());
    return 0;
  }
  // A closed pipe is reported as a failed write, not a silent death.
  signal(SIGPIPE, SIG_IGN);
  media::OutputFile::SetOverwrite(options.noOverwrite ? media::Overwrite::kNever
                                  : options.overwrite ? media::Overwrite::kAlways
                                                      : media::Overwrite::kWritable);
  return Run(options);
}
