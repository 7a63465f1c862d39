// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/api/frame_descriptor.h"

#include <gtest/gtest.h>

namespace txw2 {
namespace {

TEST(RgbStride, RoundsThreeBytesPerPixelUpToFourByteRows) {
  struct Case {
    int64_t width, stride;
  };
  // Width 5 needs 15 bytes and pads to 16, 641 needs 1923 and pads to 1924; widths 4, 640 and 1920
  // need no padding.
  for (const Case& c : {Case{1, 4}, Case{2, 8}, Case{4, 12}, Case{5, 16}, Case{640, 1920}, Case{641, 1924},
                        Case{1920, 5760}, Case{0, 0}}) {
    EXPECT_EQ(RgbStride(c.width), c.stride) << "width " << c.width;
  }
}

}  // namespace
}  // namespace txw2
