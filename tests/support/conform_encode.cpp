// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/conform_encode.h"

#include <sstream>

#include "tests/support/conform_run.h"
#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

// Turns a SourceShape into a codestream on disk by running an external encoder, and reads back
// whether that codestream uses the colour transform. EncodePicture generates the planes, lets one
// of two input writers store them and append matching arguments, then adds the caller's options
// and runs the program. The argument vector is built up in place across these steps, so its order
// is part of the contract with each encoder. CodestreamUsesColourTransform parses the resulting
// bytes independently of the encoder's arguments.
std::vector<Plane> MakeSource(const SourceShape& sourceShape) {
  switch (sourceShape.kind) {
    case SourceKind::kGrey:
      return {MakeNaturalPlane(sourceShape.width, sourceShape.height, sourceShape.bits, sourceShape.seed, 0)};
    case SourceKind::kRgb:
      return MakeRgbPicture(sourceShape.width, sourceShape.height, sourceShape.seed);
    case SourceKind::kYcc:
      return MakeYccPicture(sourceShape.width, sourceShape.height, sourceShape.factor, sourceShape.seed);
  }
  return {};
}

// Takes one sample from each plane in turn, so the planes must have equal sizes and 8-bit samples.
bool WriteInterleavedRgb(const std::string& path, const std::vector<Plane>& rgb) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < rgb[0].samples.size(); ++i) {
    for (const Plane& plane : rgb) bytes.push_back(static_cast<uint8_t>(plane.samples[i]));
  }
  return WriteFile(path, bytes);
}

// Input file and arguments for opj_compress and grk_compress, which share their syntax.
bool OpjStyleInput(const SourceShape& sourceShape, Encoder encoder, const std::string& dir, std::vector<Plane>* source,
                   std::vector<std::string>* args) {
  if (sourceShape.kind == SourceKind::kGrey && sourceShape.bits < 8) {
    // The PGX and PGM readers widen depths below 8 bits; raw keeps them.
    const std::string path = dir + "/source.raw";
    // A 64x48 picture of 4 bits gives "64,48,1,4,u".
    const std::string layout = std::to_string(sourceShape.width) + "," + std::to_string(sourceShape.height) + ",1," +
                               std::to_string(sourceShape.bits) + ",u";
    args->insert(args->end(), {"-i", path, "-F", layout});
    return WriteOpjRaw(path, source, {1}, sourceShape.width, sourceShape.height);
  }
  if (sourceShape.kind == SourceKind::kGrey) {
    const std::string path = dir + "/source.pgx";
    // No layout argument is needed here, because the PGX header carries depth and size.
    args->insert(args->end(), {"-i", path});
    return WritePgx(path, (*source)[0]);
  }
  const int32_t f = sourceShape.factor;
  const std::string path = dir + "/source.raw";
  std::ostringstream layout;
  // The subsampling of each component follows the sign letter: 64x48 with factor 2 gives
  // "64,48,3,8,u@1x1:2x2:2x2".
  layout << sourceShape.width << ',' << sourceShape.height << ",3,8,u@1x1:" << f << 'x' << f << ':' << f << 'x' << f;
  const bool mct = sourceShape.kind == SourceKind::kRgb;
  // The transform is stated as 1 or 0 in both cases, so the encoder's default does not decide it.
  // The two programs differ here in the name of the switch.
  args->insert(args->end(),
               {"-i", path, "-F", layout.str(), encoder == Encoder::kGrk ? "-Y" : "-mct", mct ? "1" : "0"});
  return WriteOpjRaw(path, source, {1, f, f}, sourceShape.width, sourceShape.height);
}

bool FfmpegInput(const SourceShape& sourceShape, const std::string& dir, const std::vector<Plane>& source,
                 std::vector<std::string>* args) {
  std::string format;
  const std::string path = dir + "/source.yuv";
  bool written = false;
  if (sourceShape.kind == SourceKind::kGrey) {
    format = "gray";
    written = WritePlanarYuv(path, source);
  } else if (sourceShape.kind == SourceKind::kRgb) {
    format = "rgb24";
    written = WriteInterleavedRgb(path, source);
  } else {
    // Factor 4 subsamples by 4 in both directions, which is yuv410p; a factor other than 1 or 2
    // ends up there too.
    format = sourceShape.factor == 1 ? "yuv444p" : sourceShape.factor == 2 ? "yuv420p" : "yuv410p";
    written = WritePlanarYuv(path, source);
  }
  // ffmpeg applies options to the next file named, so everything before -i describes the
  // headerless input and everything after it the output. Raw video carries no size or pixel
  // format, hence both are spelled out.
  args->insert(args->end(), {"-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", format, "-s",
                             std::to_string(sourceShape.width) + "x" + std::to_string(sourceShape.height), "-i", path,
                             "-c:v", "jpeg2000", "-format", "j2k"});
  return written;
}

}  // namespace

std::string EncoderProgram(Encoder encoder) {
  switch (encoder) {
    case Encoder::kOpj:
      return OpjCompress();
    case Encoder::kGrk:
      return FindProgram("grk_compress");
    case Encoder::kFfmpeg:
      return FindProgram("ffmpeg");
  }
  return {};
}

const char* EncoderName(Encoder encoder) {
  switch (encoder) {
    case Encoder::kOpj:
      return "opj_compress";
    case Encoder::kGrk:
      return "grk_compress";
    case Encoder::kFfmpeg:
      return "ffmpeg";
  }
  return "?";
}

// Splitting is on whitespace with no quoting, so a single argument cannot contain a space.
std::vector<std::string> SplitArguments(const std::string& options) {
  std::istringstream in(options);
  std::vector<std::string> args;
  std::string arg;
  while (in >> arg) args.push_back(arg);
  return args;
}

bool EncodePicture(const SourceShape& sourceShape, Encoder encoder, const std::string& options, const std::string& dir,
                   EncodedPicture* encoded, std::string* error) {
  const std::string program = EncoderProgram(encoder);
  if (program.empty()) {
    *error = std::string(EncoderName(encoder)) + " not installed";
    return false;
  }
  encoded->source = MakeSource(sourceShape);
  encoded->codestream = dir + "/picture.j2k";
  std::vector<std::string> args = {program};
  bool written = false;
  if (encoder == Encoder::kFfmpeg) {
    written = FfmpegInput(sourceShape, dir, encoded->source, &args);
  } else {
    // The source is passed as a pointer because the raw writer may zero samples that the encoder
    // will not read; later comparisons against the source must see those zeros.
    written = OpjStyleInput(sourceShape, encoder, dir, &encoded->source, &args);
    args.insert(args.end(), {"-o", encoded->codestream});
  }
  if (!written) {
    *error = "cannot write the source picture into " + dir;
    return false;
  }
  const std::vector<std::string> extra = SplitArguments(options);
  args.insert(args.end(), extra.begin(), extra.end());
  // The output file comes last for ffmpeg, after the caller's options, since options placed behind
  // it would no longer apply to it.
  if (encoder == Encoder::kFfmpeg) args.insert(args.end(), {"-f", "rawvideo", encoded->codestream});
  const CommandResult run = RunCommand(args);
  // An exit code of 0 with an empty or absent codestream also counts as failure.
  if (run.exitCode != 0 || ReadFile(encoded->codestream).empty()) {
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    *error = "encoder failed: " + line + "\n" + run.output;
    return false;
  }
  return true;
}

bool CodestreamUsesColourTransform(const std::vector<uint8_t>& codestream) {
  // Walk the main header's marker segments from SIZ up to the first SOT.
  size_t at = 2;
  // The walk begins at offset 2, past the two-byte SOC marker, which has no length field. Four
  // bytes are needed for a marker and its length.
  while (at + 4 <= codestream.size()) {
    const uint16_t marker = static_cast<uint16_t>(codestream[at] << 8 | codestream[at + 1]);
    const size_t length = static_cast<size_t>(codestream[at + 2] << 8 | codestream[at + 3]);
    // Reaching SOT ends the main header without a COD. A length below 2 cannot be valid, as the
    // field counts its own two bytes.
    if (marker == 0xFF90 || length < 2) return false;
    // COD: Lcod, Scod, then SGcod = progression order, 2 bytes of layers, MCT.
    if (marker == 0xFF52) return at + 8 < codestream.size() && codestream[at + 8] != 0;
    // The length excludes the marker itself, hence the extra 2.
    at += 2 + length;
  }
  return false;
}

}  // namespace txw2::test
