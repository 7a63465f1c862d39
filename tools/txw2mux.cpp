// txw2mux: turns JPEG 2000 Part 1 codestreams (.j2k/.j2c) into TXW2 frames:
// one frame and its 64-byte descriptor block, or an AVI stream of many frames
// (FOURCC TXW2, the descriptor block as the stream's extra data).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/media/avi_stream.h"
#include "tools/media/file_pattern.h"
#include "tools/mux/frame_mux.h"

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: txw2mux [--qsel N] -o FRAME [--descriptor-out FILE] INPUT.j2k\n"
               "       txw2mux [--qsel N] [--fps R] -o STREAM.avi INPUT.j2k... | PATTERN\n"
               "  Turns JPEG 2000 codestreams into TXW2 frames: drops SOC, the main header\n"
               "  and EOC, and moves COD, COC, QCD, QCC, RGN and POC into the first tile-part.\n"
               "  -o FRAME               the frame to write (one input)\n"
               "  -o STREAM.avi          an AVI stream of one frame per input, in order; every\n"
               "                         input must have the same geometry\n"
               "  PATTERN                inputs named like f%%04d.j2k, numbered from 0 or 1 on\n"
               "  --descriptor-out FILE  also write the 64-byte descriptor block\n"
               "  --qsel N               quantisation selector of the descriptor (default 0)\n"
               "  --fps R                frame rate of the stream: 25, 29.97 or 30000/1001\n"
               "                         (default 25)\n"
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
// Same picture, components, sampling and selector: what the stream's one
// descriptor block says about every frame.
bool SameGeometry(const txw2::FrameDescriptor& a, const txw2::FrameDescriptor& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
         a.samplingCode == b.samplingCode && a.quantSelector == b.quantSelector;
}

std::string GeometryText(const txw2::FrameDescriptor& d) {
  return std::to_string(d.width) + " x " + std::to_string(d.height) + ", " + std::to_string(d.bitsPerPixel) +
         " bits per pixel, sampling " + std::to_string(d.samplingCode);
}

bool MuxFile(const std::string& input, int qsel, txw2::mux::MuxOutput* output) {
  std::vector<uint8_t> bytes;
  if (!ReadAll(input, &bytes)) {
    std::fprintf(stderr, "txw2mux: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
    return false;
  }
  std::string error;
  if (!txw2::mux::MuxCodestream(bytes.data(), bytes.size(), qsel, output, &error)) {
    std::fprintf(stderr, "txw2mux: %s: %s\n", input.c_str(), error.c_str());
    return false;
  }
  return true;
}

int WriteStream(const std::vector<std::string>& inputs, const std::string& path, int qsel, int32_t rateNumerator,
                int32_t rateDenominator, const std::string& descriptorPath) {
  std::unique_ptr<txw2::media::AviWriter> writer;
  txw2::FrameDescriptor first{};
  std::string error;
  for (size_t i = 0; i < inputs.size(); ++i) {
    txw2::mux::MuxOutput output;
    if (!MuxFile(inputs[i], qsel, &output)) return kExitRefused;
    if (i == 0) {
      first = output.descriptor;
      txw2::media::StreamFormat format;
      format.width = first.width;
      format.height = first.height;
      format.descriptor = txw2::mux::DescriptorBlock(first);
      format.rateNumerator = rateNumerator;
      format.rateDenominator = rateDenominator;
      writer = txw2::media::AviWriter::Create(path, format, &error);
      if (!writer) {
        std::fprintf(stderr, "txw2mux: %s\n", error.c_str());
        return kExitRefused;
      }
      if (!descriptorPath.empty() && !WriteAll(descriptorPath, format.descriptor.data(), format.descriptor.size())) {
        std::fprintf(stderr, "txw2mux: cannot write %s\n", descriptorPath.c_str());
        return kExitRefused;
      }
    } else if (!SameGeometry(first, output.descriptor)) {
      std::fprintf(stderr, "txw2mux: %s: %s, but the stream is %s; every frame of a stream has one geometry\n",
                   inputs[i].c_str(), GeometryText(output.descriptor).c_str(), GeometryText(first).c_str());
      writer.reset();
      std::remove(path.c_str());
      return kExitRefused;
    }
    if (!writer->WriteFrame(output.frame, &error)) {
      std::fprintf(stderr, "txw2mux: %s: %s\n", path.c_str(), error.c_str());
      return kExitRefused;
    }
  }
  if (!writer->Finish(&error)) {
    std::fprintf(stderr, "txw2mux: %s: %s\n", path.c_str(), error.c_str());
    return kExitRefused;
  }
  std::printf("%s: %zu frame%s, %s, quantisation selector %d, %d/%d frames per second\n", path.c_str(),
              inputs.size(), inputs.size() == 1 ? "" : "s", GeometryText(first).c_str(), first.quantSelector,
              rateNumerator, rateDenominator);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  std::string framePath, descriptorPath, rate = "25";
  int qsel = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (arg == "-o" || arg == "--descriptor-out" || arg == "--qsel" || arg == "--fps") {
      if (!hasValue) return Usage((arg + " needs a value").c_str());
      const char* value = argv[++i];
      if (arg == "-o") framePath = value;
      else if (arg == "--descriptor-out") descriptorPath = value;
      else if (arg == "--fps") rate = value;
      else if (!ParseInt(value, &qsel)) return Usage(("--qsel needs an integer, not \"" + std::string(value) + "\"").c_str());
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.empty()) return Usage("no input codestream");
  if (framePath.empty()) return Usage("no output frame (-o FRAME)");
  const bool stream = txw2::media::Extension(framePath) == "avi";
  int32_t rateNumerator = 25, rateDenominator = 1;
  if (!txw2::media::ParseFrameRate(rate, &rateNumerator, &rateDenominator)) {
    return Usage(("--fps needs a positive rate such as 25, 29.97 or 30000/1001, not \"" + rate + "\"").c_str());
  }
  if (inputs.size() == 1 && txw2::media::IsFramePattern(inputs[0])) {
    if (!stream) return Usage("a pattern of inputs needs an AVI output (-o STREAM.avi)");
    std::string pattern = inputs[0];
    inputs = txw2::media::ExpandPattern(pattern);
    if (inputs.empty()) {
      std::fprintf(stderr, "txw2mux: no file matches %s (numbered from 0 or 1)\n", pattern.c_str());
      return kExitRefused;
    }
  }
  if (stream) return WriteStream(inputs, framePath, qsel, rateNumerator, rateDenominator, descriptorPath);
  if (inputs.size() > 1) return Usage("more than one input file needs an AVI output (-o STREAM.avi)");

  txw2::mux::MuxOutput output;
  if (!MuxFile(inputs[0], qsel, &output)) return kExitRefused;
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
