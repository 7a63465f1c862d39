// SPDX-License-Identifier: BSD-2-Clause
// The options entry beside DecodeFrame: the same decode, with what a caller
// may add to it. Default options give exactly DecodeFrame's result.
#pragma once

#include <cstdint>
#include <optional>

#include "codec/common/result_codes.h"
#include "codec/frontend/api/frame_descriptor.h"

namespace txw2 {

class TaskRunner;  // lends the decode worker threads; none means one thread

inline constexpr int32_t kAllLayers = 65535;
inline constexpr int32_t kMaxReduction = 32;

// A rectangle of the full-resolution picture, in pixels from its top left.
struct PictureRegion {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Which part of the frame to decode. The default is the whole frame: every
// resolution, the whole picture, every quality layer. Only the code-blocks
// and packets the scope needs are decoded; the others are parsed and dropped.
struct DecodeScope {
  // Resolution levels dropped from the top, 0 to the decomposition levels of
  // every component. A picture reduced by r is ceil(x1 / 2^r) - ceil(x0 / 2^r)
  // pixels wide (rows likewise; chroma keeps its sampling against luma).
  int32_t reduction = 0;
  // Inside the full-resolution picture, at least 1 x 1; none: the whole
  // picture. Under a reduction the picture is the region's rectangle on the
  // reduced grid, [ceil(x / 2^r), ceil((x + width) / 2^r)), which must not be empty.
  std::optional<PictureRegion> region;
  // Quality layers decoded, from 1; a limit above a frame's layers decodes them all.
  int32_t layerLimit = kAllLayers;
};

struct DecodeOptions {
  TaskRunner* taskRunner = nullptr;
  DecodeScope scope;
};

// The output picture of a scope: its place in the reduced picture, its size,
// and the stride its rows are written with. A picture of the full size keeps
// the descriptor's stride; a smaller one gets the RGB24 stride of its own
// width (RgbStride), the rule by which the descriptor's stride follows from the
// full width.
struct ScopedPicture {
  int32_t x0 = 0;  // first column and row on the reduced grid
  int32_t y0 = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

// DEC_OK and the geometry; DEC_ERR_SCOPE for a reduction outside 0 to 32, an
// empty region or one reaching outside the picture, a region that vanishes
// under the reduction, or a layer limit below 1; DEC_ERR_PARAM for a picture
// without pixels, or one smaller than the frame whose RGB24 stride does not fit
// in 32 bits. Whether the reduction fits the frame's decomposition levels
// is only known once the frame is opened (DecodeFrameWith checks it).
int32_t ScopedPictureOf(const FrameDescriptor& descriptor, const DecodeScope& scope, ScopedPicture* picture);

// DecodeFrame with options; DecodeFrameWith(input, output, descriptor, {})
// is DecodeFrame(input, output, descriptor). The output holds the scope's
// picture (ScopedPictureOf): row r at output + r * its stride, which may be
// negative (a bottom-up layout, output then pointing at the buffer's last row).
// A bad scope returns DEC_ERR_SCOPE before anything is written, also when the
// reduction exceeds the decomposition levels of a component; so does
// DEC_ERR_PARAM for a picture whose stride holds less than a row in magnitude,
// or whose rows would reach beyond what a pointer can address.
int32_t DecodeFrameWith(const uint8_t* input, uint8_t* output, const FrameDescriptor* descriptor,
                        const DecodeOptions& options);

}  // namespace txw2
