// SPDX-License-Identifier: BSD-2-Clause
// Test frames from real encoders: a synthetic picture encoded by opj_compress
// and turned into a TXW2 frame by txw2mux. Header-only, for the tests that
// need real frames.
#pragma once

#include <sys/wait.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace txw2::test {

inline std::string MuxTool() { return BinaryDir() + "/bin/txw2mux"; }

// Runs a shell command; its stdout is returned in *output. Returns the exit code.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  std::string text;
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture with smooth and noisy parts, so that every band carries data.
inline std::vector<uint8_t> TestPicture(int width, int height, int components, int maxValue) {
  std::string header = (components == 3 ? "P6\n" : "P5\n") + std::to_string(width) + " " + std::to_string(height) +
                       "\n" + std::to_string(maxValue) + "\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  uint32_t seed = 12345;
  int sampleBytes = maxValue > 255 ? 2 : 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        seed = seed * 1103515245u + 12345u;
        int noise = static_cast<int>((seed >> 16) % 64);
        int v = ((x * 5 + y * 3 + c * 40) * (maxValue + 1) / 256 + noise * (x > width / 2)) % (maxValue + 1);
        if (sampleBytes == 2) bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  return bytes;
}

struct MadeFrame {
  std::string codestreamPath;
  std::vector<uint8_t> codestream;
  std::vector<uint8_t> frame;
  std::vector<uint8_t> descriptor;  // the 64-byte block
  std::string error;
  bool ok() const { return error.empty(); }
};

// Encodes a test picture with `opjArgs` and muxes it. `components` 1 or 3.
inline MadeFrame MakeFrame(const std::string& name, int width, int height, int components, const std::string& opjArgs,
                           int maxValue = 255) {
  MadeFrame made;
  if (OpjCompress().empty()) {
    made.error = "opj_compress not found";
    return made;
  }
  std::string dir = ScratchDir("frames_" + name);
  std::string picture = dir + (components == 3 ? "/in.ppm" : "/in.pgm");
  WriteFile(picture, TestPicture(width, height, components, maxValue));
  made.codestreamPath = dir + "/in.j2k";
  std::string log;
  if (RunCommand(OpjCompress() + " -i " + picture + " -o " + made.codestreamPath + " " + opjArgs + " 2>&1", &log) !=
      0) {
    made.error = "opj_compress failed: " + log;
    return made;
  }
  if (RunCommand(MuxTool() + " -o " + dir + "/frame.txw2 --descriptor-out " + dir + "/desc.bin " + made.codestreamPath +
                     " 2>&1",
                 &log) != 0) {
    made.error = "txw2mux failed: " + log;
    return made;
  }
  made.codestream = ReadFile(made.codestreamPath);
  made.frame = ReadFile(dir + "/frame.txw2");
  made.descriptor = ReadFile(dir + "/desc.bin");
  return made;
}

}  // namespace txw2::test
