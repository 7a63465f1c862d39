// SPDX-License-Identifier: BSD-2-Clause
// txw2mux: turns JPEG 2000 Part 1 codestreams (.j2k/.j2c, or the codestream
// of a .jp2 file) into TXW2 frames: one frame and its 64-byte descriptor
// block, or an AVI stream of many frames (FOURCC TXW2, the descriptor block as
// the stream's extra data).
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_frame.h"
#include "support/bounded_read.h"
#include "tools/media/avi_stream.h"
#include "tools/media/file_pattern.h"
#include "tools/media/output_file.h"
#include "tools/mux/frame_mux.h"

namespace {

// The exit status of txw2dec's, for the same kinds of failure.
constexpr int kExitOutputFailed = 1;
// Also returned when the arguments are well formed but don't fit the input, such as a frame output
// for a file that turns out to hold several codestreams.
constexpr int kExitUsage = 2;
constexpr int kExitBadInput = 3;

// A codestream is at most this long (256 MiB is far beyond any frame of a stream).
constexpr size_t kMaxInputBytes = size_t{1} << 28;

// Takes the stream to print to, since help that was asked for belongs on standard output. The text
// is itself the printf format, so a literal percent sign has to be doubled: f%%04d.j2k prints as
// f%04d.j2k.
void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: txw2mux [--qsel N] [--ycbcr] -o FRAME [--descriptor-out FILE] INPUT\n"
               "       txw2mux [--qsel N] [--ycbcr] [--fps R] -o STREAM.avi INPUT... | PATTERN\n"
               "  Turns JPEG 2000 codestreams into TXW2 frames: drops SOC, the main header\n"
               "  and EOC, and moves COD, COC, QCD, QCC, RGN and POC into the first tile-part.\n"
               "  INPUT is a codestream (.j2k, .j2c) of one tile, or a JP2 file (its codestream\n"
               "  box is taken).\n"
               "  -o FRAME               the frame to write (one input); - for standard output\n"
               "  -o STREAM.avi          an AVI stream of one frame per codestream, in order (a\n"
               "                         file of several back to back, such as FFmpeg's -c:v\n"
               "                         jpeg2000 -f rawvideo, gives one frame each); every\n"
               "                         frame must have the same geometry\n"
               "  PATTERN                inputs named like f%%04d.j2k, numbered from 0 or 1 on,\n"
               "                         without gaps\n"
               "  --descriptor-out FILE  also write the 64-byte descriptor block\n"
               "  --qsel N               quantisation selector of the descriptor, 0-6 (default 0)\n"
               "  --fps R                frame rate of the stream: 25, 29.97 or 30000/1001,\n"
               "                         from 1/1000 to 1000 (default 25)\n"
               "  --ycbcr                three full-size components coded without the colour\n"
               "                         transform are full-range YCbCr (else refused: the\n"
               "                         decoder would read RGB as YCbCr)\n"
               "  -y                     replace existing files without saying so\n"
               "  -n                     never replace an existing file (exit 1 naming it)\n"
               "                         (default: replace a file you may write; a read-only\n"
               "                         one is kept, exit 1, as cp keeps it)\n"
               "  -q                     quiet: errors only\n"
               "  --help, --version\n"
               "Exit status: 0 written; 1 the output could not be written; 2 bad arguments;\n"
               "3 an input that cannot be read or that a frame cannot carry.\n");
}

// Hands the code back so that a caller can report and leave in one return statement; MuxFile drops
// it and returns false instead. The message goes through %s, so a percent sign in a file name is
// not taken for a format. It goes to stderr because standard output may be carrying the frame.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "txw2mux: %s\n", message.c_str());
  return code;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "txw2mux: %s (see --help)\n", message.c_str());
  return kExitUsage;
}

bool ParseInt(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  // strtol reports overflow only through errno and leaves errno alone on success, so an old value
  // has to be cleared first.
  errno = 0;
  long v = std::strtol(text, &end, 10);
  // The whole text must be the number: "" stops at its start and "3x" stops at the x, and both are
  // refused. The range is tested on the long, before the cast to int could cut it down. On failure
  // *value keeps what it held.
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

// A file's identity, to refuse writing over an input.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool exists = false;
};

// stat follows symbolic links, so a link to an input has the input's own identity. Standard
// output, a file that does not exist yet and the empty path of an option not given all come back
// with exists false.
FileId Identify(const std::string& path) {
  struct stat info {};
  FileId id;
  if (path != "-" && stat(path.c_str(), &info) == 0) id = {info.st_dev, info.st_ino, true};
  return id;
}

bool SameFile(const FileId& a, const FileId& b) {
  // Both must exist, or two missing files, each left at device 0 and inode 0, would count as one.
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// Neither SOC nor the JP2 signature: no need to read the rest (a device may never end).
bool StartsLikeCodestream(const std::vector<uint8_t>& bytes) {
  // SOC is the two bytes FF 4F. The size is tested first so that a file of none or one byte is not
  // indexed past its end.
  const bool codestream = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0x4F;
  return codestream || txw2::mux::IsJp2(bytes.data(), bytes.size());
}

// Reads a whole input file; refuses folders, devices that do not end, and
// files beyond any frame's size.
bool ReadInput(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // ReadBounded's own text in *error is replaced for a file that is too long, extended for a
  // directory and passed on as it is for a failed read. There is no default case, so a compiler
  // can warn when an outcome is added and not handled.
  switch (txw2::media::ReadBounded(path, kMaxInputBytes, StartsLikeCodestream, bytes, error)) {
    case txw2::media::ReadOutcome::kRead:
      return true;
    case txw2::media::ReadOutcome::kTooLong:
      *error = path + ": more than 256 MiB, not a codestream of one frame";
      return false;
    case txw2::media::ReadOutcome::kDirectory:
      *error += ", not a codestream";
      return false;
    case txw2::media::ReadOutcome::kFailed:
      return false;
  }
  return false;
}

// Same picture, components, sampling and selector: what the stream's one
// descriptor block says about every frame.
bool SameGeometry(const txw2::FrameDescriptor& a, const txw2::FrameDescriptor& b) {
  // WriteStream compares every later frame with the first through this. A field added to the
  // descriptor that may differ between frames has to be compared here too, because the stream
  // stores only the first frame's block.
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
         a.samplingCode == b.samplingCode && a.quantSelector == b.quantSelector;
}

std::string GeometryText(const txw2::FrameDescriptor& d) {
  return std::to_string(d.width) + " x " + std::to_string(d.height) + ", " + std::to_string(d.bitsPerPixel) +
         " bits per pixel, sampling " + std::to_string(d.samplingCode);
}

// What is wrong with an output name: the name of a format txw2mux does not
// write is refused (a raw frame called .mp4 would be taken for one), an
// extension no tool knows gets a warning; empty when the name is fine.
std::string OutputNameProblem(const std::string& path, const std::string& extension) {
  // The names that pass without a word. The empty string lets through a name with no extension,
  // and avi is here because this check also runs for streams.
  static const char* const kFrameNames[] = {"", "txw2", "frame", "bin", "raw", "avi"};
  static const char* const kOtherFormats[] = {"mp4", "mkv", "mov", "webm", "nut", "m4v",  "ts",   "y4m", "yuv",
                                              "rgb", "png", "ppm", "pgm",  "pnm", "jpg",  "jpeg", "j2k", "j2c",
                                              "jp2", "jpc", "jph", "mj2",  "tif", "tiff", "bmp"};
  for (const char* known : kFrameNames) {
    if (extension == known) return "";
  }
  for (const char* other : kOtherFormats) {
    if (extension == other) {
      return "-o " + path +
             ": txw2mux writes an AVI stream (.avi) or one raw TXW2 frame (such as .txw2), "
             "not ." +
             extension;
    }
  }
  // main tells this case from a refusal by the leading word "warning", so the text must keep it.
  // The refusal above starts with "-o", which cannot be mistaken for it.
  return "warning: -o " + path + ": ." + extension +
         " is written as one raw TXW2 frame (name it .txw2, or .avi "
         "for a stream)";
}

struct MuxSettings {
  // From 0 to 6, a range main enforces when it parses --qsel; it is handed to MuxCodestream
  // unchecked.
  int qsel = 0;
  // Only lifts the refusal at the end of MuxFile; it changes nothing in the frame that is written.
  bool ycbcr = false;
  bool quiet = false;  // no summary line
};

// One input made frames: one per codestream it holds, in order (a .j2k or
// .jp2 file holds one; FFmpeg's rawvideo output of jpeg2000 frames holds a
// JP2 file or a codestream per frame, back to back); false with the message
// printed (exit kExitBadInput).
bool MuxFile(const std::string& input, const MuxSettings& settings, std::vector<txw2::mux::MuxOutput>* outputs) {
  // WriteStream passes the same vector for each input, so the frames of the file before must go or
  // they would be written twice.
  outputs->clear();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadInput(input, &bytes, &error)) {
    Fail(kExitBadInput, error);
    return false;
  }
  // Codestreams and JP2 files back to back: each a frame, in order.
  const uint8_t* data = bytes.data();
  const size_t length = bytes.size();
  txw2::mux::Jp2Codestream jp2;
  size_t at = 0;
  // The first pass runs untested, so a file that starts like neither format still reaches
  // MuxCodestream and gets its error message. It also means that a loop which ends normally has
  // stored at least one output.
  do {
    // A bare codestream is offered everything up to the end of the file, and MuxCodestream reports
    // how much of it was used. In a file of 9000 bytes whose first codestream takes 4000, the
    // second pass starts at byte 4000 and offers 5000.
    size_t start = at, end = length;
    const bool isJp2 = txw2::mux::IsJp2(data + at, length - at);
    if (isJp2) {
      if (!txw2::mux::FindJp2Codestream(data + at, length - at, &jp2, &error)) {
        Fail(kExitBadInput, input + ": " + error);
        return false;
      }
      // The box offset counts from the start of this JP2 file, not of the whole input. For one at
      // byte 5000 with its codestream at offset 85 and 4000 bytes long, start is 5085 and end
      // 9085, where the search goes on.
      start = at + jp2.offset;
      end = start + jp2.length;
    }
    txw2::mux::MuxOutput output;
    if (!txw2::mux::MuxCodestream(data + start, end - start, settings.qsel, &output, &error)) {
      // A failure in the first codestream names the file alone. Later ones get a number and a
      // position; the failed one is not stored yet, hence the size plus one.
      const std::string which = outputs->empty() ? ""
                                                 : " (codestream " + std::to_string(outputs->size() + 1) +
                                                       ", at byte " + std::to_string(at) + ")";
      Fail(kExitBadInput, input + which + ": " + error);
      return false;
    }
    // The next one begins behind this codestream, or behind the JP2 file's codestream box.
    at = isJp2 ? end : start + output.codestreamBytes;
    // Another pass needs at least 12 bytes, the length of the JP2 signature box, which also keeps
    // the two-byte SOC test inside the buffer.
    outputs->push_back(std::move(output));
  } while (at + 12 <= length &&
           ((data[at] == 0xFF && data[at + 1] == 0x4F) || txw2::mux::IsJp2(data + at, length - at)));
  // A short tail or one that starts like neither format ends up here. If the last codestream ends
  // at byte 4990 of 5000, the 10 bytes left are reported and dropped, and the frames found before
  // them stand.
  if (at < length && !settings.quiet) {
    std::fprintf(stderr, "txw2mux: warning: %s: %zu bytes after the last codestream are no codestream; ignored\n",
                 input.c_str(), length - at);
  }
  const txw2::FrameDescriptor& d = outputs->front().descriptor;
  const bool fullSizeColour = d.bitsPerPixel == 24 && d.samplingCode == txw2::kSamplingCodeFull;
  if (fullSizeColour && !outputs->front().colourTransform && !settings.ycbcr) {
    // The header's colour space only adds to the message and decides nothing: a file marked sYCC
    // is refused as well until --ycbcr is given.
    const std::string said = jp2.colourSpace == 16   ? " (its JP2 header says sRGB)"
                             : jp2.colourSpace == 18 ? " (its JP2 header says sYCC)"
                                                     : "";
    Fail(kExitBadInput,
         input + ": three full-size components coded without the colour transform" + said +
             ": the decoder reads them as full-range Y, Cb, Cr, so RGB coded this way decodes to wrong colours. "
             "For RGB, encode with the colour transform (opj_compress and grk_compress use it by default: leave "
             "out -mct 0). If the components are full-range YCbCr, say so with --ycbcr (FFmpeg: -pix_fmt yuv444p "
             "-vf scale=out_range=full; its plain yuv444p is TV range and decodes washed out)");
    return false;
  }
  return true;
}

int WriteStream(const std::vector<std::string>& inputs, const std::string& path, const MuxSettings& settings,
                int32_t rateNumerator, int32_t rateDenominator, const std::string& descriptorPath) {
  std::unique_ptr<txw2::media::AviWriter> writer;
  txw2::media::OutputFile file, block;
  txw2::FrameDescriptor first{};
  std::string error;
  // Counts across all inputs, not within one, so that zero marks the very first frame of the
  // stream, the one that sets the format.
  size_t frames = 0;
  std::vector<std::string> several;  // inputs holding more than one codestream
  std::vector<txw2::mux::MuxOutput> outputs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!MuxFile(inputs[i], settings, &outputs)) return kExitBadInput;
    if (outputs.size() > 1) several.push_back(inputs[i] + ": " + std::to_string(outputs.size()) + " codestreams");
    for (size_t k = 0; k < outputs.size(); ++k, ++frames) {
      const txw2::mux::MuxOutput& output = outputs[k];
      // Nothing is opened until the first input has been converted, since the format needs its
      // descriptor. A bad first input therefore leaves no output behind.
      if (frames == 0) {
        first = output.descriptor;
        txw2::media::StreamFormat format;
        format.width = first.width;
        format.height = first.height;
        format.descriptor = txw2::mux::DescriptorBlock(first);
        format.rateNumerator = rateNumerator;
        format.rateDenominator = rateDenominator;
        // Written unnamed and linked into place when complete, the
        // descriptor block with it.
        if (!file.Open(path, &error)) return Fail(kExitOutputFailed, error);
        writer = txw2::media::AviWriter::Create(file.writtenPath(), format, &error);
        if (!writer) return Fail(kExitOutputFailed, path + ": " + error);
        if (!descriptorPath.empty()) {
          // Opened along with the stream, so a descriptor file that cannot be created is reported
          // before the remaining inputs are read.
          if (!block.Open(descriptorPath, &error)) return Fail(kExitOutputFailed, error);
          block.Write(format.descriptor.data(), format.descriptor.size());
        }
      } else if (!SameGeometry(first, output.descriptor)) {
        // Returns without reaching Commit, so the frames already written never get the output's
        // name.
        return Fail(kExitBadInput, inputs[i] + ": " + GeometryText(output.descriptor) + ", but the stream is " +
                                       GeometryText(first) + "; every frame of a stream has one geometry");
      }
      if (!writer->WriteFrame(output.frame, &error)) return Fail(kExitOutputFailed, path + ": " + error);
    }
  }
  // writer is set by now: main refuses an empty input list, and every successful MuxFile yields at
  // least one frame.
  if (!writer->Finish(&error)) return Fail(kExitOutputFailed, path + ": " + error);
  // The order is finish, destroy, commit: the writer must be done with the file before Commit puts
  // it under its name.
  writer.reset();
  if (!file.Commit(&error)) return Fail(kExitOutputFailed, error);
  if (!descriptorPath.empty() && !block.Commit(&error)) return Fail(kExitOutputFailed, error);
  if (settings.quiet) return 0;
  for (const std::string& line : several) std::fprintf(stderr, "txw2mux: %s, one frame each\n", line.c_str());
  std::fprintf(stderr, "txw2mux: %s: %zu frame%s, %s, quantisation selector %d, %d/%d frames per second\n",
               path.c_str(), frames, frames == 1 ? "" : "s", GeometryText(first).c_str(), first.quantSelector,
               rateNumerator, rateDenominator);
  return 0;
}

int WriteFrame(const std::string& input, const std::string& framePath, const std::string& descriptorPath,
               const MuxSettings& settings) {
  std::vector<txw2::mux::MuxOutput> outputs;
  if (!MuxFile(input, settings, &outputs)) return kExitBadInput;
  // A usage error rather than bad input: the file is good, but the chosen output has room for one
  // frame only.
  if (outputs.size() > 1) {
    return Fail(kExitUsage, input + " holds " + std::to_string(outputs.size()) +
                                " codestreams, a frame one: write them as a stream (-o STREAM.avi)");
  }
  const txw2::mux::MuxOutput& output = outputs.front();
  std::string error;
  // Both files are written before either is named.
  txw2::media::OutputFile frame, file;
  if (!frame.Open(framePath, &error)) return Fail(kExitOutputFailed, error);
  frame.Write(output.frame.data(), output.frame.size());
  if (!descriptorPath.empty()) {
    std::array<uint8_t, 64> block = txw2::mux::DescriptorBlock(output.descriptor);
    if (!file.Open(descriptorPath, &error)) return Fail(kExitOutputFailed, error);
    file.Write(block.data(), block.size());
  }
  if (!frame.Commit(&error)) return Fail(kExitOutputFailed, error);
  if (!descriptorPath.empty() && !file.Commit(&error)) return Fail(kExitOutputFailed, error);
  if (settings.quiet) return 0;
  // Goes to stderr, as the frame itself may have gone to standard output.
  std::fprintf(stderr, "txw2mux: %s: %s\n", txw2::media::OutputFile::Name(framePath).c_str(),
               txw2::mux::Describe(output).c_str());
  return 0;
}

}  // namespace

// Parses all arguments first, then checks them against each other and the file system, and only
// then converts. The checks rely on this order: the pattern has to be expanded before inputs are
// counted or compared with the outputs.
int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string framePath, descriptorPath, rate = "25";
  MuxSettings settings;
  txw2::media::Overwrite overwrite = txw2::media::Overwrite::kWritable;
  int overwriteFlags = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("txw2mux %s\n", txw2::CodecVersion());
      return 0;
    } else if (arg == "--ycbcr") {
      settings.ycbcr = true;
    } else if (arg == "-q" || arg == "--quiet") {
      settings.quiet = true;
    } else if (arg == "-y") {
      overwrite = txw2::media::Overwrite::kAlways;
      ++overwriteFlags;
    } else if (arg == "-n") {
      overwrite = txw2::media::Overwrite::kNever;
      ++overwriteFlags;
    } else if (arg == "-o" || arg == "--descriptor-out" || arg == "--qsel" || arg == "--fps") {
      if (!hasValue) return Usage(arg + " needs a value");
      // The value is taken whatever it looks like, which is how "-o -" gets past the test for
      // unknown options. Advancing i keeps it from being read again as an input.
      const char* value = argv[++i];
      if (arg == "-o")
        framePath = value;
      else if (arg == "--descriptor-out")
        descriptorPath = value;
      else if (arg == "--fps")
        rate = value;
      else if (!ParseInt(value, 0, 6, &settings.qsel)) {
        return Usage("--qsel needs an integer from 0 to 6, not \"" + std::string(value) + "\"");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) return Usage("no input codestream");
  if (framePath.empty()) return Usage("no output (-o FRAME, -o STREAM.avi or -o - for standard output)");
  if (overwriteFlags > 1) return Usage("-y (overwrite) and -n (never overwrite) together");
  // Holds for the whole class rather than one object, so it must be set before WriteStream or
  // WriteFrame opens anything.
  txw2::media::OutputFile::SetOverwrite(overwrite);
  const std::string extension = txw2::media::Extension(framePath);
  // The extension alone chooses between a stream and a single frame; there is no option for it.
  const bool stream = extension == "avi";
  int32_t rateNumerator = 25, rateDenominator = 1;
  if (!txw2::media::ParseFrameRate(rate, &rateNumerator, &rateDenominator) ||
      double(rateNumerator) > 1000.0 * rateDenominator || 1000.0 * rateNumerator < double(rateDenominator)) {
    return Usage("--fps needs a positive rate from 1/1000 to 1000 such as 25, 29.97 or 30000/1001, not \"" + rate +
                 "\"");
  }
  // Only a lone input is read as a pattern; next to other inputs, such a name is an ordinary file
  // name.
  if (inputs.size() == 1 && txw2::media::IsFramePattern(inputs[0])) {
    if (!stream) return Usage("a pattern of inputs needs an AVI output (-o STREAM.avi)");
    const std::string pattern = inputs[0];
    inputs = txw2::media::ExpandPattern(pattern);
    if (inputs.empty()) {
      // Numbering may start at 0 or 1, so both first names are tried, to give a directory of that
      // name a clearer message than "no file matches".
      for (int64_t number : {0, 1}) {
        const std::string name = txw2::media::FrameFileName(pattern, number);
        struct stat info {};
        if (stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
          return Fail(kExitBadInput, pattern + ": " + name + " is a directory, not a codestream");
        }
      }
      return Fail(kExitBadInput, "no file matches " + pattern + " (numbered from 0 or 1)");
    }
    std::string beyond;
    // Stops a sequence from being cut short silently. With files 0 to 4 and 6 present, the message
    // counts 5 files, names the last of them and then the one beyond the gap.
    if (txw2::media::PatternGap(pattern, inputs.size(), &beyond)) {
      return Fail(kExitBadInput, pattern + ": " + std::to_string(inputs.size()) +
                                     (inputs.size() == 1 ? " file, " : " files up to ") + inputs.back() +
                                     ", then a gap before " + beyond +
                                     "; number the files without gaps (or name them one by one)");
    }
  }
  if (framePath == "-" && stream) return Usage("-o - writes one frame");
  if (!stream && inputs.size() > 1) {
    return Usage("more than one input needs an AVI output (-o STREAM.avi)");
  }
  if (framePath == "-" && isatty(STDOUT_FILENO)) {
    return Usage("standard output is a terminal: redirect it to a file or pipe it into a program");
  }
  // No output may be one of the inputs, or the two outputs one file.
  const FileId frameId = Identify(framePath), descriptorId = Identify(descriptorPath);
  for (const std::string& input : inputs) {
    const FileId inputId = Identify(input);
    if (SameFile(inputId, frameId) || SameFile(inputId, descriptorId)) {
      return Usage("the output " + (SameFile(inputId, frameId) ? framePath : descriptorPath) + " is the input " +
                   input + "; write elsewhere");
    }
  }
  // The names are compared as well because outputs that don't exist yet have no identity; the
  // identity catches one existing file under two names.
  if (!descriptorPath.empty() && (descriptorPath == framePath || SameFile(frameId, descriptorId))) {
    return Usage("--descriptor-out " + descriptorPath + " is the frame's own output");
  }
  if (descriptorPath == "-") return Usage("--descriptor-out needs a file name");
  if (const std::string why = OutputNameProblem(framePath, extension); !why.empty()) {
    // Only a warning lets the run go on, and -q hides it; a refusal is printed even then.
    if (why.rfind("warning", 0) != 0) return Usage(why);
    if (!settings.quiet) std::fprintf(stderr, "txw2mux: %s\n", why.c_str());
  }
  if (stream) return WriteStream(inputs, framePath, settings, rateNumerator, rateDenominator, descriptorPath);
  return WriteFrame(inputs[0], framePath, descriptorPath, settings);
}
