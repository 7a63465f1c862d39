// SPDX-License-Identifier: BSD-2-Clause
// What a host's media type declares cannot make the transform decode more
// than its output sample takes, or write outside it: a descriptor picture
// whose rows do not fit the sample, or whose depth writes nothing, is not
// decoded, and the frame is delivered as a failed one (the sample as the host
// gave it). Time and peak heap are printed, never asserted.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/security/heap_meter.h"
#include "tests/support/test_paths.h"
#include "tests/transform/host_fixture.h"

namespace txw2::test {
namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

struct Row {
  const char* id;
  const char* frame;
  LONG inputWidth;  // the input type's frame size
  LONG inputHeight;
  int32_t bits;  // the descriptor's picture
  int32_t width;
  int32_t height;
  DWORD outputBytes;  // 0: the negotiated frame size
};

class HostileGeometry : public ::testing::TestWithParam<Row> {};

TEST_P(HostileGeometry, NothingIsWrittenOutsideOrForNothing) {
  const Row& row = GetParam();
  const std::vector<uint8_t> frame = ReadFile(SourceDir() + "/../shared/hostile-geometry/" + row.frame);
  if (frame.empty()) GTEST_SKIP() << "no hostile-geometry frames";
  InputTypeFields fields;
  fields.width = row.inputWidth;
  fields.height = row.inputHeight;
  fields.trailing = DescriptorBlock(row.bits, kSamplingCodeFull, row.width, row.height);
  ComRef<IMFTransform> transform = NegotiatedTransform(fields);
  ASSERT_TRUE(transform);
  MFT_OUTPUT_STREAM_INFO info{};
  ASSERT_EQ(transform->GetOutputStreamInfo(0, &info), S_OK);
  const DWORD capacity = row.outputBytes != 0 ? row.outputBytes : info.cbSize;
  ComRef<IMFSample> output = MakeOutputSample(capacity, 0xA5);
  ASSERT_EQ(transform->ProcessInput(0, MakeSample(frame).Get(), 0), S_OK);

  heap::ResetPeak();
  const int64_t live = heap::LiveBytes();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Decode(transform.Get(), output.Get()), S_OK);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t peak = heap::Peak() - live;
  std::printf("[ %s ] %.3f s, peak heap %.1f MiB, output sample %lu bytes\n", row.id, seconds,
              static_cast<double>(peak) / kMiB, static_cast<unsigned long>(capacity));

  const std::vector<uint8_t> bytes = BufferBytes(output.Get());
  int64_t written = 0;
  for (uint8_t b : bytes) written += b != 0xA5;
  EXPECT_EQ(written, 0) << "a picture that does not fit the sample is not decoded into it";
  EXPECT_LE(peak, 128 * kMiB);
}

INSTANTIATE_TEST_SUITE_P(
    Declared, HostileGeometry,
    ::testing::Values(
        Row{"F2_1x1_type_8388608x1_10bit", "f2_frame_64x64_blocks.bin", 1, 1, 10, 8388608, 1, 0},
        Row{"F2_1x1_type_8388608x1_rgb", "f2_frame_64x64_blocks.bin", 1, 1, 24, 8388608, 1, 0},
        Row{"F2_1x1024_type_200000x1024_10bit", "f2_frame_4x1024_blocks.bin", 1, 1024, 10, 200000, 1024, 0},
        Row{"F2_16x16_type_16x16_11bit_writes_nothing", "f2_frame_64x64_blocks.bin", 16, 16, 11, 16, 16, 0},
        Row{"F6_16KB_sample_65535x4096_10bit", "f6_precincts_1x1_levels0.bin", 64, 64, 10, 65535, 4096, 16384},
        Row{"F6_16KB_sample_65535x4096_8bit", "f6_precincts_1x1_levels0.bin", 64, 64, 8, 65535, 4096, 16384}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.id); });

// A bitmap height of INT_MIN in the format block: the type is judged without
// overflow on the way through the media-type conversions.
TEST(HostileGeometry, BitmapHeightIntMin) {
  ComRef<IMFTransform> transform = CreateTransform();
  ASSERT_TRUE(transform);
  InputTypeFields fields;
  fields.height = INT_MIN;
  const HRESULT hr = transform->SetInputType(0, MakeInputType(fields).Get(), 0);
  EXPECT_TRUE(hr == S_OK || hr == MF_E_INVALIDMEDIATYPE) << std::hex << hr;
}

}  // namespace
}  // namespace txw2::test
