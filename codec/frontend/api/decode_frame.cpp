// SPDX-License-Identifier: BSD-2-Clause
#include "codec/frontend/api/decode_frame.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "codec/blockdec/entropy/mq_decoder.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/geometry.h"
#include "codec/codestream/tile_component.h"
#include "codec/codestream/tile_walk.h"
#include "codec/common/int_math.h"
#include "codec/common/picture_geometry.h"
#include "codec/frontend/api/decode_options.h"
#include "codec/frontend/api/drivers.h"
#include "codec/frontend/api/open_codestream.h"
#include "codec/frontend/api/siz_setup.h"
#include "codec/frontend/colour/output_view.h"
#include "codec/params/finalise.h"
#include "codec/params/param_store.h"

namespace txw2 {
namespace {

// The LL band's relative step for a quantisation selector: the decimal
// constants 0.000488, 0.000976 and 0.001952 rounded to single precision.
// Other selectors leave the step to the finalisation.
bool SelectorStep(int32_t selector, float* step) {
  switch (selector) {
    case 1:
      *step = std::bit_cast<float>(0x39FFDA40u);
      return true;
    case 2:
    case 3:
      *step = std::bit_cast<float>(0x3A7FDA40u);
      return true;
    case 4:
    case 5:
      *step = std::bit_cast<float>(0x3AFFDA40u);
      return true;
    default:
      return false;
  }
}

// Derived quantisation with the stream's base step, then the defaults and
// derived values of the whole store.
void OverrideQuantisation(ParamGroup* store, int32_t selector) {
  ParamGroup* qcd = findClass(store, kClassQcd);
  if (qcd != nullptr) {
    setBool(qcd, ParamKey::Sqcd_D, 0, 0, true);
    float step = 0;
    if (SelectorStep(selector, &step)) setFloat(qcd, ParamKey::Sqcd_S, 0, 0, step);
  }
  finaliseAll(store);  // only the SIZ finalisation can fail, and it has passed
}

// v on the grid reduced r times: ceil(v / 2^r), as the resolutions' own edges.
int64_t Reduced(int64_t v, int32_t r) { return CeilDiv(v, int64_t{1} << r); }

// First component 0, up to three components, the scope's reduction and layer
// limit, and as window the region on the reference grid. Subsampled chroma
// is converted from the chroma sample that covers the picture's first pixel,
// so the window starts on the chroma grid: on the reduced grid its first
// column is the picture's first column rounded down to a multiple of the
// largest chroma factor (rows likewise). The view learns what lies before the
// picture, and where its converted rows and columns lie in the whole picture.
void SetScope(Codestream* cs, const DecodeScope& scope, const ScopedPicture& picture, OutputView* view) {
  const int32_t count = cs->csiz < 3 ? cs->csiz : 3;
  int32_t factorY = 1;
  int32_t factorX = 1;
  for (int32_t c = 0; c < count; ++c) {
    factorY = std::max(factorY, cs->yRsiz[static_cast<size_t>(c)]);
    factorX = std::max(factorX, cs->xRsiz[static_cast<size_t>(c)]);
  }
  const int32_t r = scope.reduction;
  const int64_t y0 = picture.y0 / factorY * int64_t{factorY};
  const int64_t x0 = picture.x0 / factorX * int64_t{factorX};
  view->skipRows = static_cast<int32_t>(picture.y0 - y0);
  view->skipColumns = static_cast<int32_t>(picture.x0 - x0);
  view->rows = picture.height;
  view->columns = picture.width;
  // The converters keep the whole picture's grouping of rows and columns.
  view->firstRow = static_cast<int32_t>(y0);
  view->firstColumn = static_cast<int32_t>(x0);
  view->pictureRows = static_cast<int32_t>(Reduced(cs->height, r));
  view->pictureColumns = static_cast<int32_t>(Reduced(cs->width, r));
  const PictureRegion region = scope.region.value_or(PictureRegion{0, 0, cs->width, cs->height});
  Rect window;
  window.y0 = static_cast<int32_t>(cs->yOsiz + (y0 << r));
  window.x0 = static_cast<int32_t>(cs->xOsiz + (x0 << r));
  window.height = static_cast<int32_t>(cs->yOsiz + int64_t{region.y} + region.height - window.y0);
  window.width = static_cast<int32_t>(cs->xOsiz + int64_t{region.x} + region.width - window.x0);
  SetDecodingScope(cs, 0, count, r, std::min(scope.layerLimit, kNoLayerLimit), window);
}

// The reduction must leave every scope component a resolution to decode.
bool ReductionFits(const Tile* tile, int32_t reduction) {
  const int32_t count = std::min(tile->componentCount, tile->codestream->componentCount);
  for (int32_t c = 0; c < count; ++c) {
    if (tile->components == nullptr || tile->components[c].levels < reduction) return false;
  }
  return true;
}

int32_t DecodeTile(Codestream* cs, uint8_t* output, const FrameDescriptor& descriptor, const DecodeScope& scope,
                   OutputView view, TaskRunner* runner, Tile** tile) {
  *tile = FetchTile(cs, 0, 0);
  if (*tile == nullptr) return DEC_ERR_PARAM;
  if (!ReductionFits(*tile, scope.reduction)) return DEC_ERR_SCOPE;
  view.output = output;
  if (descriptor.bitsPerPixel == 24) return DecodeThreeComponents(*tile, view, runner);
  // A depth whose rows hold no bytes gets nothing written: its decode would be
  // work for nothing, bounded by no output buffer.
  if (OutputRowBytes(descriptor.bitsPerPixel, 1) == 0) return DEC_OK;
  // The one-component driver reports nothing of the data; only a pool that
  // cannot be had ends the frame with a code.
  return DecodeOneComponent(*tile, view, runner) == DEC_ERR_MEMORY ? DEC_ERR_MEMORY : DEC_OK;
}

// Everything one frame decode creates, freed however the decode ends: the
// codestream (which frees the store, the byte source, the reader and the
// pools) once the fetched tile is given back.
struct FrameObjects {
  std::unique_ptr<Codestream> codestream;
  Tile* tile = nullptr;

  FrameObjects() = default;
  FrameObjects(const FrameObjects&) = delete;
  FrameObjects& operator=(const FrameObjects&) = delete;
  ~FrameObjects() {
    if (tile != nullptr) ReleaseTile(codestream.get(), tile);
  }
};

int32_t DecodeWithObjects(FrameObjects& frame, const uint8_t* input, uint8_t* output, const FrameDescriptor& descriptor,
                          const DecodeScope& scope, const ScopedPicture& picture, TaskRunner* runner) {
  // The parameter store with the picture geometry of the descriptor.
  StorePtr store(createStore());
  int32_t result = SetupSiz(store.get(), descriptor);
  if (result != DEC_OK) return result;

  // The codestream over the frame's bytes; from here it owns the store.
  result = OpenCodestream(&frame.codestream, std::move(store), input, descriptor.inputLength);
  if (result != DEC_OK) return result;
  OverrideQuantisation(frame.codestream->parameters.get(), descriptor.quantSelector);
  OutputView view{nullptr, picture.stride, descriptor.bitsPerPixel, ArithmeticOfSimdLevel(descriptor.simdLevel)};
  SetScope(frame.codestream.get(), scope, picture, &view);
  BuildStateTable();
  return DecodeTile(frame.codestream.get(), output, descriptor, scope, view, runner, &frame.tile);
}

}  // namespace

int32_t DecodeFrame(const uint8_t* input, uint8_t* output, const FrameDescriptor* descriptor) {
  return DecodeFrameWith(input, output, descriptor, DecodeOptions{});
}

int32_t ScopedPictureOf(const FrameDescriptor& descriptor, const DecodeScope& scope, ScopedPicture* picture) {
  const int64_t width = descriptor.width;
  const int64_t height = descriptor.height;
  if (width < 1 || height < 1) return DEC_ERR_PARAM;
  if (scope.reduction < 0 || scope.reduction > kMaxReduction || scope.layerLimit < 1) {
    return DEC_ERR_SCOPE;
  }
  const PictureRegion region = scope.region.value_or(PictureRegion{0, 0, descriptor.width, descriptor.height});
  if (region.width < 1 || region.height < 1 || region.x < 0 || region.y < 0 ||
      region.x + int64_t{region.width} > width || region.y + int64_t{region.height} > height) {
    return DEC_ERR_SCOPE;
  }
  const int32_t r = scope.reduction;
  const int64_t x0 = Reduced(region.x, r);
  const int64_t y0 = Reduced(region.y, r);
  const int64_t x1 = Reduced(int64_t{region.x} + region.width, r);
  const int64_t y1 = Reduced(int64_t{region.y} + region.height, r);
  if (x1 <= x0 || y1 <= y0) return DEC_ERR_SCOPE;
  picture->x0 = static_cast<int32_t>(x0);
  picture->y0 = static_cast<int32_t>(y0);
  picture->width = static_cast<int32_t>(x1 - x0);
  picture->height = static_cast<int32_t>(y1 - y0);
  const bool fullSize = picture->width == width && picture->height == height;
  if (fullSize) {
    picture->stride = descriptor.stride;
    return DEC_OK;
  }
  // A stride of its own that a 32-bit field cannot hold is a picture no
  // caller can lay out.
  const int64_t stride = RgbStride(picture->width);
  if (stride > INT32_MAX) return DEC_ERR_PARAM;
  picture->stride = static_cast<int32_t>(stride);
  return DEC_OK;
}

namespace {

// Whether the rows of the picture lie where the process can address them:
// a stride whose magnitude holds a row (else rows overlap), and rows from
// output to output + (height - 1) * stride that no pointer arithmetic wraps.
// A depth that writes no bytes writes nowhere.
bool PictureAddressable(const ScopedPicture& picture, int32_t bitsPerPixel) {
  if (OutputRowBytes(bitsPerPixel, 1) == 0) return true;
  PictureSpan span;
  return FitPicture(bitsPerPixel, picture.width, picture.height, picture.stride, INT64_MAX, PTRDIFF_MAX, &span) ==
         PictureFit::kFits;
}

}  // namespace

// The decode is a pull chain, driven from its far end. The driver
// (drivers.cpp) walks the output rows top down, and the colour stage
// (colour/) turns each row's component lines into the picture's bytes. A line
// of a component is pulled from its component engine (blockdec/engine/), which
// runs the inverse wavelet (wavelet/) level by level over lines pulled from
// its subbands. A subband decoder asks tier-2 (codestream/) for the code-blocks
// of its next row, reading packets until their segments are handed over, has
// tier-1 (entropy/) decode them, on the lent workers when there are any, and
// dequantises (dequant/) their coefficients into the subband's lines.
int32_t DecodeFrameWith(const uint8_t* input, uint8_t* output, const FrameDescriptor* descriptor,
                        const DecodeOptions& options) {
  if (input == nullptr || output == nullptr || descriptor == nullptr) return DEC_ERR_PARAM;
  ScopedPicture picture;
  // A picture without pixels is left to the SIZ set-up, as DecodeFrame does.
  const int32_t fit = ScopedPictureOf(*descriptor, options.scope, &picture);
  if (fit == DEC_ERR_SCOPE) return DEC_ERR_SCOPE;
  if (fit == DEC_OK && !PictureAddressable(picture, descriptor->bitsPerPixel)) return DEC_ERR_PARAM;
  // The one place where a failed allocation is caught: the frame's objects
  // are freed on the way out, and the caller gets a result code.
  try {
    FrameObjects frame;
    return DecodeWithObjects(frame, input, output, *descriptor, options.scope, picture, options.taskRunner);
  } catch (const std::bad_alloc&) {
    return DEC_ERR_MEMORY;
  }
}

const char* CodecVersion() { return TXW2_VERSION; }

}  // namespace txw2
