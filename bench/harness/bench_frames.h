// SPDX-License-Identifier: BSD-2-Clause
// The frame benchmark's inputs: the codestreams made by
// bench/make_codestreams.sh, each with its TXW2 frame and descriptor block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/harness/peer_decoders.h"
#include "codec/frontend/api/frame_descriptor.h"

namespace txw2::bench {

struct BenchFrame {
  std::string name;                 // file stem: "c1080_444_97"
  std::string title;                // for tables: "1920x1080 4:4:4 9/7 2.00 bpp"
  std::vector<uint8_t> codestream;  // the JPEG 2000 codestream, for the peers
  std::vector<uint8_t> frame;       // the same as a TXW2 frame, for DecodeFrame
  FrameDescriptor descriptor{};     // stride and input length filled in
  int64_t pixels = 0;
  int64_t outputBytes = 0;  // stride x height
};

// The case names in table order.
const std::vector<std::string>& BenchCaseNames();

// TXW2_BENCH_DATA, else the folder the build configured.
std::string BenchDataDir();

// Reads NAME.j2k, NAME.frame and NAME.desc from dir.
bool LoadBenchFrame(const std::string& dir, const std::string& name, BenchFrame* frame, std::string* error);

// PSNR in dB of our output picture against the peer's planes put through the
// full-range Y Cb Cr equation (chroma repeated over its 2 x 2 block), or the
// grey plane as it stands; 999 when they are identical.
double OutputPsnr(const BenchFrame& frame, const std::vector<uint8_t>& output, const std::vector<PeerPlane>& planes);

}  // namespace txw2::bench
