// txw2dec's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace txw2::dec {

enum class OutputKind {
  kNone,       // decode only
  kPng,        // .png
  kNetpbm,     // .ppm / .pgm
  kRawFile,    // .rgb: the transform's output buffers, concatenated
  kRawStdout,  // -: the same on standard output
};

struct Options {
  std::string input;
  std::string output;
  OutputKind outputKind = OutputKind::kNone;
  bool outputPattern = false;  // a frame-number pattern: one file per frame
  // A raw frame's descriptor: from a 64-byte block and/or the field flags.
  std::string descriptorFile;
  std::optional<int32_t> width, height, bitsPerPixel, samplingCode, quantSelector;
  std::optional<int32_t> simdLevel;
  int64_t firstFrame = 0;
  int64_t lastFrame = -1;  // inclusive; -1: to the end
  int32_t repeat = 1;
  int32_t threads = 0;     // 0: one per processor core
  bool quiet = false;
  bool check = true;
  bool help = false;
  bool version = false;

  bool rawFrame() const {
    return !descriptorFile.empty() || width || height || bitsPerPixel || samplingCode || quantSelector;
  }
};

// False with a one-line message in *error for a bad command line.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

void PrintUsage(std::FILE* to);

}  // namespace txw2::dec
