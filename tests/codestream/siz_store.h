// SPDX-License-Identifier: BSD-2-Clause
// A parameter store with the SIZ values of a descriptor written out in full
// (image extent, origin, tile grid), as the SIZ finalisation leaves them.
#pragma once

#include <gtest/gtest.h>

#include "codec/common/result_codes.h"
#include "codec/frontend/api/frame_descriptor.h"
#include "codec/frontend/api/siz_setup.h"
#include "codec/params/param_store.h"

namespace txw2::test {

inline FrameDescriptor Descriptor(int32_t width, int32_t height, int32_t bitsPerPixel,
                                  int32_t sampling = kSamplingCodeFull) {
  FrameDescriptor d{};
  d.size = sizeof d;
  d.bitsPerPixel = bitsPerPixel;
  d.samplingCode = sampling;
  d.width = width;
  d.height = height;
  d.stride = static_cast<int32_t>(RgbStride(width));
  return d;
}

// Tile size 0 x 0: one tile over the image.
inline StorePtr SizStore(const FrameDescriptor& d, int32_t tileHeight = 0, int32_t tileWidth = 0) {
  StorePtr owned(createStore());
  ParamGroup* store = owned.get();
  setInt(store, ParamKey::Rsiz, 0, 0, 2);
  setInt(store, ParamKey::XYsiz, 0, 0, d.height);
  setInt(store, ParamKey::XYsiz, 0, 1, d.width);
  setInt(store, ParamKey::XYOsiz, 0, 0, 0);
  setInt(store, ParamKey::XYOsiz, 0, 1, 0);
  setInt(store, ParamKey::XYTOsiz, 0, 0, 0);
  setInt(store, ParamKey::XYTOsiz, 0, 1, 0);
  setInt(store, ParamKey::XYTsiz, 0, 0, tileHeight > 0 ? tileHeight : d.height);
  setInt(store, ParamKey::XYTsiz, 0, 1, tileWidth > 0 ? tileWidth : d.width);
  EXPECT_EQ(SetupSiz(store, d), DEC_OK);
  return owned;
}

}  // namespace txw2::test
