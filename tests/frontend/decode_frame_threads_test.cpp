// SPDX-License-Identifier: BSD-2-Clause
// Several frames decoded on several threads at once, each decode with its own
// codec objects: the only shared state is the MQ state table, built by the
// first decode of the process. Run under ThreadSanitizer by the "tsan" label.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "codec/frontend/api/decode_frame.h"
#include "tests/support/conform_case.h"
#include "tests/support/conform_run.h"
#include "tests/support/test_paths.h"

namespace txw2 {
namespace {

using test::Encoder;
using test::PreparedCase;
using test::SourceKind;
using test::SourceShape;

std::vector<uint8_t> Decode(const PreparedCase& prepared, int32_t simdLevel, int32_t* result) {
  FrameDescriptor descriptor = prepared.muxed.descriptor;
  descriptor.simdLevel = simdLevel;
  std::vector<uint8_t> picture(size_t(descriptor.stride) * descriptor.height, 0);
  *result = DecodeFrame(prepared.muxed.frame.data(), picture.data(), &descriptor);
  return picture;
}

TEST(DecodeFrameThreads, DifferentFramesOnManyThreadsDecodeAsAlone) {
  const struct {
    SourceShape source;
    const char* options;
  } kinds[] = {
      {{SourceKind::kYcc, 61, 47, 8, 2}, "-I -n 4 -q 40"},
      {{SourceKind::kRgb, 48, 40}, "-n 3"},
      {{SourceKind::kGrey, 64, 48, 8}, "-n 4 -M 63 -r 8,1"},
      {{SourceKind::kGrey, 33, 29, 16}, "-n 3"},
  };
  std::vector<PreparedCase> frames;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    PreparedCase prepared;
    bool muxMissing = false;
    std::string error;
    ASSERT_TRUE(PrepareCase(kinds[i].source, Encoder::kOpj, kinds[i].options, 0,
                            test::ScratchDir("decode_threads_" + std::to_string(i)), &prepared, &muxMissing, &error))
        << error;
    frames.push_back(std::move(prepared));
  }

  // The threads start first, so that the state table is built while they race.
  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  std::vector<std::vector<std::vector<uint8_t>>> got(kThreads);
  std::vector<int32_t> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const PreparedCase& frame = frames[size_t(t + round) % frames.size()];
        int32_t result = 0;
        got[t].push_back(Decode(frame, t % 3, &result));
        if (result != DEC_OK) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    for (int round = 0; round < kRounds; ++round) {
      int32_t result = 0;
      const std::vector<uint8_t> alone = Decode(frames[size_t(t + round) % frames.size()], t % 3, &result);
      EXPECT_TRUE(got[t][size_t(round)] == alone) << "thread " << t << " round " << round;
    }
  }
}

}  // namespace
}  // namespace txw2
