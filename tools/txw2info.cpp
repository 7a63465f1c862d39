// SPDX-License-Identifier: BSD-2-Clause
// txw2info: what a TXW2 stream or frame holds, in the manner of ffprobe and
// opj_dump. For an AVI stream: frame count, size, bits per pixel, sampling,
// frame rate, duration, frame sizes and the descriptor. For a frame (--frame N
// of a stream, a raw frame with its descriptor, or a JPEG 2000 codestream as
// txw2mux would take it): its tile-parts and marker segments as the decoder
// reads them, and the decode result. --json for scripts.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/common/picture_geometry.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/decode_frame.h"
#include "platform/cpu_features.h"
#include "support/bounded_read.h"
#include "tools/info/codestream_dump.h"
#include "tools/info/report.h"
#include "tools/media/avi_stream.h"
#include "tools/mux/frame_mux.h"

namespace {

using txw2::FrameDescriptor;
using txw2::info::Report;

// Reads one input, sorts it by its leading bytes, gathers what it finds in a Report tree, and
// prints that tree as text or JSON. The main function parses the options and opens the input once,
// then hands it either to the stream path, which walks an AVI frame by frame, or to the
// single-frame path, which takes a raw frame, a codestream or a JP2 file. Both paths share the
// decode step, which runs on a private copy of the descriptor and adds its outcome to the report.
// Problems in the data become entries in the report plus a non-zero status, so a partial report is
// still printed.
constexpr int kExitUsage = 2;
constexpr int kExitBadInput = 3;
// 1 << 28 is 268435456 bytes. It is the read limit when no geometry is known, and the ceiling on
// the limit computed from a geometry.
constexpr size_t kMaxInputBytes = size_t{1} << 28;  // 256 MiB: beyond any one frame

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: txw2info [options] INPUT\n"
               "  Shows what a TXW2 stream or frame holds.\n"
               "  INPUT.avi              the stream: frames, size, bits per pixel, sampling, frame\n"
               "                         rate, duration, frame sizes, descriptor\n"
               "  INPUT.avi --frames     also a table of every frame: index, file offset, bytes,\n"
               "                         time stamp in seconds and decode result (each frame is\n"
               "                         decoded), as ffprobe -show_packets lists packets\n"
               "  INPUT.avi --frame N    frame N: tile-parts, marker segments (wavelet, levels,\n"
               "                         layers, progression, POC, code-blocks, precincts,\n"
               "                         quantisation, colour transform, ROI, SOP/EPH, PPT) and\n"
               "                         the decode result\n"
               "  FRAME --descriptor FILE | --width W --height H [--bpp B] [--sampling S] [--qsel Q]\n"
               "                         the same for one raw frame\n"
               "  CODESTREAM.j2k | .jp2   a JPEG 2000 codestream: its structure, and whether\n"
               "                         txw2mux makes a frame of it (and that frame's decode)\n"
               "  --json                 JSON on standard output instead of text; keys in\n"
               "                         snake_case (bits_per_pixel), every band's quantisation\n"
               "                         step as a list\n"
               "  --help, --version\n"
               "Exit status: 0 shown; 2 bad arguments; 3 unreadable input, or input that is not\n"
               "what it should be (the report still says as much as could be read).\n");
}

// Hands the code back so that a caller can print and leave in one statement. The message goes to
// stderr, which keeps stdout for the report and its JSON.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "txw2info: %s\n", message.c_str());
  return code;
}

// Accepts a decimal number only if the whole text is consumed and the value lies in low..high,
// both included. On failure *value is left untouched.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  char* end = nullptr;
  // strtoll reports overflow only through errno and never clears it, so a stale value from an
  // earlier call would reject a good number.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // An empty text needs its own test: strtoll yields 0 for it with end at the terminator, which
  // would pass as a valid 0. "12x" fails because end stops at the x.
  if (text.empty() || errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// Not a codestream (SOC), a frame (SOT) or JP2: the first bytes say enough.
bool StartsLikeInput(const std::vector<uint8_t>& bytes) {
  // The two bytes are joined big-endian, so FF 4F gives 0xFF4F. Inputs shorter than two bytes give
  // 0, which matches neither marker.
  const uint32_t first = bytes.size() >= 2 ? (bytes[0] << 8 | bytes[1]) : 0;
  return first == 0xFF4F || first == 0xFF90 || txw2::mux::IsJp2(bytes.data(), bytes.size());
}

// StartsLikeInput is passed down as the test on the first bytes, so a large file of another kind
// need not be read whole. A true result therefore does not mean the bytes are of a known kind;
// FrameReport tests them again.
bool ReadInput(txw2::media::InputFile* input, size_t limit, std::vector<uint8_t>* bytes, std::string* error) {
  const txw2::media::ReadOutcome outcome = txw2::media::ReadBounded(input, limit, StartsLikeInput, bytes, error);
  if (outcome == txw2::media::ReadOutcome::kTooLong) {
    *error = input->name() + ": more than " + std::to_string(limit) + " bytes, more than a frame can be";
  }
  return outcome == txw2::media::ReadOutcome::kRead;
}

FrameDescriptor FromBlock(const txw2::media::DescriptorBlock& block) {
  FrameDescriptor d{};
  // Copying the bytes avoids reading the block through a pointer of another type, which would
  // raise alignment and aliasing problems. The block must hold at least sizeof(FrameDescriptor)
  // bytes.
  std::memcpy(&d, block.data(), sizeof d);
  return d;
}

void DescribeDescriptor(const FrameDescriptor& d, Report* out) {
  out->Add("size field", static_cast<int64_t>(d.size));
  out->Add("width", static_cast<int64_t>(d.width));
  out->Add("height", static_cast<int64_t>(d.height));
  out->Add("bits per pixel", static_cast<int64_t>(d.bitsPerPixel));
  out->Add("sampling", static_cast<int64_t>(d.samplingCode));
  out->Add("quantisation selector", static_cast<int64_t>(d.quantSelector));
}

// The frame decoded into a scratch picture: its result and time.
bool DecodeReport(const std::vector<uint8_t>& frame, FrameDescriptor d, Report* out, const char* key = "decode") {
  Report& decode = out->Child(key);
  d.size = sizeof(FrameDescriptor);
  d.inputLength = static_cast<uint32_t>(frame.size());
  d.simdLevel = txw2::QuerySimdLevel();
  // The scratch picture by the rule every picture of the tools is made by: a
  // declared size beyond it is reported, not decoded.
  const int64_t stride = txw2::RgbStride(std::max(0, d.width));
  txw2::PictureSpan span;
  // This check has to come before the allocation below, whose size is the product of stride and
  // height taken straight from the descriptor.
  const txw2::PictureFit fit = txw2::FitPicture(d.bitsPerPixel, d.width, d.height, stride, &span);
  if (fit != txw2::PictureFit::kFits) {
    decode.Add("result", std::string("not decoded: the picture ") + txw2::PictureFitText(fit));
    return false;
  }
  d.stride = static_cast<int32_t>(stride);
  std::vector<uint8_t> picture(static_cast<size_t>(stride) * static_cast<size_t>(d.height));
  // Only the decode call is timed, not the allocation of the picture. The steady clock does not
  // jump when the system time is changed.
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = txw2::DecodeFrame(frame.data(), picture.data(), &d);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  decode.Add("result", std::string(txw2::ResultCodeName(result)));
  decode.Add("code", static_cast<int64_t>(result));
  decode.Add("milliseconds", ms, 3);
  return result == txw2::DEC_OK;
}

// Takes a copy, since sorting in place would lose the caller's frame order. With an even count the
// two middle values are averaged: 10, 20, 30, 40 gives (20 + 30) / 2 = 25. An empty list gives 0.
double Median(std::vector<int64_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? double(v[n / 2]) : (double(v[n / 2 - 1]) + double(v[n / 2])) / 2;
}

struct Options {
  std::string input, descriptorFile;
  // Optional values keep "not given" apart from a given 0, which is valid for both the frame index
  // and the quantisation selector.
  std::optional<int64_t> frame, width, height, bits, sampling, qsel;
  bool json = false;
  bool frames = false;  // --frames: the table of every frame
};

// Takes ownership of the input, which moves on into the reader. The whole stream is read even for
// a single frame, and with --frame N the function returns before the stream summary is built.
int StreamReport(const Options& options, std::unique_ptr<txw2::media::InputFile> input, Report* out) {
  std::string error;
  // Copied before the move below, after which input no longer points at the file.
  const std::string name = input->name();
  std::unique_ptr<txw2::media::AviReader> reader = txw2::media::AviReader::Open(std::move(input), name, &error);
  if (!reader) return Fail(kExitBadInput, error);
  const txw2::media::StreamFormat& format = reader->format();
  const FrameDescriptor d = FromBlock(format.descriptor);
  std::vector<int64_t> sizes;
  std::vector<uint8_t> frame, chosen;
  bool readFailed = false;
  // --frames: one entry per frame, as ffprobe -show_packets lists them, with
  // the frame's decode.
  Report table;
  int64_t undecoded = 0;
  while (reader->ReadFrame(&frame, &error)) {
    // The size of the list is the index of the current frame, because its own size is appended
    // only at the end of the loop body.
    if (options.frame && static_cast<int64_t>(sizes.size()) == *options.frame) chosen = frame;
    if (options.frames) {
      const int64_t index = static_cast<int64_t>(sizes.size());
      Report& entry = table.Child("frame");
      entry.Add("index", index);
      entry.Add("offset", reader->lastOffset());
      entry.Add("bytes", static_cast<int64_t>(frame.size()));
      // Time is index * denominator / numerator: at 25/1, frame 50 is at 50 * 1 / 25 = 2.000
      // seconds. The conversion to double keeps the fraction that integer division would drop.
      entry.Add("time", index * double(format.rateDenominator) / format.rateNumerator, 3);
      // The decode goes into a scratch report so that only its result text reaches the table,
      // without code and time. The "decode" looked up below must match the default key of
      // DecodeReport.
      Report decode;
      if (!DecodeReport(frame, d, &decode)) ++undecoded;
      entry.Add("result", decode.Text("decode", "result"));
    }
    sizes.push_back(static_cast<int64_t>(frame.size()));
  }
  // The loop ends the same way at the end of the stream and on a read error; only a non-empty
  // error text tells them apart.
  readFailed = !error.empty();
  if (options.frame) {
    // Indices start at 0, so a stream of 10 frames accepts 0 to 9 and --frame 10 is refused as a
    // bad argument.
    if (*options.frame >= static_cast<int64_t>(sizes.size())) {
      return Fail(kExitUsage, "--frame " + std::to_string(*options.frame) + ": the stream has " +
                                  std::to_string(sizes.size()) + " frames");
    }
    Report& what = out->Child("frame");
    what.Add("stream", options.input);
    what.Add("index", *options.frame);
    what.Add("bytes", static_cast<int64_t>(chosen.size()));
    std::string problem;
    const bool walked = txw2::info::DumpCodestream(chosen.data(), chosen.size(), out, &problem);
    // Both results are stored before they are combined. Putting the calls inside the && would skip
    // the decode whenever the marker walk failed, and its result would be missing from the report.
    const bool decoded = DecodeReport(chosen, d, out);
    return walked && decoded ? 0 : kExitBadInput;
  }
  Report& stream = out->Child("stream");
  stream.Add("file", options.input);
  stream.Add("frames", static_cast<int64_t>(sizes.size()));
  // A negative frame count stands for none being given: it is not shown, and it also switches off
  // the comparison with the frames read further down.
  if (format.frameCount >= 0) stream.Add("frames in header", format.frameCount);
  stream.Add("width", static_cast<int64_t>(format.width));
  stream.Add("height", static_cast<int64_t>(format.height));
  stream.Add("bits per pixel", static_cast<int64_t>(d.bitsPerPixel));
  stream.Add("sampling", static_cast<int64_t>(d.samplingCode));
  stream.Add("frame rate", std::to_string(format.rateNumerator) + "/" + std::to_string(format.rateDenominator));
  stream.Add("frames per second", double(format.rateNumerator) / format.rateDenominator, 3);
  stream.Add("duration seconds", sizes.size() * double(format.rateDenominator) / format.rateNumerator, 3);
  // min_element and max_element return the end iterator on an empty list, which must not be
  // dereferenced.
  if (!sizes.empty()) {
    Report& bytes = stream.Child("frame bytes");
    bytes.Add("min", *std::min_element(sizes.begin(), sizes.end()));
    bytes.Add("median", Median(sizes), 1);
    bytes.Add("max", *std::max_element(sizes.begin(), sizes.end()));
  }
  Report& descriptor = stream.Child("descriptor");
  DescribeDescriptor(d, &descriptor);
  if (options.frames) {
    stream.Child("frame table", true).Take(std::move(table));
    if (undecoded > 0) stream.Add("frames not decoded", undecoded);
  }
  if (readFailed) stream.Add("problem", "reading stopped after " + std::to_string(sizes.size()) + " frames: " + error);
  // With 100 frames announced and 90 read the stream is short; more frames than announced is not
  // counted as a problem. The trailing underscore is there because short is a keyword.
  const bool short_ = format.frameCount >= 0 && static_cast<int64_t>(sizes.size()) < format.frameCount;
  // After a read error the shortfall is already explained by the entry above, so it is not
  // reported a second time.
  if (short_ && !readFailed) {
    stream.Add("problem", "the stream ends after " + std::to_string(sizes.size()) + " of the " +
                              std::to_string(format.frameCount) + " frames its header announces");
  }
  return readFailed || short_ || undecoded > 0 ? kExitBadInput : 0;
}

// Borrows the input, which main keeps alive. The descriptor is built in layers: defaults, then the
// descriptor file, then single options, so an option such as --width overrides the file's value.
int FrameReport(const Options& options, txw2::media::InputFile* input, Report* out) {
  std::vector<uint8_t> bytes;
  std::string error;
  FrameDescriptor d{};
  d.bitsPerPixel = 24;
  d.samplingCode = txw2::kSamplingCodeFull;
  if (!options.descriptorFile.empty()) {
    txw2::media::DescriptorBlock block{};
    if (!txw2::media::ReadDescriptorFile(options.descriptorFile, &block, &error)) return Fail(kExitBadInput, error);
    std::memcpy(&d, block.data(), sizeof d);
  }
  if (options.width) d.width = static_cast<int32_t>(*options.width);
  if (options.height) d.height = static_cast<int32_t>(*options.height);
  if (options.bits) d.bitsPerPixel = static_cast<int32_t>(*options.bits);
  if (options.sampling) d.samplingCode = static_cast<int32_t>(*options.sampling);
  if (options.qsel) d.quantSelector = static_cast<int32_t>(*options.qsel);
  // A raw frame is decoded only with a descriptor file or with both dimensions; the defaults for
  // depth and sampling alone are not enough.
  const bool haveDescriptor = !options.descriptorFile.empty() || (options.width && options.height);
  // A raw frame is at most what a frame of its geometry can sensibly hold (as txw2dec reads it).
  const uint64_t samples = uint64_t(std::max(0, d.width)) * uint64_t(std::max(0, d.height)) *
                           (d.bitsPerPixel == 24 ? 3
                            : d.bitsPerPixel > 8 ? 2
                                                 : 1);
  // Twice the sample bytes plus 1 MiB, so that small pictures still have room for headers. For
  // 1920 x 1080 at 24 bits: 6220800 samples, doubled is 12441600, plus 1048576 makes 13490176
  // bytes.
  const size_t limit = haveDescriptor ? static_cast<size_t>(std::min<uint64_t>(2 * samples + (1 << 20), kMaxInputBytes))
                                      : kMaxInputBytes;
  if (!ReadInput(input, limit, &bytes, &error)) return Fail(kExitBadInput, error);

  const bool codestream =
      (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0x4F) || txw2::mux::IsJp2(bytes.data(), bytes.size());
  Report& what = out->Child(codestream ? "codestream" : "frame");
  what.Add("file", options.input);
  if (!StartsLikeInput(bytes)) {
    // Reading stopped at the first bytes: the file's own size, when it has one.
    if (input->size() >= 0) what.Add("bytes", input->size());
    const bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
    what.Add("problem", std::string(png ? "a PNG picture" : "neither SOC nor SOT at byte 0, nor a JP2 signature") +
                            ": not a codestream, a frame or a JP2 file");
    return kExitBadInput;
  }
  what.Add("bytes", static_cast<int64_t>(bytes.size()));
  // A JP2 file: its codestream box.
  const uint8_t* data = bytes.data();
  size_t length = bytes.size();
  // From here data and length may cover only the codestream box. The pointer still refers into the
  // bytes vector, so that vector must not be resized or released while it is in use.
  if (txw2::mux::IsJp2(data, length)) {
    txw2::mux::Jp2Codestream box;
    if (!txw2::mux::FindJp2Codestream(data, length, &box, &error)) {
      what.Add("problem", error);
      return kExitBadInput;
    }
    what.Add("JP2 codestream box offset", static_cast<int64_t>(box.offset));
    if (box.colourSpace >= 0) what.Add("JP2 colour space", static_cast<int64_t>(box.colourSpace));
    data += box.offset;
    length = box.length;
  }
  std::string problem;
  const bool walked = txw2::info::DumpCodestream(data, length, out, &problem);
  // Only codestreams starting with SOC take this branch; a raw frame starts with SOT and goes on
  // below. Muxing is tried even when the marker walk failed, so the report shows both outcomes.
  if (length >= 2 && data[0] == 0xFF && data[1] == 0x4F) {
    // As txw2mux would take it: the frame and its descriptor, then its decode.
    txw2::mux::MuxOutput muxed;
    Report& asFrame = out->Child("as a frame");
    // The quantisation selector is the only descriptor value passed in. The decode uses the
    // descriptor that muxing produced, so --width, --height, --bpp and --sampling affect nothing
    // but the read limit for a codestream.
    if (!txw2::mux::MuxCodestream(data, length, d.quantSelector, &muxed, &error)) {
      asFrame.Add("refused", error);
      return kExitBadInput;
    }
    asFrame.Add("bytes", static_cast<int64_t>(muxed.frame.size()));
    asFrame.Add("tile-parts", static_cast<int64_t>(muxed.tileParts));
    asFrame.AddBool("colour transform", muxed.colourTransform);
    DescribeDescriptor(muxed.descriptor, &asFrame.Child("descriptor"));
    const bool decoded = DecodeReport(muxed.frame, muxed.descriptor, out);
    return walked && decoded ? 0 : kExitBadInput;
  }
  // Unlike a frame picked from a stream, a raw frame whose markers cannot be walked is not
  // decoded.
  if (!walked) return kExitBadInput;
  // This counts as success: the structure was shown, and the decode entry says which options are
  // needed to run it.
  if (!haveDescriptor) {
    out->Add("decode", "not run: give the frame's descriptor (--descriptor FILE or --width W --height H)");
    return 0;
  }
  DescribeDescriptor(d, &out->Child("descriptor"));
  return DecodeReport(bytes, d, out) ? 0 : kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Parses the value after the current option and steps i past it, so the loop does not see the
    // value as an argument of its own. It prints its own message on failure, which is why the loop
    // then just returns the usage status.
    auto number = [&](int64_t low, int64_t high, std::optional<int64_t>* out) {
      int64_t v = 0;
      if (i + 1 >= argc || !ParseInt(argv[i + 1], low, high, &v)) {
        std::fprintf(stderr, "txw2info: %s needs a whole number from %lld to %lld\n", arg.c_str(),
                     static_cast<long long>(low), static_cast<long long>(high));
        return false;
      }
      ++i;
      *out = v;
      return true;
    };
    bool ok = true;
    // Arguments are handled from left to right, so a bad option before --help ends the run first.
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("txw2info %s\n", txw2::CodecVersion());
      return 0;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--frames") {
      options.frames = true;
    } else if (arg == "--frame") {
      int64_t v = 0;
      if (i + 1 >= argc || !ParseInt(argv[i + 1], 0, int64_t{1} << 40, &v)) {
        return Fail(kExitUsage, "--frame needs a frame index: a whole number from 0 (the first frame)");
      }
      options.frame = v;
      ++i;
    } else if (arg == "--width") {
      ok = number(1, 65535, &options.width);
    } else if (arg == "--height") {
      ok = number(1, 65535, &options.height);
    } else if (arg == "--bpp") {
      ok = number(1, 24, &options.bits);
    } else if (arg == "--sampling") {
      ok = number(111111, 114444, &options.sampling);
    } else if (arg == "--qsel") {
      ok = number(0, 6, &options.qsel);
    } else if (arg == "--descriptor") {
      if (i + 1 >= argc) return Fail(kExitUsage, "--descriptor needs a value");
      options.descriptorFile = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail(kExitUsage, "unknown option " + arg + " (see --help)");
    } else if (options.input.empty()) {
      options.input = arg;
    } else {
      return Fail(kExitUsage, "more than one input (" + options.input + ", " + arg + ")");
    }
    if (!ok) return kExitUsage;
  }
  if (options.input.empty()) return Fail(kExitUsage, "no input (see --help)");
  // With a descriptor file one dimension alone is allowed, because the file supplies the other.
  if (options.width.has_value() != options.height.has_value() && options.descriptorFile.empty()) {
    return Fail(kExitUsage, "--width and --height go together (or --descriptor FILE)");
  }
  // The input is opened once and its first bytes say what it is; the report
  // reads on from them (a pipe or a FIFO cannot be opened again).
  std::string error;
  std::unique_ptr<txw2::media::InputFile> input = txw2::media::InputFile::Open(options.input, &error);
  if (!input) return Fail(kExitBadInput, error);
  // Twelve bytes cover the RIFF header: "RIFF" at 0, a four-byte size at 4, and the form type "AVI
  // " with its trailing space at 8. A shorter input is handled as a frame.
  const std::vector<uint8_t>& head = input->Peek(12);
  const bool avi =
      head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "AVI ", 4) == 0;
  // These option checks wait until here because they depend on the content of the input, not on
  // its file extension.
  if (options.frame && !avi) return Fail(kExitUsage, "--frame is for an AVI stream; " + input->name() + " is not one");
  if (options.frames && !avi)
    return Fail(kExitUsage, "--frames is for an AVI stream; " + input->name() + " is not one");
  if (options.frames && options.frame) return Fail(kExitUsage, "--frames lists every frame; --frame N shows one");

  Report report;
  // The stream path takes over the input, while the frame path gets a plain pointer and main
  // remains the owner.
  const int status =
      avi ? StreamReport(options, std::move(input), &report) : FrameReport(options, input.get(), &report);
  // Printed whatever the status, so entries gathered before a failure still reach the user.
  // Scripts should check the exit status as well as the output.
  if (options.json) {
    report.PrintJson(stdout);
  } else {
    report.PrintText(stdout);
  }
  return status;
}
