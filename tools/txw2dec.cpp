// txw2dec: decodes TXW2 streams (AVI files or raw frames) through the decoder
// transform module, as a Media Foundation host would, into PNG or netpbm
// pictures or the transform's raw output buffers.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codec/frontend/decode_frame.h"
#include "codec/common/result_codes.h"
#include "platform/cpu_features.h"
#include "tools/dec/decode_run.h"
#include "tools/dec/options.h"
#include "tools/dec/picture_writer.h"
#include "tools/dec/stream_input.h"
#include "tools/media/file_pattern.h"

namespace {

using namespace txw2;
using namespace txw2::dec;

constexpr int kExitFrameFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitIo = 3;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "txw2dec: %s\n", message.c_str());
  return code;
}

const char* ResultName(int32_t result) {
  switch (result) {
    case DEC_ERR_SAMPLING: return "DEC_ERR_SAMPLING";
    case DEC_ERR_DATA: return "DEC_ERR_DATA";
    case DEC_ERR_PARAM: return "DEC_ERR_PARAM";
    case DEC_ERR_MARKER: return "DEC_ERR_MARKER";
    default: return "failure";
  }
}

// One line on a terminal, rewritten in place: frames done, rate, time left.
class Progress {
 public:
  Progress(bool shown, int64_t total) : shown_(shown), total_(total), start_(Clock::now()) {}
  void Update(int64_t done) {
    if (!shown_) return;
    auto now = Clock::now();
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? done / seconds : 0.0;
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

// Writes each delivered frame where the options say, and reports failed frames.
class FrameWriter {
 public:
  FrameWriter(const Options& options, const PictureLayout& layout, DWORD outputBytes, bool clearLine)
      : options_(options), layout_(layout), outputBytes_(outputBytes), clearLine_(clearLine) {}

  bool Open(std::string* error) {
    if (options_.outputKind == OutputKind::kRawFile) {
      raw_ = std::fopen(options_.output.c_str(), "wb");
      if (raw_ == nullptr) {
        *error = "cannot write " + options_.output + ": " + std::strerror(errno);
        return false;
      }
    } else if (options_.outputKind == OutputKind::kRawStdout) {
      raw_ = stdout;
    }
    return true;
  }

  // False when writing failed (the run stops).
  bool Write(const DecodedFrame& frame) {
    Report(frame);
    // A frame shorter than the output size (nothing delivered: a black frame)
    // is padded with zeros; a whole one is written from where it lies.
    const uint8_t* bytes = frame.delivered.data();
    size_t size = frame.delivered.size();
    std::vector<uint8_t> padded;
    if (size < outputBytes_) {
      padded.assign(outputBytes_, 0);
      if (size > 0) std::memcpy(padded.data(), bytes, size);
      bytes = padded.data();
      size = padded.size();
    }
    std::string error;
    bool ok = true;
    switch (options_.outputKind) {
      case OutputKind::kNone: break;
      case OutputKind::kRawFile:
      case OutputKind::kRawStdout:
        ok = std::fwrite(bytes, 1, size, raw_) == size;
        if (!ok) error = "cannot write " + options_.output + ": " + std::strerror(errno);
        break;
      case OutputKind::kPng:
      case OutputKind::kNetpbm: ok = WritePicture(frame.index, bytes, &error); break;
    }
    if (!ok) std::fprintf(stderr, "txw2dec: %s\n", error.c_str());
    ++written_;
    writeFailed_ = writeFailed_ || !ok;
    return ok;
  }

  bool Close() {
    bool ok = true;
    if (raw_ != nullptr) ok = (raw_ == stdout ? std::fflush(raw_) : std::fclose(raw_)) == 0;
    raw_ = nullptr;
    if (!ok) std::fprintf(stderr, "txw2dec: cannot write %s\n", options_.output.c_str());
    return ok && !writeFailed_;
  }

  int64_t failedFrames() const { return failed_; }

 private:
  void Report(const DecodedFrame& frame) {
    const long long index = static_cast<long long>(frame.index);
    const bool fails = FAILED(frame.delivered.result) || frame.decodeResult != DEC_OK || frame.differs;
    if (fails && clearLine_) std::fprintf(stderr, "\r\033[K");  // off the progress line
    if (FAILED(frame.delivered.result)) {
      std::fprintf(stderr, "txw2dec: frame %lld: the transform answered 0x%08X; written as a black frame\n", index,
                   static_cast<unsigned>(frame.delivered.result));
    } else if (frame.decodeResult != DEC_OK) {
      std::fprintf(stderr, "txw2dec: frame %lld: failed to decode (%s, %d); written as the transform delivered it\n",
                   index, ResultName(frame.decodeResult), frame.decodeResult);
    } else if (frame.differs) {
      std::fprintf(stderr, "txw2dec: frame %lld: the transform delivered other bytes than DecodeFrame writes\n",
                   index);
    } else {
      return;
    }
    ++failed_;
  }

  // `bytes`: a whole output buffer (outputBytes_).
  bool WritePicture(int64_t index, const uint8_t* bytes, std::string* error) {
    if (written_ > 0 && !options_.outputPattern) {
      *error = options_.output + " holds one frame; name the files with a pattern such as out%04d." +
               media::Extension(options_.output) + " or pick one with --frames";
      return false;
    }
    std::string path = options_.outputPattern ? media::FrameFileName(options_.output, index) : options_.output;
    PictureRows rows = ReadPicture(bytes, layout_);
    if (options_.outputKind == OutputKind::kPng) return WritePng(path, rows, layout_.width, layout_.height, error);
    return WriteNetpbm(path, rows, layout_.width, layout_.height, error);
  }

  const Options& options_;
  PictureLayout layout_;
  DWORD outputBytes_;
  bool clearLine_;
  std::FILE* raw_ = nullptr;
  int64_t written_ = 0;
  int64_t failed_ = 0;
  bool writeFailed_ = false;
};

int32_t DescriptorField(const media::StreamFormat& format, int field) {
  int32_t v = 0;
  std::memcpy(&v, format.descriptor.data() + 4 * field, 4);
  return v;
}

// Frames the run will decode, -1 when the container does not say.
int64_t FramesInRange(const Options& options, int64_t frameCount) {
  if (frameCount < 0) return options.lastFrame >= 0 ? options.lastFrame - options.firstFrame + 1 : -1;
  int64_t last = options.lastFrame >= 0 ? std::min(options.lastFrame, frameCount - 1) : frameCount - 1;
  return std::max<int64_t>(0, last - options.firstFrame + 1);
}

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
  if (QuerySimdLevel() != *options.simdLevel) {
    *error = "--simd " + level + ": this build's processor query does not take an override (TXW2_SIMD_LEVEL)";
    return -1;
  }
  return *options.simdLevel;
}

int Run(const Options& options) {
  StreamInput input;
  std::string error;
  if (!OpenInput(options, &input, &error)) return Fail(kExitIo, error);
  const media::StreamFormat& format = input.format;
  PictureLayout layout{format.width, format.height, DescriptorField(format, 6),
                       static_cast<int32_t>(RgbStride(format.width))};
  const bool picture = options.outputKind == OutputKind::kPng || options.outputKind == OutputKind::kNetpbm;
  if (picture && !PictureWritable(layout, &error)) return Fail(kExitUsage, error);
  const int64_t frames = FramesInRange(options, format.frameCount);
  const int32_t codedWidth = DescriptorField(format, 9), codedHeight = DescriptorField(format, 10);
  if (!options.quiet && (codedWidth != format.width || codedHeight != format.height)) {
    std::fprintf(stderr,
                 "txw2dec: warning: the stream header says %d x %d, its descriptor %d x %d; "
                 "decoding as a host would\n",
                 format.width, format.height, codedWidth, codedHeight);
  }
  if (picture && !options.outputPattern && frames > 1) {
    return Fail(kExitUsage, options.output + " holds one frame, the stream has " + std::to_string(frames) +
                                "; use a pattern such as out%04d." + media::Extension(options.output) +
                                " or --frames");
  }
  const int32_t simdLevel = ChooseSimdLevel(options, &error);
  if (simdLevel < 0) return Fail(kExitUsage, error);

  TransformModule module;
  if (!module.Load(DefaultModulePath(), &error)) return Fail(kExitIo, error);
  DecoderSession probe;  // sizes the output and refuses a bad type before any thread starts
  if (!probe.Open(module, format, &error)) return Fail(kExitIo, options.input + ": " + error);

  const double streamSeconds = frames > 0 ? frames * double(format.rateDenominator) / format.rateNumerator : 0.0;
  const bool showProgress = !options.quiet && isatty(STDERR_FILENO) && streamSeconds > 1.0;
  Progress progress(showProgress, frames);
  FrameWriter writer(options, layout, probe.outputBytes(), showProgress);
  if (!writer.Open(&error)) return Fail(kExitIo, error);

  RunConfig config;
  config.module = &module;
  config.format = format;
  config.firstFrame = options.firstFrame;
  config.lastFrame = options.lastFrame;
  const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  config.threads = options.threads > 0 ? options.threads : cores;
  if (frames > 0) config.threads = static_cast<int32_t>(std::min<int64_t>(config.threads, frames));
  config.repeat = options.repeat;
  config.check = options.check;
  config.simdLevel = simdLevel;
  config.sink = [&writer](const DecodedFrame& frame) { return writer.Write(frame); };
  config.progress = [&progress](int64_t done) { progress.Update(done); };
  RunSummary summary = RunDecode(input.source.get(), config);
  progress.Clear();
  const bool closed = writer.Close();

  if (!summary.error.empty()) std::fprintf(stderr, "txw2dec: %s: %s\n", options.input.c_str(), summary.error.c_str());
  if (!options.quiet) {
    std::fprintf(stderr,
                 "txw2dec: %lld frame%s of %d x %d, %d bits per pixel, in %.2f s (%.1f frames/s, %d thread%s%s)\n",
                 static_cast<long long>(summary.frames), summary.frames == 1 ? "" : "s", format.width, format.height,
                 layout.bitsPerPixel, summary.seconds, summary.seconds > 0 ? summary.frames / summary.seconds : 0.0,
                 config.threads, config.threads == 1 ? "" : "s", options.check ? ", each frame checked" : "");
  }
  if (options.repeat > 1) {
    std::fprintf(stderr, "decode: %.3f ms/frame (median of %zu)\n", Median(summary.decodeMs),
                 summary.decodeMs.size());
  }
  if (!summary.error.empty() || !closed) return kExitIo;
  if (summary.frames == 0 && options.firstFrame > 0) return Fail(kExitUsage, "--frames: the stream has no such frame");
  return writer.failedFrames() > 0 ? kExitFrameFailed : 0;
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
  return Run(options);
}
