// make_seeds OUTDIR [CODESTREAM.j2k ...]
// Writes the seed corpora of the fuzz targets: small codestreams made with
// opj_compress over a range of coding options, plus the codestreams named on
// the command line (the conformance set), each as
//   OUTDIR/mux/<name>           the codestream itself,
//   OUTDIR/decode_frame/<name>  the txw2mux frame behind its fuzz header,
//   OUTDIR/transform/<name>     the same frame behind the transform's header.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/transform_input.h"
#include "tests/support/conform_encode.h"
#include "tests/support/test_paths.h"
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

// Writes the three seeds of one codestream; false when txw2mux refuses it.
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
  WriteSeed(out + "/decode_frame", name, txw2::fuzz::MakeFuzzInput(d, muxed.frame.data(), muxed.frame.size()));
  WriteSeed(out + "/transform", name, txw2::fuzz::MakeTransformInput(d, muxed.frame.data(), muxed.frame.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR [CODESTREAM.j2k ...]\n");
    return 2;
  }
  const std::string out = argv[1];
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
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    written += AddCodestream(out, path.stem().string(), txw2::test::ReadFile(path.string()));
  }
  std::printf("make_seeds: %d frames in %s\n", written, out.c_str());
  return written > 0 ? 0 : 1;
}
