// SPDX-License-Identifier: BSD-2-Clause
// A failed allocation anywhere in a frame decode ends it with DEC_ERR_MEMORY
// and leaves nothing allocated: the decode is run once to count its
// allocations, then once for every n with the n-th allocation failing. Each
// frame is decoded on the calling thread alone and with a thread pool of 1, 2
// and 4 workers lent to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"
#include "support/thread_pool.h"
#include "tests/security/heap_meter.h"
#include "tests/support/test_paths.h"
#include "tests/tools/frame_maker.h"

namespace txw2::test {
namespace {

struct Case {
  const char* name;
  int components;
  const char* opjArgs;     // a frame made by opj_compress from a 40 x 24 picture ...
  const char* reproducer;  // ... or one of ../shared/hostile-inputs (frame and descriptor block)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Input {
  std::vector<uint8_t> frame;
  FrameDescriptor descriptor{};
};

FrameDescriptor ForDecoding(FrameDescriptor descriptor, size_t frameBytes) {
  descriptor.stride = static_cast<int32_t>(RgbStride(descriptor.width));
  descriptor.inputLength = static_cast<uint32_t>(frameBytes);
  return descriptor;
}

// The case's frame, or why there is none.
bool Load(const Case& c, Input* input, std::string* missing) {
  if (c.reproducer != nullptr) {
    const std::string base = SourceDir() + "/../shared/hostile-inputs/" + c.reproducer;
    input->frame = ReadFile(base + ".frame");
    const std::vector<uint8_t> block = ReadFile(base + ".desc");
    if (input->frame.empty() || block.size() < 60) {
      *missing = "no " + base + ".frame and .desc";
      return false;
    }
    input->descriptor = ForDecoding(FrameDescriptorFromBlock(block.data()), input->frame.size());
    return true;
  }
  const MadeFrame made = MakeFrame(std::string("alloc_") + c.name, 40, 24, c.components, c.opjArgs);
  if (!made.ok()) {
    *missing = made.error;
    return false;
  }
  input->frame = made.frame;
  FrameDescriptor descriptor{};
  std::memcpy(&descriptor, made.descriptor.data(), sizeof descriptor);
  input->descriptor = ForDecoding(descriptor, made.frame.size());
  return true;
}

class AllocationFailure : public ::testing::TestWithParam<std::tuple<Case, int32_t>> {};

TEST_P(AllocationFailure, EveryFailedAllocationIsAResultAndFreesTheFrame) {
  const auto& [c, workers] = GetParam();
  Input input;
  std::string missing;
  if (!Load(c, &input, &missing)) GTEST_SKIP() << missing;
  const FrameDescriptor& descriptor = input.descriptor;
  // The pool's threads are started before anything is counted.
  std::unique_ptr<ThreadPool> pool = workers > 0 ? std::make_unique<ThreadPool>(workers) : nullptr;
  DecodeOptions options;
  options.taskRunner = pool.get();
  std::vector<uint8_t> picture(static_cast<size_t>(descriptor.stride) * descriptor.height);
  auto decode = [&] { return DecodeFrameWith(input.frame.data(), picture.data(), &descriptor, options); };

  // With workers, the runner's queue allocates as tasks come and go, so a
  // decode's count varies a little: the sweep goes up to the largest of a few.
  int64_t count = 0;
  std::vector<uint8_t> whole;
  for (int32_t run = 0; run < (workers > 0 ? 3 : 1); ++run) {
    const int64_t before = heap::Allocations();
    ASSERT_EQ(decode(), DEC_OK);
    count = std::max(count, heap::Allocations() - before);
    if (run == 0) whole = picture;
    EXPECT_TRUE(picture == whole) << "decode " << run << " differs from the first";
  }
  ASSERT_GT(count, 0);

  int64_t wrongResults = 0;
  int64_t leaks = 0;
  int64_t absorbed = 0;
  int64_t firstWrong = 0;
  int64_t firstLeak = 0;
  // TXW2_FAIL_ALLOCATION=n runs only that n: under LeakSanitizer the report
  // then names the allocation left behind.
  int64_t first = 1;
  int64_t last = count;
  if (const char* only = std::getenv("TXW2_FAIL_ALLOCATION")) first = last = std::atoll(only);
  for (int64_t n = first; n <= last; ++n) {
    const int64_t liveBefore = heap::LiveBlocks();
    std::fill(picture.begin(), picture.end(), uint8_t{0});
    heap::FailAllocation(n);
    const int32_t result = decode();
    heap::FailAllocation(0);
    // A runner that cannot queue a task runs it itself, and a decode with
    // workers may make fewer allocations than the largest count: such a
    // decode must still deliver the whole picture.
    const bool full = workers > 0 && result == DEC_OK && picture == whole;
    if (full) ++absorbed;
    if (result != DEC_ERR_MEMORY && !full && ++wrongResults == 1) firstWrong = n;
    if (heap::LiveBlocks() != liveBefore && ++leaks == 1) firstLeak = n;
  }
  EXPECT_EQ(wrongResults, 0) << "first at allocation " << firstWrong << " of " << count;
  EXPECT_EQ(leaks, 0) << "first at allocation " << firstLeak << " of " << count
                      << " (TXW2_FAIL_ALLOCATION=" << firstLeak << " replays it alone)";
  EXPECT_LT(absorbed, (last - first + 1) / 4) << "most failures must reach the decode";
  std::printf("[ %s, %d workers ] %lld allocations, each failed once (%lld absorbed by the runner)\n", c.name, workers,
              static_cast<long long>(count), static_cast<long long>(absorbed));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AllocationFailure,
    ::testing::Combine(::testing::Values(Case{"rgb_97", 3, "-I -r 20 -n 3", nullptr},
                                         Case{"grey_53_layers_precincts", 1, "-n 2 -r 8,2,1 -c [16,16],[16,16] -b 8,8",
                                              nullptr},
                                         Case{"rgb_53_tileparts_sop", 3, "-n 3 -SOP -EPH -TP R -p RPCL", nullptr},
                                         Case{"grey16_255x255", 1, nullptr, "F_grey16_255x255"}),
                       ::testing::Values(0, 1, 2, 4)),
    [](const ::testing::TestParamInfo<std::tuple<Case, int32_t>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param)) + "_workers";
    });

}  // namespace
}  // namespace txw2::test
