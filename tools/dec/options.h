// SPDX-License-Identifier: BSD-2-Clause
// txw2dec's command line.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace txw2::dec {

// Exit status of txw2dec (txw2mux uses the same three failure codes).
inline constexpr int kExitOutputFailed = 1;  // a frame failed to decode, or the output could not be written
inline constexpr int kExitUsage = 2;         // bad arguments
inline constexpr int kExitBadInput = 3;      // unreadable or refused input, no decoder module

enum class OutputKind {
  kNone,       // decode only
  kPng,        // .png
  kNetpbm,     // .ppm / .pgm / .pnm
  kRawFile,    // .rgb: the transform's output buffers, concatenated
  kRawStdout,  // -: the same on standard output
  kVideo,      // .nut, or -f nut: unpadded rawvideo through libavformat
};

// Netpbm kind a name asks for: .ppm colour, .pgm grey, .pnm whichever the picture is.
enum class NetpbmKind { kAny, kColour, kGrey };

struct Options {
  std::string input;   // "-": standard input
  std::string output;  // "-": standard output
  OutputKind outputKind = OutputKind::kNone;
  NetpbmKind netpbmKind = NetpbmKind::kAny;
  std::string videoFormat;             // libavformat muxer name for kVideo ("nut")
  bool outputPattern = false;          // a frame-number pattern: one file per frame
  std::optional<int64_t> startNumber;  // the number of the first file of a pattern; none: stream indexes
  bool overwrite = false;              // -y: replace existing files
  bool noOverwrite = false;            // -n: never replace an existing file
  // A raw frame's descriptor: from a 64-byte block and/or the field flags.
  std::string descriptorFile;
  std::optional<int32_t> width, height, bitsPerPixel, samplingCode, quantSelector;
  std::optional<int32_t> simdLevel;
  int64_t firstFrame = 0;
  int64_t lastFrame = -1;  // inclusive; -1: to the end
  int32_t repeat = 1;
  int32_t threads = 0;  // 0: one per available processor (ProcessorsAvailable)
  // Decoding less (by the codec itself, not the transform): resolution levels
  // dropped, a region of the full-resolution picture {x, y, width, height},
  // the quality layers decoded.
  std::optional<int32_t> reduce;
  std::optional<std::array<int32_t, 4>> region;
  std::optional<int32_t> layers;
  bool quiet = false;
  bool help = false;
  bool version = false;

  bool rawFrame() const {
    return !descriptorFile.empty() || width || height || bitsPerPixel || samplingCode || quantSelector;
  }
  bool scoped() const { return reduce || region || layers; }
  bool toStdout() const { return output == "-"; }
  bool pictures() const { return outputKind == OutputKind::kPng || outputKind == OutputKind::kNetpbm; }
  // The file of frame `index`: the pattern numbered by stream index, or from
  // --start-number on; the output itself when it is no pattern.
  std::string OutputFor(int64_t index) const;
  // How messages name the output and the input.
  std::string outputName() const { return output == "-" ? "standard output" : output; }
  std::string inputName() const { return input == "-" ? "standard input" : input; }
};

// False with a one-line message in *error for a bad command line.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

void PrintUsage(std::FILE* to);

}  // namespace txw2::dec
