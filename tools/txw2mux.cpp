// txw2mux: turns a JPEG 2000 Part 1 codestream (.j2k/.j2c) into a TXW2 frame
// and the 64-byte descriptor block of the input format block.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/mux/frame_mux.h"

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: txw2mux [--qsel N] -o FRAME [--descriptor-out FILE] INPUT.j2k\n"
               "  Turns a JPEG 2000 codestream into a TXW2 frame: drops SOC, the main header\n"
               "  and EOC, and moves COD, COC, QCD, QCC, RGN and POC into the first tile-part.\n"
               "  -o FRAME               the frame to write\n"
               "  --descriptor-out FILE  also write the 64-byte descriptor block\n"
               "  --qsel N               quantisation selector of the descriptor (default 0)\n"
               "  --help                 this text\n");
}

int Usage(const char* message) {
  std::fprintf(stderr, "txw2mux: %s\n", message);
  PrintUsage(stderr);
  return kExitUsage;
}

bool ParseInt(const char* text, int* value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, framePath, descriptorPath;
  int qsel = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (arg == "-o" || arg == "--descriptor-out" || arg == "--qsel") {
      if (!hasValue) return Usage((arg + " needs a value").c_str());
      const char* value = argv[++i];
      if (arg == "-o") framePath = value;
      else if (arg == "--descriptor-out") descriptorPath = value;
      else if (!ParseInt(value, &qsel)) return Usage(("--qsel needs an integer, not \"" + std::string(value) + "\"").c_str());
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else if (input.empty()) {
      input = arg;
    } else {
      return Usage("more than one input file");
    }
  }
  if (input.empty()) return Usage("no input codestream");
  if (framePath.empty()) return Usage("no output frame (-o FRAME)");

  std::vector<uint8_t> bytes;
  if (!ReadAll(input, &bytes)) {
    std::fprintf(stderr, "txw2mux: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
    return kExitRefused;
  }
  txw2::mux::MuxOutput output;
  std::string error;
  if (!txw2::mux::MuxCodestream(bytes.data(), bytes.size(), qsel, &output, &error)) {
    std::fprintf(stderr, "txw2mux: %s: %s\n", input.c_str(), error.c_str());
    return kExitRefused;
  }
  if (!WriteAll(framePath, output.frame.data(), output.frame.size())) {
    std::fprintf(stderr, "txw2mux: cannot write %s\n", framePath.c_str());
    return kExitRefused;
  }
  if (!descriptorPath.empty()) {
    std::array<uint8_t, 64> block = txw2::mux::DescriptorBlock(output.descriptor);
    if (!WriteAll(descriptorPath, block.data(), block.size())) {
      std::fprintf(stderr, "txw2mux: cannot write %s\n", descriptorPath.c_str());
      return kExitRefused;
    }
  }
  std::printf("%s\n", txw2::mux::Describe(output).c_str());
  return 0;
}
