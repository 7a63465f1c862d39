// SPDX-License-Identifier: BSD-2-Clause
// One frame on several threads: the decode with a task runner gives the same
// bytes and the same result as the one-thread decode, at 1, 2, 4 and 15
// threads and at every SIMD level, over the conformance codestreams, larger
// encoder-made frames (many code-blocks per row, precincts, layers, coding
// modes, tile-parts), those frames cut short and with bytes changed. The pools are made once and
// reused across frames, as a host does. Also run under ThreadSanitizer
// (label "tsan"), there with fewer cuts and damaged frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"
#include "support/thread_pool.h"
#include "tests/robustness/damaged_frames.h"

#if defined(__SANITIZE_THREAD__)
#define TXW2_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TXW2_UNDER_TSAN 1
#endif
#endif

namespace txw2::test {
namespace {

#ifdef TXW2_UNDER_TSAN
constexpr int kCutsPerFrame = 6;
constexpr int kMutationsPerFrame = 4;
#else
constexpr int kCutsPerFrame = 40;
constexpr int kMutationsPerFrame = 20;
#endif

using Frame = NamedFrame;

struct Outcome {
  int32_t result = 0;
  std::vector<uint8_t> picture;
};

Outcome Decode(const Frame& frame, size_t length, int32_t simdLevel, TaskRunner* runner) {
  FrameDescriptor descriptor = frame.descriptor;
  descriptor.inputLength = static_cast<uint32_t>(length);
  descriptor.simdLevel = simdLevel;
  // The frame in an allocation of its own length, so that a read past it is caught.
  std::unique_ptr<uint8_t[]> input(new uint8_t[std::max<size_t>(length, 1)]);
  std::copy(frame.frame.begin(), frame.frame.begin() + static_cast<ptrdiff_t>(length), input.get());
  Outcome outcome;
  outcome.picture.assign(static_cast<size_t>(descriptor.stride) * static_cast<size_t>(descriptor.height), 0xC3);
  DecodeOptions options;
  options.taskRunner = runner;
  outcome.result = runner == nullptr ? DecodeFrame(input.get(), outcome.picture.data(), &descriptor)
                                     : DecodeFrameWith(input.get(), outcome.picture.data(), &descriptor, options);
  return outcome;
}

uint64_t Digest(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

// The robustness frames (the conformance codestreams among them) and larger
// encoder-made frames: many code-blocks per row, precincts and layers, every
// coding mode, tile-parts, SOP and EPH markers.
std::vector<Frame> Frames(const std::string& dir) {
  std::vector<Frame> frames = RobustnessFrames(dir);
  using K = SourceKind;
  // clang-format off
  AddEncodedFrames(dir, {
    {"rgb_97_320x240",      {K::kRgb, 320, 240},          "-I -n 5 -q 38"},
    {"rgb_53_257x191",      {K::kRgb, 257, 191},          "-n 5"},
    {"ycc420_97_333x250",   {K::kYcc, 333, 250, 8, 2},    "-I -n 5 -q 30"},
    {"ycc420_53_blocks16",  {K::kYcc, 256, 160, 8, 2},    "-n 4 -b 16,16"},
    {"ycc410_97_301x203",   {K::kYcc, 301, 203, 8, 4},    "-I -n 4"},
    {"grey8_53_300x200",    {K::kGrey, 300, 200, 8},      "-n 5"},
    {"grey16_97_200x150",   {K::kGrey, 200, 150, 16},     "-I -n 4"},
    {"grey12_97_blocks8x64",{K::kGrey, 190, 130, 12},     "-I -n 3 -b 64,8"},
    {"rgb_rpcl_precincts",  {K::kRgb, 256, 192},          "-n 5 -r 40,10,1 -p RPCL -c [64,64],[64,64],[32,32] -b 32,32"},
    {"ycc_lrcp_layers",     {K::kYcc, 200, 200, 8, 2},    "-I -n 4 -r 30,10,1 -p LRCP"},
    {"grey_modes_all",      {K::kGrey, 160, 128, 8},      "-n 3 -r 8,1 -M 63 -b 32,32"},
    {"ycc_tileparts",       {K::kYcc, 130, 97, 8, 2},     "-n 3 -r 10,1 -TP R -c [32,32],[16,16] -p RPCL -b 16,16"},
    {"rgb_sop_eph",         {K::kRgb, 150, 100},          "-n 3 -r 10,1 -SOP -EPH"},
  }, &frames);
  // clang-format on
  return frames;
}

class ParallelDecode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames_ = new std::vector<Frame>(Frames(ScratchDir("parallel_decode")));
    for (int32_t threads : {2, 4, 15}) pools_.push_back(std::make_unique<ThreadPool>(threads - 1));
  }
  static void TearDownTestSuite() {
    pools_.clear();
    delete frames_;
    frames_ = nullptr;
  }

  // Every thread count against the one-thread decode; false on the first difference.
  static bool SameAtEveryThreadCount(const Frame& frame, size_t length, int32_t simdLevel, const std::string& what) {
    const Outcome one = Decode(frame, length, simdLevel, nullptr);
    for (const auto& pool : pools_) {
      const Outcome many = Decode(frame, length, simdLevel, pool.get());
      const int32_t threads = pool->WorkerCount() + 1;
      EXPECT_EQ(many.result, one.result) << what << " at " << threads << " threads";
      EXPECT_TRUE(many.picture == one.picture) << what << " at " << threads << " threads: digest "
                                               << Digest(many.picture) << ", one thread " << Digest(one.picture);
      if (many.result != one.result || many.picture != one.picture) return false;
    }
    return true;
  }

  static std::vector<Frame>* frames_;
  static std::vector<std::unique_ptr<ThreadPool>> pools_;
};

std::vector<Frame>* ParallelDecode::frames_ = nullptr;
std::vector<std::unique_ptr<ThreadPool>> ParallelDecode::pools_;

TEST_F(ParallelDecode, WholeFramesGiveTheOneThreadBytes) {
  if (frames_->empty()) GTEST_SKIP() << "no frames: conformance codestreams and opj_compress both missing";
  for (const Frame& frame : *frames_) {
    for (int32_t simd : {0, 1, 2}) {
      const std::string what = frame.name + " simd " + std::to_string(simd);
      if (!SameAtEveryThreadCount(frame, frame.frame.size(), simd, what)) return;
    }
    std::printf("[ %s ] %zu bytes, one-thread digest %016llx, same at 2, 4 and 15 threads\n", frame.name.c_str(),
                frame.frame.size(),
                static_cast<unsigned long long>(Digest(Decode(frame, frame.frame.size(), 0, nullptr).picture)));
  }
}

TEST_F(ParallelDecode, CutFramesGiveTheOneThreadBytesAndResult) {
  if (frames_->empty()) GTEST_SKIP() << "no frames: conformance codestreams and opj_compress both missing";
  int64_t cuts = 0;
  for (const Frame& frame : *frames_) {
    const size_t size = frame.frame.size();
    const size_t step = std::max<size_t>(1, size / kCutsPerFrame);
    for (size_t cut = 1, n = 0; cut < size; cut += step, ++n) {
      const int32_t simd = static_cast<int32_t>(n % 3);
      if (!SameAtEveryThreadCount(frame, cut, simd, frame.name + " cut at " + std::to_string(cut))) return;
      ++cuts;
    }
  }
  std::printf("[ cuts ] %lld cut frames, same bytes and result at 2, 4 and 15 threads\n", static_cast<long long>(cuts));
}

// Damaged packet data (a few bytes changed past the tile-part header) fails
// tier-2 in the middle of code-block rows, where the band goes on as the
// one-thread decode does.
TEST_F(ParallelDecode, DamagedFramesGiveTheOneThreadBytesAndResult) {
  if (frames_->empty()) GTEST_SKIP() << "no frames: conformance codestreams and opj_compress both missing";
  std::mt19937 random(16);
  int64_t mutations = 0;
  for (const Frame& original : *frames_) {
    if (original.frame.size() < 128) continue;
    for (int n = 0; n < kMutationsPerFrame; ++n) {
      Frame frame = original;
      std::uniform_int_distribution<size_t> position(64, frame.frame.size() - 1);
      const int bytes = 1 + n % 3;
      for (int b = 0; b < bytes; ++b) frame.frame[position(random)] ^= static_cast<uint8_t>(1 + random() % 255);
      const std::string what = frame.name + " mutation " + std::to_string(n);
      if (!SameAtEveryThreadCount(frame, frame.frame.size(), n % 3, what)) return;
      ++mutations;
    }
  }
  std::printf("[ mutations ] %lld damaged frames, same bytes and result at 2, 4 and 15 threads\n",
              static_cast<long long>(mutations));
}

}  // namespace
}  // namespace txw2::test
