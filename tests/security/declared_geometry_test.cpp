// SPDX-License-Identifier: BSD-2-Clause
// What a file or a host declares (picture size, depth, input length) cannot
// crash the decoder, exhaust it or make it write outside a buffer: each
// reproducer of ../shared/hostile-geometry ends with a result code or a failed
// frame, within a heap bound. Time and peak heap are printed, never asserted.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/colour/output_view.h"
#include "tests/security/heap_meter.h"
#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

std::string HostileDir() { return SourceDir() + "/../shared/hostile-geometry/"; }

constexpr int64_t kMiB = int64_t{1} << 20;

// The descriptor of a 64-byte block file, or of the given fields.
FrameDescriptor Descriptor(int32_t bits, int32_t width, int32_t height, uint32_t inputLength) {
  FrameDescriptor d{};
  d.size = 60;
  d.bitsPerPixel = bits;
  d.samplingCode = 111111;
  d.width = width;
  d.height = height;
  d.stride = static_cast<int32_t>(std::min<int64_t>(RgbStride(width), INT32_MAX & ~3));
  d.inputLength = inputLength;
  d.simdLevel = 2;
  return d;
}

struct Row {
  const char* id;
  const char* frame;
  const char* descriptorFile;  // nullptr: the fields below
  int32_t bits;
  int32_t width;
  int32_t height;
  int32_t expected;  // 0: any result code
  bool heapBound;    // held to three times the picture plus 128 MiB
};

// The picture the decoder writes: the bytes of its rows, not the stride's.
int64_t PictureBytes(const FrameDescriptor& d) {
  return OutputRowBytes(d.bitsPerPixel == 24 ? 24 : d.bitsPerPixel, d.width) * d.height;
}

class Reproducer : public ::testing::TestWithParam<Row> {};

TEST_P(Reproducer, EndsWithAResultCode) {
  const Row& row = GetParam();
  const std::vector<uint8_t> frame = ReadFile(HostileDir() + row.frame);
  if (frame.empty()) GTEST_SKIP() << "no " << HostileDir() << row.frame;
  FrameDescriptor d = Descriptor(row.bits, row.width, row.height, static_cast<uint32_t>(frame.size()));
  if (row.descriptorFile != nullptr) {
    const std::vector<uint8_t> block = ReadFile(HostileDir() + row.descriptorFile);
    if (block.size() < sizeof d) GTEST_SKIP() << "no " << row.descriptorFile;
    std::memcpy(&d, block.data(), sizeof d);
    d.stride = static_cast<int32_t>(std::min<int64_t>(RgbStride(d.width), INT32_MAX & ~3));
    d.inputLength = static_cast<uint32_t>(frame.size());
  }
  // The caller's picture: stride x height, pages touched only where written.
  const size_t bytes = static_cast<size_t>(d.stride) * static_cast<size_t>(std::max(d.height, 1));
  void* picture = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(picture, MAP_FAILED);

  heap::ResetPeak();
  const int64_t live = heap::LiveBytes();
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = DecodeFrame(frame.data(), static_cast<uint8_t*>(picture), &d);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t peak = heap::Peak() - live;
  munmap(picture, bytes);

  std::printf("[ %s ] result %d, %.2f s, peak heap %.1f MiB (picture %.1f MiB)\n", row.id, result, seconds,
              static_cast<double>(peak) / kMiB, static_cast<double>(PictureBytes(d)) / kMiB);
  if (row.expected != 0) {
    EXPECT_EQ(result, row.expected);
  }
  EXPECT_TRUE(result == DEC_OK || result < 0);
  EXPECT_EQ(heap::LiveBytes(), live) << "the decode left memory behind";
  if (row.heapBound) {
    EXPECT_LE(peak, 3 * PictureBytes(d) + 128 * kMiB);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, Reproducer,
    ::testing::Values(
        Row{"F1_depth_int_min", "f1_frame.bin", "f1_descriptor_bpp_int_min.bin", 0, 0, 0, DEC_ERR_PARAM, false},
        Row{"F2_wide_rgb", "f2_frame_64x64_blocks.bin", nullptr, 24, 8388608, 1, 0, false},
        Row{"F2_wide_10bit", "f2_frame_64x64_blocks.bin", nullptr, 10, 8388608, 1, 0, false},
        Row{"F2_200000x1024_10bit", "f2_frame_4x1024_blocks.bin", "f2_descriptor_200000x1024_bpp10.bin", 0, 0, 0, 0,
            false},
        Row{"F2_131072x1024_rgb", "f2_frame_4x1024_blocks.bin", nullptr, 24, 131072, 1024, 0, false},
        Row{"F3_width_2e31", "f3_frame.bin", nullptr, 24, INT32_MAX, 1, DEC_ERR_PARAM, false},
        Row{"F6_precincts_1x1", "f6_precincts_1x1_levels0.bin", nullptr, 8, 8192, 8192, 0, true},
        Row{"F6_blocks_4x4", "f6_blocks_4x4.bin", nullptr, 24, 16384, 16384, 0, true},
        Row{"F6_precincts_2x2_levels5", "f6_precincts_2x2_levels5.bin", nullptr, 16, 16384, 16384, 0, true}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.id); });

// F4: an input length of 2^31 and more. The frame sits at the start of a 3 GiB
// anonymous mapping whose other pages are never touched unless read.
TEST(DeclaredGeometry, InputLengthBeyond2e31) {
  const std::vector<uint8_t> frame = ReadFile(HostileDir() + "f2_frame_64x64_blocks.bin");
  if (frame.empty()) GTEST_SKIP() << "no hostile-geometry frames";
  const size_t length = size_t{3} << 30;
  void* input = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (input == MAP_FAILED) GTEST_SKIP() << "no 3 GiB of address space";
  std::memcpy(input, frame.data(), frame.size());
  for (int32_t bits : {24, 8}) {
    const FrameDescriptor d = Descriptor(bits, 16, 16, static_cast<uint32_t>(length));
    std::vector<uint8_t> picture(static_cast<size_t>(d.stride) * d.height);
    const int32_t result = DecodeFrame(static_cast<uint8_t*>(input), picture.data(), &d);
    EXPECT_TRUE(result == DEC_OK || result < 0) << result;
  }
  munmap(input, length);
}

}  // namespace
}  // namespace txw2::test
