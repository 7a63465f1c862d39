// SPDX-License-Identifier: BSD-2-Clause
// Every reproducer of ../shared/hostile-inputs ends with a result code or an
// error exit, within a memory bound: the tool-level ones through the built
// tools (peak resident size from /usr/bin/time when it is there), the frame
// ones through the library (peak heap from the heap meter). A row whose input
// is missing is skipped. The FIFO reproducers (D, E) need a FIFO writer beside
// the tool and are left to the tests of the tools' input handling.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"
#include "support/thread_pool.h"
#include "tests/security/heap_meter.h"
#include "tests/support/exact_decode.h"
#include "tests/support/test_paths.h"
#include "tests/tools/tool_run.h"

namespace txw2::test {
namespace {

std::string HostileDir() { return SourceDir() + "/../shared/hostile-inputs/"; }

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kToolResidentLimitKiB = 1 << 20;  // 1 GiB
constexpr int64_t kLibraryHeapLimit = 256 * kMiB;

// ---- Tool rows: an error exit (or success), never a signal, in bounded memory.

struct ToolRow {
  const char* id;
  const char* tool;               // "dec" or "info"
  std::vector<std::string> args;  // "@" before a name: the reproducer's path
  int exitCode;
};

void PrintTo(const ToolRow& row, std::ostream* os) { *os << row.id; }

class ToolReproducer : public testing::TestWithParam<ToolRow> {};

TEST_P(ToolReproducer, EndsWithAnErrorExit) {
  const ToolRow& row = GetParam();
  const std::string dir = ScratchDir(std::string("hostile_inputs_") + row.id);
  std::vector<std::string> command;
  const bool timed = access("/usr/bin/time", X_OK) == 0;
  if (timed) command = {"/usr/bin/time", "-f", "%M", "-o", dir + "/resident.txt"};
  command.push_back(std::string(row.tool) == "dec" ? DecTool() : InfoTool());
  for (const std::string& arg : row.args) {
    if (arg[0] != '@') {
      command.push_back(arg);
      continue;
    }
    const std::string path = HostileDir() + arg.substr(1);
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << path;
    command.push_back(path);
  }
  const ToolRun run = RunTool(command, dir);
  EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
  EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
  if (timed) {
    // The last line; a failed command's status line comes before it.
    std::ifstream resident(dir + "/resident.txt");
    std::string line, last;
    while (std::getline(resident, line)) {
      if (!line.empty()) last = line;
    }
    const int64_t kib = std::atoll(last.c_str());
    std::printf("[ %s ] exit %d, peak resident %.1f MiB\n", row.id, run.exitCode, static_cast<double>(kib) / 1024);
    EXPECT_LE(kib, kToolResidentLimitKiB);
  }
}

// Exit 3 is the tools' refused input; 1 a frame that failed to decode.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolReproducer,
    testing::Values(
        ToolRow{
            "A_layers", "dec", {"@A_descriptor_715827883x1.avi", "--layers", "1", "-f", "nut", "-o", "/dev/null"}, 3},
        ToolRow{"A_region",
                "dec",
                {"@A_descriptor_715827883x1.avi", "--region", "0,0,715827883,1", "-f", "nut", "-o", "/dev/null"},
                3},
        ToolRow{
            "A_reduce", "dec", {"@A_descriptor_715827883x1.avi", "--reduce", "3", "-f", "nut", "-o", "/dev/null"}, 3},
        ToolRow{"A_host", "dec", {"@A_descriptor_715827883x1.avi", "-f", "nut", "-o", "/dev/null"}, 1},
        ToolRow{"B_codestream", "info", {"@B_codestream_715827883x1.j2k"}, 3},
        ToolRow{"B_frame", "info", {"@B_frame.txw2", "--descriptor", "@B_descriptor_715827883x1_rgb.desc"}, 3},
        ToolRow{"B_avi", "info", {"--json", "@B_descriptor_2147483647x1.avi", "--frame", "0"}, 3}),
    [](const testing::TestParamInfo<ToolRow>& info) { return std::string(info.param.id); });

// ---- Library rows: a result code, and no more heap than a bound.

struct LibraryRow {
  const char* id;
  const char* frame;
  const char* descriptorFile;  // nullptr: 24 bits, width x 1 below
  int32_t width;
  int32_t threads;
  int32_t expected;  // 0: any result code
  DecodeScope scope;
};

void PrintTo(const LibraryRow& row, std::ostream* os) { *os << row.id; }

// The frame of a TXW2 AVI: the payload of its first non-empty 00dc chunk.
std::vector<uint8_t> FirstAviFrame(const std::vector<uint8_t>& avi) {
  for (size_t at = 12; at + 8 <= avi.size(); ++at) {
    if (std::memcmp(avi.data() + at, "00dc", 4) != 0) continue;
    uint32_t bytes = 0;
    std::memcpy(&bytes, avi.data() + at + 4, 4);
    if (bytes > 0 && at + 8 + bytes <= avi.size()) {
      return std::vector<uint8_t>(avi.begin() + static_cast<ptrdiff_t>(at + 8),
                                  avi.begin() + static_cast<ptrdiff_t>(at + 8 + bytes));
    }
  }
  return {};
}

class LibraryReproducer : public testing::TestWithParam<LibraryRow> {};

TEST_P(LibraryReproducer, EndsWithAResultCode) {
  const LibraryRow& row = GetParam();
  std::vector<uint8_t> frame = ReadFile(HostileDir() + row.frame);
  if (frame.empty()) GTEST_SKIP() << "no " << row.frame;
  if (std::string(row.frame).ends_with(".avi")) frame = FirstAviFrame(frame);
  ASSERT_FALSE(frame.empty());
  FrameDescriptor d{};
  if (row.descriptorFile != nullptr) {
    const std::vector<uint8_t> block = ReadFile(HostileDir() + row.descriptorFile);
    if (block.size() < sizeof d) GTEST_SKIP() << "no " << row.descriptorFile;
    d = FrameDescriptorFromBlock(block.data());
  } else {
    d.size = sizeof d;
    d.bitsPerPixel = 24;
    d.samplingCode = kSamplingCodeFull;
    d.width = row.width;
    d.height = 1;
  }
  d.inputLength = static_cast<uint32_t>(frame.size());
  d.stride = static_cast<int32_t>(std::min<int64_t>(RgbStride(d.width), INT32_MAX & ~3));
  d.simdLevel = 2;
  std::unique_ptr<ThreadPool> pool;
  DecodeOptions options;
  options.scope = row.scope;
  options.taskRunner = row.threads > 1 ? PoolFor(&pool, row.threads) : nullptr;

  heap::ResetPeak();
  const int64_t live = heap::LiveBytes();
  // The fuzz harness's exactly sized picture (a mapping beyond 16 MiB, whose
  // untouched pages cost nothing); DecodeExactly's own buffers are on the heap.
  fuzz::FuzzFrame in;
  in.descriptor = d;
  in.frame = frame.data();
  in.frameLength = frame.size();
  const int32_t result = fuzz::DecodeExactly(in, 0, options);
  const int64_t peak = heap::Peak() - live;
  std::printf("[ %s ] result %d, peak heap %.1f MiB\n", row.id, result, static_cast<double>(peak) / kMiB);
  EXPECT_TRUE(result == DEC_OK || result < 0) << result;
  if (row.expected != 0) {
    EXPECT_EQ(result, row.expected);
  }
  EXPECT_EQ(heap::LiveBytes(), live) << "the decode left memory behind";
  EXPECT_LE(peak, kLibraryHeapLimit);
}

DecodeScope Layers(int32_t limit) {
  DecodeScope scope;
  scope.layerLimit = limit;
  return scope;
}
DecodeScope Region(int32_t x, int32_t y, int32_t width, int32_t height) {
  DecodeScope scope;
  scope.region = PictureRegion{x, y, width, height};
  return scope;
}

// A and B declare pictures whose rows do not fit the stride field: refused.
// A region of such a picture is its own small picture and decodes. G's and
// F's content is other work; here they only end with a result code.
INSTANTIATE_TEST_SUITE_P(
    Table, LibraryReproducer,
    testing::Values(
        LibraryRow{"A_layers", "A_descriptor_715827883x1.avi", nullptr, 715827883, 1, DEC_ERR_PARAM, Layers(1)},
        LibraryRow{"A_small_region", "A_descriptor_715827883x1.avi", nullptr, 715827883, 2, 0, Region(1000, 0, 64, 1)},
        LibraryRow{"B_frame", "B_frame.txw2", "B_descriptor_715827883x1_rgb.desc", 0, 1, DEC_ERR_PARAM, {}},
        LibraryRow{"B_frame_region", "B_frame.txw2", "B_descriptor_715827883x1_rgb.desc", 0, 3, 0,
                   Region(0, 0, 100, 1)},
        LibraryRow{"G_region", "G_grey8_160x90_97.frame", "G_grey8_160x90_97.desc", 0, 1, DEC_OK,
                   Region(159, 0, 1, 90)},
        LibraryRow{"F_pool", "F_grey16_255x255.frame", "F_grey16_255x255.desc", 0, 4, DEC_OK, {}}),
    [](const testing::TestParamInfo<LibraryRow>& info) { return std::string(info.param.id); });

// H: the decode fuzz target's input with a negative stride of 1.7e9 bytes
// over 197,632 rows. Its bottom-up picture needs more address space than the
// harness maps, so the harness leaves it undecoded; it must end cleanly.
TEST(HostileInputs, NegativeStrideFuzzInputEndsCleanly) {
  const std::vector<uint8_t> input = ReadFile(HostileDir() + "H_fuzz_negative_stride.bin");
  if (input.empty()) GTEST_SKIP() << "no H_fuzz_negative_stride.bin";
  fuzz::FuzzFrame in;
  ASSERT_TRUE(fuzz::ParseFuzzInput(input.data(), input.size(), &in));
  EXPECT_LT(in.descriptor.stride, 0);
  const int32_t result = fuzz::DecodeExactly(in);
  EXPECT_TRUE(result == fuzz::kNotDecoded || result == DEC_OK || result < 0) << result;
}

// The stride rule of the decode entry on a small frame (G's, 160 x 90 grey):
// a stride whose magnitude holds less than a row is refused with nothing
// written; a negative stride that holds a row lays the same rows out bottom-up.
TEST(HostileInputs, StrideMustHoldARowAndMayRunBottomUp) {
  const std::vector<uint8_t> frame = ReadFile(HostileDir() + "G_grey8_160x90_97.frame");
  const std::vector<uint8_t> block = ReadFile(HostileDir() + "G_grey8_160x90_97.desc");
  if (frame.empty() || block.size() < sizeof(FrameDescriptor)) GTEST_SKIP() << "no G reproducer";
  FrameDescriptor d = FrameDescriptorFromBlock(block.data());
  d.inputLength = static_cast<uint32_t>(frame.size());
  const int32_t rowBytes = static_cast<int32_t>(OutputRowBytes(d.bitsPerPixel, d.width));
  const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(d.height);

  std::vector<uint8_t> topDown(bytes, 0xA5);
  d.stride = rowBytes;
  ASSERT_EQ(DecodeFrame(frame.data(), topDown.data(), &d), DEC_OK);

  std::vector<uint8_t> bottomUp(bytes, 0xA5);
  d.stride = -rowBytes;
  ASSERT_EQ(DecodeFrame(frame.data(), bottomUp.data() + bytes - static_cast<size_t>(rowBytes), &d), DEC_OK);
  for (int32_t r = 0; r < d.height; ++r) {
    const uint8_t* top = topDown.data() + static_cast<size_t>(r) * rowBytes;
    const uint8_t* bottom = bottomUp.data() + static_cast<size_t>(d.height - 1 - r) * rowBytes;
    ASSERT_EQ(std::memcmp(top, bottom, static_cast<size_t>(rowBytes)), 0) << "row " << r;
  }

  for (int32_t stride : {rowBytes - 1, -(rowBytes - 1), 0, 1}) {
    std::vector<uint8_t> untouched(bytes, 0xA5);
    d.stride = stride;
    EXPECT_EQ(DecodeFrame(frame.data(), untouched.data() + bytes / 2, &d), DEC_ERR_PARAM) << "stride " << stride;
    EXPECT_EQ(untouched, std::vector<uint8_t>(bytes, 0xA5)) << "stride " << stride;
  }
  // The scoped entry applies the same rule to a picture of the full size.
  d.stride = rowBytes - 1;
  std::vector<uint8_t> scoped(bytes, 0xA5);
  EXPECT_EQ(DecodeFrameWith(frame.data(), scoped.data(), &d, DecodeOptions{}), DEC_ERR_PARAM);
}

}  // namespace
}  // namespace txw2::test
