// A failed allocation anywhere in a frame decode ends it with DEC_ERR_MEMORY
// and leaves nothing allocated: the decode is run once to count its
// allocations, then once for every n with the n-th allocation failing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_frame.h"
#include "tests/security/heap_meter.h"
#include "tests/tools/frame_maker.h"

namespace txw2::test {
namespace {

FrameDescriptor DescriptorOf(const MadeFrame& made) {
  FrameDescriptor descriptor{};
  std::memcpy(&descriptor, made.descriptor.data(), sizeof descriptor);
  descriptor.stride = static_cast<int32_t>(RgbStride(descriptor.width));
  descriptor.inputLength = static_cast<uint32_t>(made.frame.size());
  return descriptor;
}

struct Case {
  const char* name;
  int components;
  const char* opjArgs;
};

class AllocationFailure : public ::testing::TestWithParam<Case> {};

TEST_P(AllocationFailure, EveryFailedAllocationIsAResultAndFreesTheFrame) {
  const Case& c = GetParam();
  const MadeFrame made = MakeFrame(std::string("alloc_") + c.name, 40, 24, c.components, c.opjArgs);
  if (!made.ok()) GTEST_SKIP() << made.error;
  const FrameDescriptor descriptor = DescriptorOf(made);
  std::vector<uint8_t> picture(static_cast<size_t>(descriptor.stride) * descriptor.height);

  const int64_t before = heap::Allocations();
  const int32_t whole = DecodeFrame(made.frame.data(), picture.data(), &descriptor);
  const int64_t count = heap::Allocations() - before;
  ASSERT_EQ(whole, DEC_OK);
  ASSERT_GT(count, 0);

  int64_t wrongResults = 0;
  int64_t leaks = 0;
  int64_t firstWrong = 0;
  int64_t firstLeak = 0;
  // TXW2_FAIL_ALLOCATION=n runs only that n: under LeakSanitizer the report
  // then names the allocation left behind.
  int64_t first = 1;
  int64_t last = count;
  if (const char* only = std::getenv("TXW2_FAIL_ALLOCATION")) first = last = std::atoll(only);
  for (int64_t n = first; n <= last; ++n) {
    const int64_t liveBefore = heap::LiveBlocks();
    heap::FailAllocation(n);
    const int32_t result = DecodeFrame(made.frame.data(), picture.data(), &descriptor);
    heap::FailAllocation(0);
    if (result != DEC_ERR_MEMORY && ++wrongResults == 1) firstWrong = n;
    if (heap::LiveBlocks() != liveBefore && ++leaks == 1) firstLeak = n;
  }
  EXPECT_EQ(wrongResults, 0) << "first at allocation " << firstWrong << " of " << count;
  EXPECT_EQ(leaks, 0) << "first at allocation " << firstLeak << " of " << count
                       << " (TXW2_FAIL_ALLOCATION=" << firstLeak << " replays it alone)";
  std::printf("[ %s ] %lld allocations, each failed once\n", c.name, static_cast<long long>(count));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AllocationFailure,
    ::testing::Values(Case{"rgb_97", 3, "-I -r 20 -n 3"},
                      Case{"grey_53_layers_precincts", 1, "-n 2 -r 8,2,1 -c [16,16],[16,16] -b 8,8"},
                      Case{"rgb_53_tileparts_sop", 3, "-n 3 -SOP -EPH -TP R -p RPCL"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace txw2::test
