// SPDX-License-Identifier: BSD-2-Clause
// Geometry checks of the transform: the sizes it derives from a media type,
// and whether the picture a frame descriptor describes fits the output buffer.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "codec/common/picture_geometry.h"
#include "codec/frontend/api/frame_descriptor.h"
#include "codec/frontend/colour/output_view.h"

namespace txw2 {

// Bytes of one decoded frame of the bitmap header's geometry; -1 when the width
// or the height is 0 or negative width, or when the stride or the frame size
// leaves 32 bits.
constexpr int64_t OutputFrameBytes(int64_t width, int64_t height, int64_t bitCount) {
  if (width <= 0 || height == 0 || bitCount <= 0) return -1;
  int64_t stride = PaddedRowStride(width, bitCount);
  int64_t rows = height < 0 ? -height : height;
  if (stride > UINT32_MAX || stride * rows > UINT32_MAX) return -1;
  return stride * rows;
}

// True when the decode of `descriptor` is worth running and every row it
// writes lies inside a buffer of `bufferBytes` bytes: the picture is at least
// 1 x 1, its depth writes something, a row fits the stride, and the last row
// ends inside the buffer. A depth that writes no bytes would cost a whole
// decode for nothing (and its declared width is then bounded by nothing).
constexpr bool DescriptorFitsOutput(const FrameDescriptor& descriptor, uint32_t bufferBytes) {
  if (descriptor.stride <= 0 || OutputRowBytes(descriptor.bitsPerPixel, 1) <= 0) return false;
  PictureSpan span;
  return FitPicture(descriptor.bitsPerPixel, descriptor.width, descriptor.height, descriptor.stride, INT32_MAX,
                    bufferBytes, &span) == PictureFit::kFits;
}

}  // namespace txw2
