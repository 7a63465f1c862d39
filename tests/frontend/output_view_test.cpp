// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/colour/output_view.h"

#include <gtest/gtest.h>

namespace txw2 {
namespace {

// The row layout read both ways: PixelsInStride is the most pixels whose row
// bytes a stride holds, at every depth the decoder writes.
TEST(OutputView, PixelsInStrideInvertsOutputRowBytes) {
  for (int32_t bits : {1, 8, 12, 16, 24, 25, 32}) {
    for (int32_t stride = 0; stride <= 64; ++stride) {
      const int32_t pixels = PixelsInStride(stride, bits);
      EXPECT_LE(OutputRowBytes(bits, pixels), stride) << bits << " bits, stride " << stride;
      EXPECT_GT(OutputRowBytes(bits, pixels + 1), stride) << bits << " bits, stride " << stride;
    }
  }
  EXPECT_EQ(OutputRowBytes(12, 3), 5) << "3 bytes for the pair, 2 for the last pixel";
  EXPECT_EQ(OutputRowBytes(10, 7), 0) << "depths outside the layout write nothing";
}

}  // namespace
}  // namespace txw2
