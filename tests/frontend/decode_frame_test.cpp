// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/api/decode_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/frontend/api/decode_options.h"

namespace txw2 {
namespace {

TEST(DecodeFrame, RefusesMissingArgumentsAndImpossibleGeometry) {
  FrameDescriptor d{};
  d.size = 60;
  d.bitsPerPixel = 24;
  d.samplingCode = 111111;
  d.width = 0;
  d.height = 4;
  const uint8_t input[4] = {0xFF, 0x90, 0, 10};
  d.inputLength = sizeof input;
  // The 0xAB fill makes a write visible: the single comparison at the end covers all the calls
  // that were given this buffer.
  std::vector<uint8_t> output(64, 0xAB);
  EXPECT_EQ(DecodeFrame(nullptr, output.data(), &d), DEC_ERR_PARAM);
  EXPECT_EQ(DecodeFrame(input, output.data(), nullptr), DEC_ERR_PARAM);
  EXPECT_EQ(DecodeFrame(input, output.data(), &d), DEC_ERR_PARAM) << "width 0 fails the SIZ set-up";
  EXPECT_EQ(output, std::vector<uint8_t>(64, 0xAB)) << "nothing written";
}

// The picture of a scope: reduced sizes round up from the full picture's
// ends, a region is cut from the reduced grid, and a smaller picture gets the
// RGB24 stride of its own width.
TEST(DecodeFrame, ScopedPictureGeometry) {
  FrameDescriptor d{};
  d.bitsPerPixel = 24;
  d.width = 61;
  d.height = 47;
  // Three bytes a pixel rounded up to a multiple of 4 give 184 for width 61, so 200 shows whether
  // the caller's stride was kept. A region that covers the whole picture keeps it too.
  d.stride = 200;  // wider than RgbStride(61): kept only at the full size
  // Both ends of a region are divided by 2^reduction and rounded up. With reduction 2, columns [3,
  // 10) become [1, 3) and rows [5, 9) become [2, 3), so the result is 2 by 1 at (1, 2) with stride
  // 8. A region left empty by this is refused.
  const struct {
    int32_t reduction;
    // The region with width 0x7FFFFFFF at x 1 ends at 2^31, past the signed 32-bit range, so the
    // bounds check must not depend on a wrapped sum.
    std::optional<PictureRegion> region;
    // A limit of 1 leaves the geometry unchanged, while 0 is refused.
    int32_t layerLimit;
    // x0 and y0 count reduced samples, not full-size ones.
    int32_t result, x0, y0, width, height, stride;
  } cases[] = {
      {0, std::nullopt, kAllLayers, DEC_OK, 0, 0, 61, 47, 200},
      {0, std::nullopt, 1, DEC_OK, 0, 0, 61, 47, 200},
      {1, std::nullopt, kAllLayers, DEC_OK, 0, 0, 31, 24, 96},
      {3, std::nullopt, kAllLayers, DEC_OK, 0, 0, 8, 6, 24},
      {32, std::nullopt, kAllLayers, DEC_OK, 0, 0, 1, 1, 4},
      {0, PictureRegion{0, 0, 61, 47}, kAllLayers, DEC_OK, 0, 0, 61, 47, 200},
      {0, PictureRegion{3, 5, 7, 2}, kAllLayers, DEC_OK, 3, 5, 7, 2, 24},
      {0, PictureRegion{60, 46, 1, 1}, kAllLayers, DEC_OK, 60, 46, 1, 1, 4},
      {2, PictureRegion{3, 5, 7, 4}, kAllLayers, DEC_OK, 1, 2, 2, 1, 8},
      {2, PictureRegion{3, 5, 7, 2}, kAllLayers, DEC_ERR_SCOPE, 0, 0, 0, 0, 0},  // rows [2, 2)
      {1, PictureRegion{1, 1, 1, 1}, kAllLayers, DEC_ERR_SCOPE, 0, 0, 0, 0, 0},  // [1, 1) on the reduced grid
      {1, PictureRegion{2, 2, 1, 1}, kAllLayers, DEC_OK, 1, 1, 1, 1, 4},
      {33, std::nullopt, kAllLayers, DEC_ERR_SCOPE, 0, 0, 0, 0, 0},
      {-1, std::nullopt, kAllLayers, DEC_ERR_SCOPE, 0, 0, 0, 0, 0},
      {0, std::nullopt, 0, DEC_ERR_SCOPE, 0, 0, 0, 0, 0},
      {0, PictureRegion{0, 0, 62, 1}, kAllLayers, DEC_ERR_SCOPE, 0, 0, 0, 0, 0},
      {0, PictureRegion{0, -1, 1, 1}, kAllLayers, DEC_ERR_SCOPE, 0, 0, 0, 0, 0},
      {0, PictureRegion{1, 1, 0, 1}, kAllLayers, DEC_ERR_SCOPE, 0, 0, 0, 0, 0},
      {0, PictureRegion{1, 1, 0x7FFFFFFF, 1}, kAllLayers, DEC_ERR_SCOPE, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // A case without a region is printed as -1,-1.
    SCOPED_TRACE(testing::Message() << "reduction " << c.reduction << " limit " << c.layerLimit << " region "
                                    << (c.region ? c.region->x : -1) << "," << (c.region ? c.region->y : -1));
    DecodeScope scope;
    scope.reduction = c.reduction;
    scope.region = c.region;
    scope.layerLimit = c.layerLimit;
    ScopedPicture picture;
    ASSERT_EQ(ScopedPictureOf(d, scope, &picture), c.result);
    // Refused cases carry zeros as fillers, which are not compared with the picture.
    if (c.result != DEC_OK) continue;
    EXPECT_EQ(picture.x0, c.x0);
    EXPECT_EQ(picture.y0, c.y0);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.stride, c.stride);
  }
}

}  // namespace
}  // namespace txw2
