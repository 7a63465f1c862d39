// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/api/siz_setup.h"

#include <gtest/gtest.h>

#include "codec/common/result_codes.h"
#include "codec/params/param_store.h"

namespace txw2 {
namespace {

FrameDescriptor Descriptor(int32_t bitsPerPixel, int32_t samplingCode, int32_t width, int32_t height) {
  // The braces zero every field that is not set below.
  FrameDescriptor d{};
  d.size = 60;
  d.bitsPerPixel = bitsPerPixel;
  d.samplingCode = samplingCode;
  d.width = width;
  d.height = height;
  return d;
}

int32_t Read(ParamGroup* store, ParamKey key, int32_t row, int32_t field) {
  // No expectation in this file is -1, so a read that stores nothing shows up as a mismatch.
  int32_t v = -1;
  getInt(store, key, row, field, &v);
  return v;
}

TEST(SetupSiz, WritesTheGeometryOfTheDescriptor) {
  // Chroma sizes round up: 7 x 5 halved is 4 x 3, and quartered 2 x 2. Sampling code 0 gives the
  // same geometry as 111111. At 8 and 16 bits per pixel there is one component and the sampling
  // code is ignored, so rows 1 and 2 read back the full size with factor 1.
  struct Case {
    int32_t bitsPerPixel, samplingCode, width, height;
    int32_t csiz, depth;
    int32_t chromaHeight, chromaWidth, chromaFactor;  // rows 1 and 2 as read
  };
  const Case cases[] = {
      {24, 112222, 7, 5, 3, 8, 3, 4, 2},  {24, 114444, 7, 5, 3, 8, 2, 2, 4}, {24, 114444, 640, 480, 3, 8, 120, 160, 4},
      {24, 111111, 7, 5, 3, 8, 5, 7, 1},  {24, 0, 7, 5, 3, 8, 5, 7, 1},      {8, 112222, 7, 5, 1, 8, 5, 7, 1},
      {16, 114444, 7, 5, 1, 16, 5, 7, 1},
  };
  for (const Case& c : cases) {
    ParamGroup* store = createStore();
    ASSERT_EQ(SetupSiz(store, Descriptor(c.bitsPerPixel, c.samplingCode, c.width, c.height)), DEC_OK)
        << c.bitsPerPixel << "/" << c.samplingCode;
    int32_t v = -1;
    getInt(store, ParamKey::Csiz, 0, 0, &v);
    EXPECT_EQ(v, c.csiz);
    getInt(store, ParamKey::Ssiz_value, 0, 0, &v);
    EXPECT_EQ(v, c.depth);
    getInt(store, ParamKey::Ssiz_signe, 2, 0, &v);
    EXPECT_EQ(v, 0);
    getInt(store, ParamKey::XYsiz, 0, 1, &v);
    EXPECT_EQ(v, c.width);
    for (int32_t k = 1; k <= 2; ++k) {
      // Field 0 is vertical and field 1 horizontal, hence height before width.
      const int32_t expected[4] = {c.chromaHeight, c.chromaWidth, c.chromaFactor, c.chromaFactor};
      const int32_t got[4] = {Read(store, ParamKey::Canvas, k, 0), Read(store, ParamKey::Canvas, k, 1),
                              Read(store, ParamKey::XYRsiz, k, 0), Read(store, ParamKey::XYRsiz, k, 1)};
      for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(got[i], expected[i]) << c.samplingCode << " component " << k;
    }
    destroyGroup(store);
  }
}

// Zero and negative values are tried on both axes, one bad dimension per descriptor, so neither
// check can hide the other.
TEST(SetupSiz, ImpossibleGeometryFails) {
  for (const FrameDescriptor& d : {Descriptor(24, 111111, 0, 5), Descriptor(8, 0, 7, 0), Descriptor(24, 112222, -6, 5),
                                   Descriptor(24, 114444, 7, -1)}) {
    ParamGroup* store = createStore();
    EXPECT_EQ(SetupSiz(store, d), DEC_ERR_PARAM) << d.width << " x " << d.height;
    // The store still belongs to the caller when the setup fails.
    destroyGroup(store);
  }
}

}  // namespace
}  // namespace txw2
