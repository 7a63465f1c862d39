// SPDX-License-Identifier: BSD-2-Clause
#include "tools/dec/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "codec/frontend/api/frame_descriptor.h"
#include "tools/media/file_pattern.h"

namespace txw2::dec {
namespace {

// Succeeds when the whole text is one decimal number within low and high, both included. strtoll
// skips leading blanks and takes a sign, so "+5" passes. On failure *value is left as it was,
// which lets callers keep their defaults.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so a value left by an earlier call would
  // make a good number look out of range.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // Text with no digits leaves end at its first character and "12x" leaves it at the x, so both
  // fail the terminator test. A number too long for 64 bits comes back clamped, and errno is what
  // tells it apart.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// "A:B", "A:", ":B" or "A" (frames A to B, both included).
bool ParseRange(const std::string& text, int64_t* first, int64_t* last) {
  // The split is at the first colon. In "1:2:3" the right half is then "2:3", which ParseInt
  // refuses, so extra colons need no test of their own.
  size_t colon = text.find(':');
  // These stand for an open side: "5:" gives 5 and -1 (to the end), ":9" gives 0 and 9. The
  // results are stored only at the bottom, so a refused text leaves the caller's range untouched.
  int64_t a = 0, b = -1;
  constexpr int64_t kMax = int64_t{1} << 40;
  if (colon == std::string::npos) {
    if (!ParseInt(text, 0, kMax, &a)) return false;
    b = a;
  } else {
    std::string left = text.substr(0, colon), right = text.substr(colon + 1);
    if (!left.empty() && !ParseInt(left, 0, kMax, &a)) return false;
    if (!right.empty() && !ParseInt(right, 0, kMax, &b)) return false;
    // A lone ":" would otherwise pass as the whole stream, since both halves may be empty one at a
    // time.
    if (left.empty() && right.empty()) return false;
    // The b >= 0 part spares the open end: in "5:" b is still -1, which is less than a but not a
    // reversed range. "5:3" is refused, "5:5" is one frame.
    if (b >= 0 && b < a) return false;
  }
  *first = a;
  *last = b;
  return true;
}

// "X,Y,W,H": four whole numbers, X and Y from 0, W and H from 1.
bool ParseRegion(const std::string& text, std::array<int32_t, 4>* region) {
  size_t start = 0;
  for (int32_t k = 0; k < 4; ++k) {
    // The last field runs to the end of the text instead of to a comma. With five numbers, as in
    // "0,0,8,8,1", the fourth piece is "8,1" and ParseInt refuses it; with three, the search for
    // the third comma fails.
    const size_t comma = k < 3 ? text.find(',', start) : text.size();
    if (comma == std::string::npos) return false;
    int64_t v = 0;
    // The upper limit is the largest int32_t, so the cast below loses nothing. Fields already read
    // stay in *region when a later one is refused.
    if (!ParseInt(text.substr(start, comma - start), k < 2 ? 0 : 1, 2147483647LL, &v)) return false;
    (*region)[static_cast<size_t>(k)] = static_cast<int32_t>(v);
    // After the fourth field this is one past the end of the text, which substr would throw on;
    // the loop ends before it is used again.
    start = comma + 1;
  }
  return true;
}

// The muxer of a video container name or -f value; empty when not one.
std::string VideoMuxer(const std::string& name) { return name == "nut" ? "nut" : ""; }

// Matroska stores raw RGB and grey deeper than 8 bits only in its VFW mode,
// which FFmpeg reads back as other pixel formats.
const char* const kNoMatroska =
    ": Matroska cannot carry these raw pictures so that FFmpeg reads them back; use NUT (.nut or -f nut)";

// Decides the output kind from -f first and from the name only when no -f was given. The -f
// branches return before the pattern test at the end, so outputPattern stays false for them and
// --start-number is then refused by ParseOptions. The caller makes sure that the output name is
// not empty.
bool ClassifyOutput(Options* options, const std::string& forcedFormat, std::string* error) {
  const std::string& name = options->output;
  if (forcedFormat == "png" || forcedFormat == "image2pipe") {
    if (name != "-") {
      *error = "-f " + forcedFormat + " is for standard output (-o -); a file's name says its format";
      return false;
    }
    options->outputKind = OutputKind::kPng;
    return true;
  }
  if (!forcedFormat.empty()) {
    // An empty result doubles as "not a known format" and is tested further down, after the
    // Matroska names.
    options->videoFormat = VideoMuxer(forcedFormat);
    // VideoMuxer gives an empty string for these names too, so this test has to come before the
    // general one; otherwise the user would get the list of formats without the reason Matroska is
    // refused.
    if (forcedFormat == "matroska" || forcedFormat == "mkv") {
      *error = "-f " + forcedFormat + kNoMatroska;
      return false;
    }
    if (options->videoFormat.empty()) {
      *error = "-f " + forcedFormat +
               ": the formats are nut (rawvideo in NUT, which FFmpeg reads as it is) and png (one frame as PNG "
               "on standard output)";
      return false;
    }
    options->outputKind = OutputKind::kVideo;
    return true;
  }
  // Standard output has no extension to judge by. Without -f it gets the raw buffers; PNG or NUT
  // there has to be asked for, and was handled above.
  if (name == "-") {
    options->outputKind = OutputKind::kRawStdout;
    return true;
  }
  const std::string extension = media::Extension(name);
  if (extension == "png") {
    options->outputKind = OutputKind::kPng;
  } else if (extension == "ppm" || extension == "pgm" || extension == "pnm") {
    options->outputKind = OutputKind::kNetpbm;
    options->netpbmKind = extension == "ppm"   ? NetpbmKind::kColour
                          : extension == "pgm" ? NetpbmKind::kGrey
                                               : NetpbmKind::kAny;
  } else if (extension == "rgb") {
    options->outputKind = OutputKind::kRawFile;
  } else if (extension == "mkv") {
    *error = "-o " + name + kNoMatroska;
    return false;
  } else if (!VideoMuxer(extension).empty()) {
    options->outputKind = OutputKind::kVideo;
    options->videoFormat = VideoMuxer(extension);
  } else {
    *error = "-o " + name + ": the name must end in .png, .ppm, .pgm, .pnm, .rgb or .nut, or be - for standard output";
    return false;
  }
  // Reached only for a kind chosen by extension. ParseOptions and OutputFor both rely on this
  // flag, so it has to be set before either looks at it.
  options->outputPattern = media::IsFramePattern(name);
  // Both kinds append frame after frame to a single file, so "out%04d.nut" is a contradiction,
  // while "out%04d.png" goes on.
  if ((options->outputKind == OutputKind::kRawFile || options->outputKind == OutputKind::kVideo) &&
      options->outputPattern) {
    *error =
        "-o " + name + ": ." + extension + " holds every frame in one file; a frame-number pattern is for pictures";
    return false;
  }
  // Catches a name that has a % but is not a valid frame pattern, such as one with two %d. A name
  // that passes here without being a pattern holds no % at all, so OutputFor can return it
  // unchanged.
  if (!options->outputPattern && name.find('%') != std::string::npos) {
    *error = "-o " + name + ": a frame-number pattern holds exactly one %d (such as %04d); write %% for a %";
    return false;
  }
  return true;
}

// The raw-frame fields must make a descriptor the decoder can have.
bool CheckRawFields(const Options& options, std::string* error) {
  // One of the two sizes alone is accepted with a descriptor file, because the file supplies the
  // other and the flag just replaces its own field. Without a file the picture would have no
  // second dimension.
  if (options.descriptorFile.empty() && options.width.has_value() != options.height.has_value()) {
    *error = std::string(options.width ? "--width" : "--height") + " needs " +
             (options.width ? "--height" : "--width") + " too (or --descriptor FILE)";
    return false;
  }
  if (options.bitsPerPixel) {
    const int32_t bits = *options.bitsPerPixel;
    // The depths from 17 to 23 fall in the gap: 16 is the deepest grey, and 24 means three
    // components of 8 bits, not a grey depth.
    if (!(bits == 24 || (bits >= 1 && bits <= 16))) {
      *error = "--bpp " + std::to_string(bits) + ": 24 for three 8-bit components, or a grey depth from 1 to 16";
      return false;
    }
  }
  if (options.samplingCode) {
    const int32_t code = *options.samplingCode;
    // The code is compared as a plain number, so it has to equal one of the three constants
    // exactly; there is no parsing of its digits.
    if (code != kSamplingCodeFull && code != kSamplingCodeHalved && code != kSamplingCodeQuartered) {
      *error = "--sampling " + std::to_string(code) +
               ": 111111 (chroma at full size), 112222 (halved) or 114444 (quartered)";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string Options::OutputFor(int64_t index) const {
  if (!outputPattern) return output;
  // Numbering from --start-number counts from the first frame asked for, not from the start of the
  // stream. With --frames 10:20 and --start-number 1, frame 12 gets 1 + (12 - 10) = 3; without
  // --start-number it gets 12.
  return media::FrameFileName(output, startNumber ? *startNumber + (index - firstFrame) : index);
}

void PrintUsage(std::FILE* to) {
  // The text is itself the printf format and no arguments follow, so a literal percent sign has to
  // be doubled: "%%04d" prints as "%04d". The limits quoted in it are typed by hand and have to be
  // kept in step with the option table in ParseOptions.
  std::fprintf(to,
               "usage: txw2dec [options] INPUT [-o OUTPUT]\n"
               "  Decodes TXW2 frames through the decoder transform module.\n"
               "  INPUT is an AVI file with a TXW2 video stream, or one raw frame when a\n"
               "  descriptor is given (--descriptor or the --width ... flags); - reads\n"
               "  standard input.\n"
               "Output (chosen by the name; none: decode only):\n"
               "  -o out.png             PNG (one frame; 12- and 16-bit grey as 16-bit PNG)\n"
               "  -o out%%04d.png         one PNG per frame, numbered by stream index (or from\n"
               "                         --start-number N on)\n"
               "  -f png -o -            one frame as PNG on standard output\n"
               "  -o out.ppm|.pgm|.pnm   binary netpbm: .ppm colour (P6), .pgm grey (P5), .pnm\n"
               "                         either, as the picture is; also as a pattern\n"
               "  -o out.nut             rawvideo (rgb24, gray, gray12le, gray16le) in NUT with the\n"
               "                         stream's size, frame rate and time stamps, rows unpadded\n"
               "  -f nut -o -            the same on standard output, for FFmpeg:\n"
               "                         txw2dec in.avi -f nut -o - | ffmpeg -i - out.mp4\n"
               "  -o out.rgb             the transform's output buffers as delivered (rows at\n"
               "                         the RGB24 stride, padded to 4 bytes), frames concatenated\n"
               "  -o -                   the same on standard output (not onto a terminal)\n"
               "  -y                     replace existing files without saying so\n"
               "  -n                     never replace an existing file (exit 1 naming it)\n"
               "                         (default: replace a file you may write; a read-only one\n"
               "                         is kept, exit 1, as cp keeps it)\n"
               "  A file appears only once whole: written unnamed and linked into place, so an\n"
               "  interrupted run (Ctrl-C, SIGTERM) leaves nothing cut short. A picture of a\n"
               "  frame that failed to decode never replaces an existing file.\n"
               "Raw frame descriptor:\n"
               "  --descriptor FILE      the 64-byte block that txw2mux --descriptor-out writes\n"
               "  --width W --height H   picture size, 1 to 65535 each\n"
               "  --bpp B                24 (three 8-bit components) or the grey depth 1-16\n"
               "                         (default 24)\n"
               "  --sampling S           111111, 112222 or 114444 (default 111111)\n"
               "  --qsel Q               quantisation selector 0-6 (default 0)\n"
               "  (flags given with --descriptor replace its fields)\n"
               "Decoding:\n"
               "  --frames A:B           frames A to B of the stream, both included, from 0\n"
               "                         (A: to the end, :B from the start, A only frame A)\n"
               "  --threads N            the thread budget (default: the processors txw2dec\n"
               "                         may run on: its affinity mask, within the control\n"
               "                         group's CPU quota): one frame, --repeat or a raw\n"
               "                         frame decodes on all N (the transform's thread count,\n"
               "                         set as a host sets it); a stream of F frames has\n"
               "                         min(N, F) frames in flight, one transform each, and\n"
               "                         N / min(N, F) threads per frame (--reduce, --region\n"
               "                         and --layers too)\n"
               "  --repeat N             decode each frame N times, write it once, and print\n"
               "                         the median time of one ProcessOutput call\n"
               "  --simd 0|1|2           SIMD level of the descriptor instead of the processor's\n"
               "                         (2 on current ones). 0: the reference picture, the\n"
               "                         scalar arithmetic, about 1.03x the time of 2; 2: the\n"
               "                         vectorised arithmetic, truncating: 47.5 dB against 0\n"
               "                         (median; bytes up to 4 off, 0.5 darker on average);\n"
               "                         1: as 0 for colour, grey truncated (51 dB against 0)\n"
               "  --reduce N             drop N resolution levels (0 to the frames' levels): a\n"
               "                         W x H picture becomes ceil(W / 2^N) x ceil(H / 2^N)\n"
               "  --region X,Y,W,H       decode only that rectangle of the full-resolution\n"
               "                         picture; with --reduce N the picture is the rectangle\n"
               "                         scaled down, ceil(X / 2^N) to ceil((X + W) / 2^N) (rows\n"
               "                         likewise)\n"
               "  --layers L             decode the first L quality layers (from 1)\n"
               "                         (these three decode with the codec itself, not the\n"
               "                         transform, which always delivers the whole picture;\n"
               "                         raw output then has rows at the RGB24 stride of the\n"
               "                         smaller picture)\n"
               "  --no-check             accepted for old scripts; the transform reports each\n"
               "                         frame's result itself\n"
               "  -q                     quiet: errors only. On a terminal, a run of more than a\n"
               "                         second of frames shows a progress line (frame, rate,\n"
               "                         time left) on standard error; not when it is redirected\n"
               "  --help, --version\n"
               "Exit status: 0 every frame decoded and written; 1 a frame failed to decode (it\n"
               "is still written as the transform delivered it, into a file that did not exist)\n"
               "or the output could not be written (the pictures written are then a run of\n"
               "frames from the first, and the message says which); 2 bad arguments; 3\n"
               "unreadable or refused input, or no decoder module.\n");
}

// Works in two passes: the loop takes the arguments one by one and stops at the first bad one,
// then the checks below it compare options with each other, so the order on the command line does
// not matter for them. Fields whose option is absent are not written, so *options should come in
// with its defaults.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  std::string forcedFormat;
  int i = 1;
  // Declared outside the loop because the lambdas below hold it by reference: their messages name
  // the option in the spelling the user typed, such as -q or --quiet.
  std::string arg;
  // The value of the option being parsed; false (with a message) when missing.
  auto value = [&](std::string* out) {
    // The next argument is taken whatever it looks like. That is what lets "-o -" work, and it
    // also means that "-o -y" names a file "-y". The index stops on the value, and the loop's own
    // step moves past it.
    if (i + 1 >= argc) {
      *error = arg + " needs a value";
      return false;
    }
    *out = argv[++i];
    return true;
  };
  // Builds on value; field and count build on this in turn. A failure at any level has already
  // filled *error, so the callers just pass the false on.
  auto number = [&](int64_t low, int64_t high, int64_t* out) {
    std::string text;
    if (!value(&text)) return false;
    if (!ParseInt(text, low, high, out)) {
      *error = arg + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
               text + "\"";
      return false;
    }
    return true;
  };
  // The limits given must fit in int32_t, as the ones in the table do, or the cast would cut the
  // number. The optional stays empty when the option is absent, so later code can tell "not given"
  // from a value equal to the default.
  auto field = [&](int64_t low, int64_t high, std::optional<int32_t>* out) {
    int64_t v = 0;
    if (!number(low, high, &v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  };
  auto flag = [](bool* target) {
    // The pointer is copied into the closure because target is a parameter of flag and is gone by
    // the time the table entry runs.
    return [target] {
      *target = true;
      return true;
    };
  };
  auto count = [&](int64_t low, int64_t high, int32_t* target) {
    // low, high and target are parameters of count and have to be copied for the same reason;
    // number lives until ParseOptions returns, so a reference to it is enough.
    return [&, low, high, target] {
      int64_t v = 0;
      if (!number(low, high, &v)) return false;
      *target = static_cast<int32_t>(v);
      return true;
    };
  };
  bool noCheck = false;
  // One entry per option: its names and what it does with the arguments.
  struct Entry {
    std::vector<const char*> names;
    // Returns false only after *error has been set; the main loop adds no message of its own.
    std::function<bool()> parse;
  };
  // Built anew on each call, since its closures are bound to this call's locals and *options.
  // --bpp and --sampling take nearly the whole int32_t range here on purpose: CheckRawFields
  // refuses the bad ones later with a message that lists the allowed values, which a plain range
  // could not do.
  const std::vector<Entry> table = {
      {{"--help", "-h"}, flag(&options->help)},
      {{"--version"}, flag(&options->version)},
      {{"-q", "--quiet"}, flag(&options->quiet)},
      {{"-y"}, flag(&options->overwrite)},
      {{"-n"}, flag(&options->noOverwrite)},
      {{"--start-number", "-start_number"},
       [&] {
         int64_t v = 0;
         // Goes through number and not field, because the limit of 2^40 does not fit in the
         // int32_t that field stores.
         if (!number(0, int64_t{1} << 40, &v)) return false;
         options->startNumber = v;
         return true;
       }},
      {{"--no-check"}, flag(&noCheck)},
      {{"-o"}, [&] { return value(&options->output); }},
      {{"-f"}, [&] { return value(&forcedFormat); }},
      {{"--descriptor"}, [&] { return value(&options->descriptorFile); }},
      {{"--width"}, [&] { return field(1, 65535, &options->width); }},
      {{"--height"}, [&] { return field(1, 65535, &options->height); }},
      {{"--bpp"}, [&] { return field(-2147483647LL, 2147483647LL, &options->bitsPerPixel); }},
      {{"--sampling"}, [&] { return field(-2147483647LL, 2147483647LL, &options->samplingCode); }},
      {{"--qsel"}, [&] { return field(0, 6, &options->quantSelector); }},
      {{"--simd"}, [&] { return field(0, 2, &options->simdLevel); }},
      {{"--repeat"}, count(1, 100000, &options->repeat)},
      {{"--threads"}, count(1, 1024, &options->threads)},
      {{"--reduce"}, [&] { return field(0, 32, &options->reduce); }},
      {{"--layers"}, [&] { return field(1, 65535, &options->layers); }},
      {{"--region"},
       [&] {
         std::string text;
         if (!value(&text)) return false;
         // emplace makes the region present, filled with zeros, before the text is parsed. After a
         // failure it is therefore set, which does no harm as long as callers drop *options when
         // ParseOptions returns false.
         if (ParseRegion(text, &options->region.emplace())) return true;
         *error = "--region needs X,Y,W,H with X, Y from 0 and W, H from 1, not \"" + text + "\"";
         return false;
       }},
      {{"--frames"},
       [&] {
         std::string text;
         if (!value(&text)) return false;
         if (ParseRange(text, &options->firstFrame, &options->lastFrame)) return true;
         *error = "--frames needs A:B, A:, :B or A with A <= B, not \"" + text + "\"";
         return false;
       }},
  };
  for (; i < argc; ++i) {
    arg = argv[i];
    const Entry* found = nullptr;
    // Names are compared whole, so "--width=640" matches nothing and is reported as unknown; a
    // value has to be an argument of its own. The search runs on after a match, so a name listed
    // twice would go to the later entry.
    for (const Entry& entry : table) {
      for (const char* name : entry.names) {
        if (arg == name) found = &entry;
      }
    }
    bool ok = true;
    if (found != nullptr) {
      ok = found->parse();
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option " + arg + " (see --help)";
      ok = false;
    } else if (options->input.empty()) {
      // A lone "-" ends up here and means standard input, because the option test above asks for
      // more than one character.
      options->input = arg;
    } else {
      *error = "more than one input (" + options->input + ", " + arg + ")";
      ok = false;
    }
    if (!ok) return false;
  }
  // Comes before the checks below so that --help works without an input. A bad argument anywhere
  // on the line still wins, because the loop has returned by then.
  if (options->help || options->version) return true;
  if (options->input.empty()) {
    *error = "no input (see --help)";
    return false;
  }
  if (!CheckRawFields(*options, error)) return false;
  // ClassifyOutput is skipped when there is no output, so without this test a -f on its own would
  // be dropped without a word.
  if (!forcedFormat.empty() && options->output.empty()) {
    *error = "-f " + forcedFormat + " needs -o (a file or - for standard output)";
    return false;
  }
  // With no -o the kind stays kNone and the frames are decoded without being written.
  if (!options->output.empty() && !ClassifyOutput(options, forcedFormat, error)) return false;
  if (options->overwrite && options->noOverwrite) {
    *error = "-y (overwrite) and -n (never overwrite) together";
    return false;
  }
  // Has to follow ClassifyOutput, which sets outputPattern. "--start-number 5 -o out.png" is
  // refused, and so is --start-number with no output at all.
  if (options->startNumber && !options->outputPattern) {
    *error = "--start-number numbers the files of an output pattern (such as -o out%04d.png)";
    return false;
  }
  return true;
}

}  // namespace txw2::dec
