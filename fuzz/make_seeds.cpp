// SPDX-License-Identifier: BSD-2-Clause
// make_seeds OUTDIR [--hostile DIR] [CODESTREAM.j2k ...]
// Writes the seed corpora of the fuzz targets: small codestreams made with
// opj_compress over a range of coding options, plus the codestreams named on
// the command line (the conformance set), each as
//   OUTDIR/mux/<name>           the codestream itself,
//   OUTDIR/decode_frame/<name>  the txw2mux frame behind its fuzz header,
//   OUTDIR/scoped_decode/<name>_whole, <name>_region  that input behind two scope headers,
//   OUTDIR/transform/<name>     the same frame behind the transform's header,
//   OUTDIR/info/<name>.j2k, .txw2, .avi  the codestream, the frame and (for a
//                               small frame) a stream of two of it.
// With --hostile, the frames and descriptor blocks of the hostile-geometry
// reproducers in DIR become declared-geometry inputs of the decode and
// transform targets (hostile_<case>), at the geometry each was found with and
// at neighbours of it.
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/scoped_input.h"
#include "fuzz/transform_input.h"
#include "tests/support/conform_encode.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/test_paths.h"
#include "tools/media/avi_stream.h"
#include "tools/mux/frame_mux.h"

namespace {

using txw2::test::SourceKind;

struct SeedEntry {
  const char* name;
  txw2::test::SourceShape source;
  const char* options;
};

// Small pictures, so that every seed decodes in well under a millisecond.
// clang-format off
const SeedEntry kSeeds[] = {
  {"grey8_53",        {SourceKind::kGrey, 16, 16, 8},     "-n 3"},
  {"grey8_97",        {SourceKind::kGrey, 16, 16, 8},     "-I -n 3 -q 40"},
  {"grey12",          {SourceKind::kGrey, 13, 11, 12},    "-n 2"},
  {"grey16",          {SourceKind::kGrey, 9, 9, 16},      "-I -n 2"},
  {"grey4",           {SourceKind::kGrey, 11, 7, 4},      "-n 1"},
  {"grey_1x1",        {SourceKind::kGrey, 1, 1, 8},       "-n 1"},
  {"rgb_rct",         {SourceKind::kRgb, 16, 16},         "-n 3"},
  {"rgb_ict",         {SourceKind::kRgb, 16, 16},         "-I -n 3 -q 40"},
  {"ycc420",          {SourceKind::kYcc, 17, 15, 8, 2},   "-n 3"},
  {"ycc420_97",       {SourceKind::kYcc, 17, 15, 8, 2},   "-I -n 2"},
  {"ycc410",          {SourceKind::kYcc, 19, 13, 8, 4},   "-n 2"},
  {"layers",          {SourceKind::kGrey, 32, 32, 8},     "-n 3 -r 20,5,1"},
  {"lrcp_precincts",  {SourceKind::kYcc, 33, 33, 8, 2},   "-n 3 -r 10,1 -c [16,16],[8,8] -p LRCP"},
  {"rpcl_precincts",  {SourceKind::kYcc, 33, 33, 8, 2},   "-n 3 -r 10,1 -c [16,16],[8,8] -p RPCL"},
  {"pcrl_precincts",  {SourceKind::kRgb, 24, 24},         "-n 3 -r 10,1 -c [16,16] -p PCRL"},
  {"cprl_precincts",  {SourceKind::kYcc, 33, 33, 8, 2},   "-n 3 -r 10,1 -c [16,16],[8,8] -p CPRL"},
  {"poc",             {SourceKind::kYcc, 33, 33, 8, 2},   "-n 3 -r 10,1 -POC T1=0,0,2,3,1,CPRL/T1=0,1,2,3,3,RLCP"},
  {"modes_all",       {SourceKind::kGrey, 32, 32, 8},     "-n 3 -M 63"},
  {"bypass",          {SourceKind::kGrey, 32, 32, 8},     "-n 2 -M 1"},
  {"termall",         {SourceKind::kGrey, 32, 32, 8},     "-I -n 2 -M 4"},
  {"sop_eph",         {SourceKind::kRgb, 16, 16},         "-n 2 -r 10,1 -SOP -EPH"},
  {"tileparts",       {SourceKind::kGrey, 32, 32, 8},     "-n 3 -r 10,1 -TP R"},
  {"small_blocks",    {SourceKind::kGrey, 24, 20, 8},     "-n 2 -b 4,4"},
  {"wide_blocks",     {SourceKind::kGrey, 40, 24, 8},     "-n 2 -b 64,4"},
  {"roi",             {SourceKind::kGrey, 32, 32, 8},     "-n 2 -ROI c=0,U=3"},
};
// clang-format on

bool WriteSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(dir);
  return txw2::test::WriteFile(dir + "/" + name, bytes);
}

// A frame decode input as seeds of the frame decode target and of the scoped
// decode target, the latter under two scopes: the whole frame on two threads,
// and a reduction by one of a region inside the picture on one. Returns 1
// when the frame decode seed was written.
int WriteDecodeSeeds(const std::string& out, const std::string& name, const std::vector<uint8_t>& input) {
  static constexpr uint8_t kWhole[txw2::fuzz::kScopeBytes] = {0, 0, 1, 0, 0, 0, 0, 0};
  static constexpr uint8_t kRegion[txw2::fuzz::kScopeBytes] = {1, 2, 0, 1, 32, 64, 128, 160};
  WriteSeed(out + "/scoped_decode", name + "_whole", txw2::fuzz::MakeScopedInput(kWhole, input));
  WriteSeed(out + "/scoped_decode", name + "_region", txw2::fuzz::MakeScopedInput(kRegion, input));
  return WriteSeed(out + "/decode_frame", name, input) ? 1 : 0;
}

// Writes the seeds of one codestream; false when txw2mux refuses it.
bool AddCodestream(const std::string& out, const std::string& name, const std::vector<uint8_t>& codestream) {
  WriteSeed(out + "/mux", name, codestream);
  txw2::mux::MuxOutput muxed;
  std::string error;
  if (!txw2::mux::MuxCodestream(codestream.data(), codestream.size(), 0, &muxed, &error)) {
    std::fprintf(stderr, "make_seeds: %s refused by txw2mux: %s\n", name.c_str(), error.c_str());
    return false;
  }
  txw2::FrameDescriptor d = muxed.descriptor;
  if (d.width > txw2::fuzz::kMaxSide || d.height > txw2::fuzz::kMaxSide) return false;
  d.stride = static_cast<int32_t>(txw2::RgbStride(d.width));
  WriteDecodeSeeds(out, name, txw2::fuzz::MakeFuzzInput(d, muxed.frame.data(), muxed.frame.size()));
  WriteSeed(out + "/transform", name, txw2::fuzz::MakeTransformInput(d, muxed.frame.data(), muxed.frame.size()));
  // txw2info's: the codestream, the frame, and a stream of two of the frame.
  WriteSeed(out + "/info", name + ".j2k", codestream);
  WriteSeed(out + "/info", name + ".txw2", muxed.frame);
  txw2::media::StreamFormat format;
  format.width = d.width;
  format.height = d.height;
  format.descriptor = txw2::mux::DescriptorBlock(muxed.descriptor);
  if (muxed.frame.size() < 16384) {
    if (auto avi = txw2::media::AviWriter::Create(out + "/info/" + name + ".avi", format, &error)) {
      if (!avi->WriteFrame(muxed.frame, &error) || !avi->WriteFrame(muxed.frame, &error) || !avi->Finish(&error)) {
        std::fprintf(stderr, "make_seeds: %s: no AVI seed: %s\n", name.c_str(), error.c_str());
      }
    }
  }
  return true;
}

// A descriptor block's fields as the transform reads them: 32-bit
// little-endian, bits per pixel at 6, sampling 7, selector 8, width 9, height 10.
txw2::FrameDescriptor FromBlock(const std::vector<uint8_t>& block) {
  auto field = [&](size_t index) {
    uint32_t v = 0;
    if (block.size() >= 4 * index + 4) std::memcpy(&v, block.data() + 4 * index, 4);
    return static_cast<int32_t>(v);
  };
  txw2::FrameDescriptor d{};
  d.size = sizeof d;
  d.bitsPerPixel = field(6);
  d.samplingCode = field(7);
  d.quantSelector = field(8);
  d.width = field(9);
  d.height = field(10);
  return d;
}

txw2::FrameDescriptor Declared(int32_t width, int32_t height, int32_t bitsPerPixel) {
  txw2::FrameDescriptor d{};
  d.size = sizeof d;
  d.width = width;
  d.height = height;
  d.bitsPerPixel = bitsPerPixel;
  d.samplingCode = txw2::kSamplingCodeFull;
  return d;
}

struct HostileSeeds {
  std::string out;
  std::string dir;
  int written = 0;

  std::vector<uint8_t> Frame(const char* name) const { return txw2::test::ReadFile(dir + "/" + name); }

  // The decode target's input: the caller's RGB24 stride held to int32 (or
  // `stride` when given), the input length the frame's (or `inputLength`).
  void Decode(const std::string& name, const std::vector<uint8_t>& frame, txw2::FrameDescriptor d,
              int64_t inputLength = -1, int64_t stride = INT64_MIN) {
    if (frame.empty()) return;
    d.inputLength = inputLength < 0 ? static_cast<uint32_t>(frame.size()) : static_cast<uint32_t>(inputLength);
    d.stride = stride != INT64_MIN ? static_cast<int32_t>(stride) : txw2::fuzz::HoldToInt32(txw2::RgbStride(d.width));
    written += WriteDecodeSeeds(out, "hostile_" + name, txw2::fuzz::MakeDeclaredInput(d, frame.data(), frame.size()));
  }
  void Transform(const std::string& name, const std::vector<uint8_t>& frame, const txw2::FrameDescriptor& d,
                 int32_t typeWidth, int32_t typeHeight) {
    if (frame.empty()) return;
    written += WriteSeed(out + "/transform", "hostile_" + name,
                         txw2::fuzz::MakeDeclaredTransformInput(d, typeWidth, typeHeight, frame.data(), frame.size()));
  }
};

// Inputs built from the hostile-geometry reproducers; missing files are left out.
int AddHostileSeeds(const std::string& out, const std::string& dir) {
  HostileSeeds h{out, dir};
  // Depth INT_MIN and its neighbours outside and at the ends of 1..38.
  const std::vector<uint8_t> f1 = h.Frame("f1_frame.bin");
  const std::vector<uint8_t> f1Block = h.Frame("f1_descriptor_bpp_int_min.bin");
  if (!f1Block.empty()) {
    h.Decode("f1_bpp_int_min", f1, FromBlock(f1Block));
    h.Transform("f1_bpp_int_min", f1, FromBlock(f1Block), 16, 16);
  }
  for (int32_t depth : {-1, 0, 1, 12, 16, 17, 25, 38, 39, INT_MAX}) {
    h.Decode("f1_bpp_" + std::to_string(depth), f1, Declared(16, 16, depth));
    h.Transform("f1_bpp_" + std::to_string(depth), f1, Declared(16, 16, depth), 16, 16);
  }
  // A descriptor block wider than the container's frame, from the AVI.
  std::string error;
  if (auto avi = txw2::media::AviReader::Open(dir + "/f2_wide_descriptor.avi", "f2", &error); avi != nullptr) {
    std::vector<uint8_t> frame;
    if (avi->ReadFrame(&frame, &error)) {
      const std::vector<uint8_t> block(avi->format().descriptor.begin(), avi->format().descriptor.end());
      h.Transform("f2_avi", frame, FromBlock(block), avi->format().width, avi->format().height);
      h.Decode("f2_avi", frame, FromBlock(block));
    }
  }
  // Lines of 2^23 samples, and a descriptor wider than the input type.
  const std::vector<uint8_t> f2 = h.Frame("f2_frame_64x64_blocks.bin");
  for (int32_t depth : {24, 10, 8, 16}) {
    h.Decode("f2_8388608x1_bpp" + std::to_string(depth), f2, Declared(8388608, 1, depth));
    h.Decode("f2_262144x1_bpp" + std::to_string(depth), f2, Declared(262144, 1, depth));
    h.Transform("f2_8388608x1_bpp" + std::to_string(depth), f2, Declared(8388608, 1, depth), 1, 1);
  }
  const std::vector<uint8_t> f2Tall = h.Frame("f2_frame_4x1024_blocks.bin");
  const std::vector<uint8_t> f2TallBlock = h.Frame("f2_descriptor_200000x1024_bpp10.bin");
  if (!f2TallBlock.empty()) {
    h.Decode("f2_200000x1024_bpp10", f2Tall, FromBlock(f2TallBlock));
    h.Transform("f2_200000x1024_bpp10", f2Tall, FromBlock(f2TallBlock), 1, 1024);
  }
  h.Decode("f2_131072x1024_rgb", f2Tall, Declared(131072, 1024, 24));
  h.Decode("f2_256x1024_bpp10", f2Tall, Declared(256, 1024, 10));
  h.Decode("f2_256x1024_rgb", f2Tall, Declared(256, 1024, 24));
  // Edges at and beyond 2^30, and the largest int32.
  const std::vector<uint8_t> f3 = h.Frame("f3_frame.bin");
  h.Decode("f3_2147483647x1", f3, Declared(INT_MAX, 1, 24));
  h.Decode("f3_1x2147483647_stride4", f3, Declared(1, INT_MAX, 8), -1, 4);
  h.Decode("f3_1073741824x1", f3, Declared(1 << 30, 1, 8));
  h.Decode("f3_1073741823x1", f3, Declared((1 << 30) - 1, 1, 8));
  h.Decode("f3_1073741825x1", f3, Declared((1 << 30) + 1, 1, 8));
  h.Decode("f3_int_min_x_1", f3, Declared(INT_MIN, 1, 24));
  h.Transform("f3_2147483647x1", f3, Declared(INT_MAX, 1, 24), 1, 1);
  h.Transform("f3_1x2147483647", f3, Declared(1, INT_MAX, 8), 1, 1);
  // Input lengths of 2^31 and more over a frame at the start of a zero buffer.
  h.Decode("f4_length_3gib", f1, Declared(16, 16, 24), int64_t{3} << 30);
  h.Decode("f4_length_2gib", f1, Declared(16, 16, 8), int64_t{1} << 31);
  h.Decode("f4_length_max", f1, Declared(16, 16, 24), UINT32_MAX);
  h.Decode("f4_length_short", f1, Declared(16, 16, 24), 17);
  // Bitmap heights INT_MIN and negative in the input type.
  h.Transform("f5_type_height_int_min", f1, Declared(16, 16, 24), 16, INT_MIN);
  h.Transform("f5_type_height_negative", f1, Declared(16, 16, 24), 16, -16);
  h.Transform("f5_type_width_int_min", f1, Declared(16, 16, 24), INT_MIN, 16);
  // Small frames declaring large pictures, at the size the decode target
  // runs (2^18 pixels) and as found (which it leaves out, for the mutations to
  // start from), through the transform with a 16 KB output sample.
  for (const char* name : {"f6_precincts_1x1_levels0.bin", "f6_blocks_4x4.bin", "f6_precincts_2x2_levels5.bin"}) {
    const std::vector<uint8_t> f6 = h.Frame(name);
    const std::string stem = std::filesystem::path(name).stem().string();
    h.Decode(stem + "_512x512", f6, Declared(512, 512, stem == "f6_precincts_2x2_levels5" ? 16 : 8));
    h.Decode(stem + "_16384x16384", f6, Declared(16384, 16384, 8));
    h.Transform(stem + "_65535x4096", f6, Declared(65535, 4096, 10), 64, 64);
    h.Transform(stem + "_64x64", f6, Declared(64, 64, 24), 64, 64);
  }
  return h.written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR [--hostile DIR] [CODESTREAM.j2k ...]\n");
    return 2;
  }
  const std::string out = argv[1];
  int first = 2;
  std::string hostile;
  if (argc >= 4 && std::strcmp(argv[2], "--hostile") == 0) {
    hostile = argv[3];
    first = 4;
  }
  int written = 0;
  if (txw2::test::EncoderProgram(txw2::test::Encoder::kOpj).empty()) {
    std::fprintf(stderr, "make_seeds: opj_compress not installed; only the named codestreams are used\n");
  } else {
    for (const SeedEntry& seed : kSeeds) {
      const std::string work = out + "/work/" + seed.name;
      std::filesystem::create_directories(work);
      txw2::test::EncodedPicture encoded;
      std::string error;
      if (!txw2::test::EncodePicture(seed.source, txw2::test::Encoder::kOpj, seed.options, work, &encoded, &error)) {
        std::fprintf(stderr, "make_seeds: %s: %s\n", seed.name, error.c_str());
        continue;
      }
      written += AddCodestream(out, seed.name, txw2::test::ReadFile(encoded.codestream));
    }
  }
  if (!hostile.empty()) {
    const int made = AddHostileSeeds(out, hostile);
    if (made == 0) std::fprintf(stderr, "make_seeds: no hostile-geometry reproducers in %s\n", hostile.c_str());
    written += made;
  }
  for (int i = first; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    written += AddCodestream(out, path.stem().string(), txw2::test::ReadFile(path.string()));
  }
  std::printf("make_seeds: %d frames in %s\n", written, out.c_str());
  return written > 0 ? 0 : 1;
}
