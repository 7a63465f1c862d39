// SPDX-License-Identifier: BSD-2-Clause
// Conversion of coefficient words into band line samples.
#include <gtest/gtest.h>

#include <vector>

#include "codec/blockdec/dequant/dequantise.h"

namespace txw2 {
namespace {

constexpr uint32_t kSign = 0x80000000u;

TEST(Dequantise, ReversibleCases) {
  struct Case {
    uint32_t word;
    int32_t t;
    int32_t expected;
  } const cases[] = {
      {kSign, 23, 0},                // negative zero
      {0x007FFFFFu, 23, 0},          // magnitude only below bit t
      {kSign | 0x007FFFFFu, 23, 0},  // ... of either sign
      {0x00C00000u, 23, 1},          // the integer bit kept, the half dropped
      {kSign | 0x01C00000u, 23, -3},
      {0x40000000u, 0, 0x40000000},                          // Mb = 31
      {0x00000003u, -2, 12},                                 // Mb above 31: shifted left
      {0x7FFFFFFFu, 32, 0},                                  // Mb = -1
      {0x7FFFFFFFu, -6, static_cast<int32_t>(0xFFFFFFC0u)},  // wraps to 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertReversible(c.word, c.t), c.expected) << std::hex << c.word << " t " << c.t;
  }
  // 16-bit lines keep the low 16 bits.
  EXPECT_EQ(static_cast<int16_t>(ConvertReversible(0x40000000u, 14)), 0);
}

TEST(Dequantise, IrreversibleFixedPoint) {
  // Mb = 9, f = 1 / 512: a coefficient of integer value 256 is 0.5, that is 4096.
  const BlockConversion c = MakeConversion(9, 9, LineFormat::kFixed16, 1.0f / 512.0f);
  EXPECT_EQ(c.multiplier, 16384);
  EXPECT_EQ(ConvertFixed16(256u << 22, c.multiplier), 4096);
  EXPECT_EQ(ConvertFixed16(kSign | (256u << 22), c.multiplier), -4096);
  // v = 32767: the rounding term alone, (0 x M + 32768) >> 16 = 0.
  EXPECT_EQ(ConvertFixed16(32767u, c.multiplier), 0);
  EXPECT_EQ(ConvertFixed16(kSign, c.multiplier), 0);
  // A multiplier beyond 32 bits saturates instead of overflowing the conversion.
  EXPECT_EQ(MakeConversion(37, 37, LineFormat::kFixed16, 1000.0f).multiplier, INT32_MAX);
  EXPECT_EQ(MakeConversion(37, 37, LineFormat::kFixed16, -1000.0f).multiplier, INT32_MIN);
}

TEST(Dequantise, IrreversibleFloat) {
  const BlockConversion c = MakeConversion(9, 9, LineFormat::kFloat, 1.0f / 512.0f);
  EXPECT_FLOAT_EQ(ConvertFloat(256u << 22, c.gain), 0.5f);
  EXPECT_FLOAT_EQ(ConvertFloat(kSign | (256u << 22), c.gain), -0.5f);
  const BlockConversion high = MakeConversion(33, 33, LineFormat::kFloat, 1.0f);
  EXPECT_FLOAT_EQ(ConvertFloat(1u, high.gain), 4.0f);
}

void FillJob(CodeBlockJob& job, int32_t width, int32_t height, const std::vector<uint32_t>& words) {
  job.width = width;
  job.height = height;
  job.windowRows = height;
  job.windowColumns = width;
  job.passCount = 1;
  ReserveJobCoefficients(&job, static_cast<int32_t>(words.size()));
  std::copy(words.begin(), words.end(), job.coefficients);
}

// A code-block coded with ROI shift 1 (one more bit-plane) gives its region
// coefficients divided by 2 and keeps its background (ISO/IEC 15444-1 H.1).
TEST(Dequantise, MaxShiftRegionOfInterest) {
  // Mb = 2, R = 1: K = 3 coded planes, top plane at bit 30.
  // Region value 3, coded doubled as 6 (binary 110): word 6 << 28.
  // Background value 1, coded as 1 (binary 001): word 1 << 28.
  const std::vector<uint32_t> words = {6u << 28, kSign | (1u << 28), 4u << 28, 0u};
  CodeBlockJob job;
  FillJob(job, 4, 1, words);
  int16_t line[8] = {};
  void* lines[1] = {line};
  ConvertBlockLines(MakeConversion(2, 3, LineFormat::kInt16, 0.0f), DecodedBlockOf(job), lines, 0);
  EXPECT_EQ(line[0], 3);
  EXPECT_EQ(line[1], -1);
  EXPECT_EQ(line[2], 2);
  EXPECT_EQ(line[3], 0);
  // Without the shift nothing changes: the same words over 3 planes.
  ConvertBlockLines(MakeConversion(3, 3, LineFormat::kInt16, 0.0f), DecodedBlockOf(job), lines, 0);
  EXPECT_EQ(line[0], 6);
  EXPECT_EQ(line[1], -1);
}

// The background test at its edges: a magnitude of exactly 2^t (t = 31 - Mb)
// is region and stays; one below is background and is scaled by 2^R, with
// the sign kept and the magnitude saturating.
TEST(Dequantise, RoiRescaleBoundaries) {
  const struct {
    uint32_t word;
    int32_t mb, r;
    uint32_t expected;
  } cases[] = {
      {1u << 29, 2, 1, 1u << 29},                      // 2^t: region
      {(1u << 29) + 1, 2, 1, (1u << 29) + 1},          // above 2^t: region
      {(1u << 29) - 1, 2, 1, ((1u << 29) - 1) << 1},   // just below: background
      {kSign | (1u << 28), 2, 1, kSign | (1u << 29)},  // sign kept
      {(1u << 29) - 1, 2, 3, 0x7FFFFFFFu},             // saturates
      {kSign | 1u, 2, 40, kSign | 0x7FFFFFFFu},        // shift beyond the word
      {1u << 28, 2, 0, 1u << 28},                      // no region of interest
      {0u, 2, 1, 0u},
      {5u, 31, 2, 5u},  // t = 0: nothing is background
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoiRescale(c.word, c.mb, c.r), c.expected)
        << std::hex << c.word << " Mb " << std::dec << c.mb << " R " << c.r;
  }
}

TEST(Dequantise, WindowAndZeroFill) {
  // A 4 x 3 block whose window is rows 1..2, columns 1..2, written at column 3.
  std::vector<uint32_t> words(12);
  for (uint32_t i = 0; i < 12; ++i) words[i] = i << 23;  // Mb = 8: value i
  CodeBlockJob job;
  FillJob(job, 4, 3, words);
  job.windowRow = 1;
  job.windowColumn = 1;
  job.windowRows = 2;
  job.windowColumns = 2;
  int32_t rows[2][8];
  for (auto& row : rows) std::fill(row, row + 8, -1);
  void* lines[2] = {rows[0], rows[1]};
  ConvertBlockLines(MakeConversion(8, 8, LineFormat::kInt32, 0.0f), DecodedBlockOf(job), lines, 3);
  EXPECT_EQ(std::vector<int32_t>(rows[0], rows[0] + 6), (std::vector<int32_t>{-1, -1, -1, 5, 6, -1}));
  EXPECT_EQ(std::vector<int32_t>(rows[1], rows[1] + 6), (std::vector<int32_t>{-1, -1, -1, 9, 10, -1}));
  job.passCount = 0;
  ConvertBlockLines(MakeConversion(8, 8, LineFormat::kInt32, 0.0f), DecodedBlockOf(job), lines, 3);
  EXPECT_EQ(rows[0][3], 0);
  EXPECT_EQ(rows[1][4], 0);
  EXPECT_EQ(rows[0][2], -1);
}

}  // namespace
}  // namespace txw2
