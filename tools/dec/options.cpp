#include "tools/dec/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/media/file_pattern.h"

namespace txw2::dec {
namespace {

bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// "A:B", "A:", ":B" or "A" (frames A to B, both included).
bool ParseRange(const std::string& text, int64_t* first, int64_t* last) {
  size_t colon = text.find(':');
  int64_t a = 0, b = -1;
  constexpr int64_t kMax = int64_t{1} << 40;
  if (colon == std::string::npos) {
    if (!ParseInt(text, 0, kMax, &a)) return false;
    b = a;
  } else {
    std::string left = text.substr(0, colon), right = text.substr(colon + 1);
    if (!left.empty() && !ParseInt(left, 0, kMax, &a)) return false;
    if (!right.empty() && !ParseInt(right, 0, kMax, &b)) return false;
    if (left.empty() && right.empty()) return false;
    if (b >= 0 && b < a) return false;
  }
  *first = a;
  *last = b;
  return true;
}

bool ClassifyOutput(Options* options, std::string* error) {
  const std::string& name = options->output;
  if (name == "-") {
    options->outputKind = OutputKind::kRawStdout;
    return true;
  }
  const std::string extension = media::Extension(name);
  if (extension == "png") options->outputKind = OutputKind::kPng;
  else if (extension == "ppm" || extension == "pgm") options->outputKind = OutputKind::kNetpbm;
  else if (extension == "rgb") options->outputKind = OutputKind::kRawFile;
  else {
    *error = "-o " + name + ": the name must end in .png, .ppm, .pgm or .rgb, or be - for standard output";
    return false;
  }
  options->outputPattern = media::IsFramePattern(name);
  if (options->outputKind == OutputKind::kRawFile && options->outputPattern) {
    *error = "-o " + name + ": .rgb holds every frame in one file; a frame-number pattern is for pictures";
    return false;
  }
  if (!options->outputPattern && name.find('%') != std::string::npos) {
    *error = "-o " + name + ": a frame-number pattern holds exactly one %d (such as %04d); write %% for a %";
    return false;
  }
  return true;
}

}  // namespace

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: txw2dec [options] INPUT [-o OUTPUT]\n"
               "  Decodes TXW2 frames through the decoder transform module.\n"
               "  INPUT is an AVI file with a TXW2 video stream, or one raw frame when a\n"
               "  descriptor is given (--descriptor or the --width ... flags).\n"
               "Output (chosen by the name; none: decode only):\n"
               "  -o out.png             PNG (one frame; 12- and 16-bit grey as 16-bit PNG)\n"
               "  -o out%%04d.png         one PNG per frame, numbered by stream index\n"
               "  -o out.ppm | out.pgm   binary netpbm (P6 colour, P5 grey), also as a pattern\n"
               "  -o out.rgb             the transform's output buffers as delivered (rows at\n"
               "                         the RGB24 stride), frames concatenated\n"
               "  -o -                   the same on standard output\n"
               "Raw frame descriptor:\n"
               "  --descriptor FILE      the 64-byte block that txw2mux --descriptor-out writes\n"
               "  --width W --height H   picture size\n"
               "  --bpp B                24 (three 8-bit components) or the grey depth (default 24)\n"
               "  --sampling S           111111, 112222 or 114444 (default 111111)\n"
               "  --qsel Q               quantisation selector (default 0)\n"
               "  (flags given with --descriptor replace its fields)\n"
               "Decoding:\n"
               "  --frames A:B           frames A to B of the stream, both included, from 0\n"
               "                         (A: to the end, :B from the start, A only frame A)\n"
               "  --threads N            frames decoded in parallel, one transform each\n"
               "                         (default: one per processor core)\n"
               "  --repeat N             decode each frame N times, write it once, and print\n"
               "                         the median time of one ProcessOutput call\n"
               "  --simd 0|1|2           SIMD level of the descriptor instead of the processor's\n"
               "  --no-check             skip the check decode that finds failed frames\n"
               "  -q                     quiet: errors only\n"
               "  --help, --version\n"
               "Exit status: 0 all frames decoded, 1 a frame failed to decode (it is still\n"
               "written as the transform delivered it), 2 bad arguments, 3 unreadable input,\n"
               "unwritable output or no decoder module.\n");
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    auto number = [&](int64_t low, int64_t high, int64_t* out) {
      std::string text;
      if (!value(&text)) return false;
      if (!ParseInt(text, low, high, out)) {
        *error = arg + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                 ", not \"" + text + "\"";
        return false;
      }
      return true;
    };
    auto field = [&](int64_t low, int64_t high, std::optional<int32_t>* out) {
      int64_t v = 0;
      if (!number(low, high, &v)) return false;
      *out = static_cast<int32_t>(v);
      return true;
    };
    int64_t v = 0;
    std::string text;
    bool ok = true;
    if (arg == "--help" || arg == "-h") options->help = true;
    else if (arg == "--version") options->version = true;
    else if (arg == "-q" || arg == "--quiet") options->quiet = true;
    else if (arg == "--no-check") options->check = false;
    else if (arg == "-o") ok = value(&options->output);
    else if (arg == "--descriptor") ok = value(&options->descriptorFile);
    else if (arg == "--width") ok = field(1, 65535, &options->width);
    else if (arg == "--height") ok = field(1, 65535, &options->height);
    else if (arg == "--bpp") ok = field(1, 32, &options->bitsPerPixel);
    else if (arg == "--sampling") ok = field(0, 999999, &options->samplingCode);
    else if (arg == "--qsel") ok = field(-2147483647LL, 2147483647LL, &options->quantSelector);
    else if (arg == "--simd") ok = field(0, 2, &options->simdLevel);
    else if (arg == "--repeat") {
      ok = number(1, 100000, &v);
      options->repeat = static_cast<int32_t>(v);
    } else if (arg == "--threads") {
      ok = number(1, 1024, &v);
      options->threads = static_cast<int32_t>(v);
    } else if (arg == "--frames") {
      ok = value(&text);
      if (ok && !ParseRange(text, &options->firstFrame, &options->lastFrame)) {
        *error = "--frames needs A:B, A:, :B or A with A <= B, not \"" + text + "\"";
        ok = false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + arg + " (see --help)";
      ok = false;
    } else if (options->input.empty()) {
      options->input = arg;
    } else {
      *error = "more than one input (" + options->input + ", " + arg + ")";
      ok = false;
    }
    if (!ok) return false;
  }
  if (options->help || options->version) return true;
  if (options->input.empty()) {
    *error = "no input (see --help)";
    return false;
  }
  if (!options->output.empty() && !ClassifyOutput(options, error)) return false;
  return true;
}

}  // namespace txw2::dec
