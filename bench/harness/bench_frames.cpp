// SPDX-License-Identifier: BSD-2-Clause
#include "bench/harness/bench_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace txw2::bench {
namespace {

// Loads the prepared benchmark cases and scores decoded pictures against a peer's planes.
// LoadBenchFrame reads a case's three files, completes the descriptor and derives the sizes and
// the title from it. OutputPsnr later relies on that descriptor for the stride, depth and chroma
// sampling of the output. An empty file counts as a missing one, so a loaded case has a non-empty
// codestream and frame.
bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !bytes->empty();
}

const char* SamplingName(int32_t code) {
  switch (code) {
    case kSamplingCodeFull:
      return "4:4:4";
    case kSamplingCodeHalved:
      return "2x2 chroma";
    case kSamplingCodeQuartered:
      return "4x4 chroma";
    default:
      return "?";
  }
}

// COD's transform byte: 0 is the 9/7, 1 the 5/3 (ISO/IEC 15444-1 A.6.1).
const char* KernelName(const std::vector<uint8_t>& codestream) {
  // Takes the first FF 52 pair as the COD marker. The transform byte lies 13 bytes on: marker 2,
  // length 2, coding style 1, progression, layers and component transform 4, then levels, block
  // width, block height and block style 4. The loop bound keeps that read inside the buffer.
  for (size_t i = 0; i + 13 < codestream.size(); ++i) {
    if (codestream[i] == 0xFF && codestream[i + 1] == 0x52) return codestream[i + 13] == 1 ? "5/3" : "9/7";
  }
  return "?";
}

std::string Title(const BenchFrame& f) {
  const FrameDescriptor& d = f.descriptor;
  char text[128];
  const double bpp = static_cast<double>(f.codestream.size()) * 8.0 / static_cast<double>(f.pixels);
  std::snprintf(text, sizeof text, "%dx%d %s %s %.2f bpp", d.width, d.height,
                d.bitsPerPixel == 24 ? SamplingName(d.samplingCode) : "grey", KernelName(f.codestream), bpp);
  return text;
}

// Rounds to nearest before clamping, so 254.6 gives 255 and -3.2 gives 0.
uint8_t Clip(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

double Psnr(double squared, int64_t count) {
  // Identical pictures would divide by zero; 999 stands for them.
  if (squared == 0) return 999;
  // The mean squared error is squared / count; a mean of 1 gives about 48.13 dB.
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squared);
}

}  // namespace

const std::vector<std::string>& BenchCaseNames() {
  static const std::vector<std::string> names = {"c1080_444_97", "c1080_420_97", "c1080_grey_53", "c2160_420_97"};
  return names;
}

std::string BenchDataDir() {
  if (const char* dir = std::getenv("TXW2_BENCH_DATA")) return dir;
  return TXW2_BENCH_DATA_DIR;
}

bool LoadBenchFrame(const std::string& dir, const std::string& name, BenchFrame* f, std::string* error) {
  const std::string stem = dir + "/" + name;
  std::vector<uint8_t> block;
  if (!ReadAll(stem + ".j2k", &f->codestream) || !ReadAll(stem + ".frame", &f->frame) ||
      !ReadAll(stem + ".desc", &block) || block.size() < sizeof(FrameDescriptor)) {
    *error = "missing " + stem + ".{j2k,frame,desc}: run `make bench` (or bench/make_codestreams.sh)";
    return false;
  }
  std::memcpy(&f->descriptor, block.data(), sizeof(FrameDescriptor));  // little-endian fields
  FrameDescriptor& d = f->descriptor;
  const int64_t bits = d.bitsPerPixel == 24 ? 24 : d.bitsPerPixel <= 8 ? 8 : d.bitsPerPixel == 12 ? 12 : 16;
  // Rounds a row up to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) >> 3
  // is 18, and clearing the low two bits leaves 16.
  d.stride = static_cast<int32_t>(((d.width * bits + 31) >> 3) & ~int64_t{3});
  d.inputLength = static_cast<uint32_t>(f->frame.size());
  f->name = name;
  f->pixels = int64_t{d.width} * d.height;
  f->outputBytes = int64_t{d.stride} * d.height;
  // Title divides by pixels and reads the descriptor, so both must be filled in first.
  f->title = Title(*f);
  return true;
}

double OutputPsnr(const BenchFrame& f, const std::vector<uint8_t>& output, const std::vector<PeerPlane>& planes) {
  const FrameDescriptor& d = f.descriptor;
  double squared = 0;
  int64_t count = 0;
  auto add = [&](uint8_t ours, uint8_t theirs) {
    const double e = static_cast<double>(ours) - theirs;
    squared += e * e;
    ++count;
  };
  if (d.bitsPerPixel != 24) {
    if (planes.empty()) return 0;
    for (int32_t y = 0; y < d.height; ++y) {
      for (int32_t x = 0; x < d.width; ++x) {
        add(output[static_cast<size_t>(y) * d.stride + x],
            Clip(planes[0].samples[static_cast<size_t>(y) * d.width + x]));
      }
    }
    return Psnr(squared, count);
  }
  // Colour needs three planes; with fewer the result is 0, as for a missing grey plane.
  if (planes.size() < 3) return 0;
  const int32_t factor = d.samplingCode == kSamplingCodeFull ? 1 : d.samplingCode == kSamplingCodeHalved ? 2 : 4;
  for (int32_t y = 0; y < d.height; ++y) {
    for (int32_t x = 0; x < d.width; ++x) {
      // Each chroma sample is repeated over a factor x factor block: with factor 2, pixel x = 5, y
      // = 3 uses column 2 of row 1.
      const size_t c = static_cast<size_t>(y / factor) * planes[1].width + static_cast<size_t>(x / factor);
      const double luma = planes[0].samples[static_cast<size_t>(y) * d.width + x];
      // Chroma is stored around 128 and has to be centred before the equation.
      const double c1 = planes[1].samples[c] - 128.0, c2 = planes[2].samples[c] - 128.0;
      const uint8_t* pixel = &output[static_cast<size_t>(y) * d.stride + static_cast<size_t>(x) * 3];
      // Output bytes are compared in the order red, green, blue.
      add(pixel[0], Clip(luma + 1.402 * c2));
      add(pixel[1], Clip(luma - 0.344136 * c1 - 0.714136 * c2));
      add(pixel[2], Clip(luma + 1.772 * c1));
    }
  }
  return Psnr(squared, count);
}

}  // namespace txw2::bench
