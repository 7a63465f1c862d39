// SPDX-License-Identifier: BSD-2-Clause
// Picture geometry: the bytes a decoded picture's rows take, the strides they
// are laid out with and the span of the whole picture, all in 64 bits, and the
// one rule by which a picture is refused before any buffer is made for it.
// Every path that makes a picture (the decode entry, the tools, the transform
// and the GStreamer element) sizes it here.
#pragma once

#include <cstdint>

namespace txw2 {

// Row stride in bytes of a picture `width` pixels wide at `bitCount` bits per
// pixel: the bits rounded up to whole bytes, then to a multiple of 4 bytes, as
// bitmap rows are. For width and bit count of 32 bits nothing overflows.
constexpr int64_t PaddedRowStride(int64_t width, int64_t bitCount) {
  return ((width * bitCount + 31) >> 3) & ~int64_t{3};
}

// RGB24 row stride of a picture `width` pixels wide: 3 bytes per pixel rounded
// up to a multiple of 4 bytes. The caller decides whether it fits its field.
constexpr int64_t RgbStride(int64_t width) { return PaddedRowStride(width, 24); }

static_assert(RgbStride(641) == 1924);
static_assert(RgbStride(640) == 1920);

// Bytes the decoder writes into one output row of a picture `width` pixels
// wide: 3 per pixel for 24 bits; for one component 1 per pixel (8 bits or
// fewer, or 25 and more), 2 per pixel (16 bits), 3 per pair and 2 for a last
// odd pixel (12 bits), none for the other depths.
constexpr int64_t OutputRowBytes(int32_t bitsPerPixel, int64_t width) {
  if (bitsPerPixel == 24) return width * 3;
  if (bitsPerPixel <= 8 || bitsPerPixel >= 25) return width;
  if (bitsPerPixel == 16) return width * 2;
  if (bitsPerPixel == 12) return width / 2 * 3 + (width % 2) * 2;
  return 0;
}

// The largest picture a tool or a host element makes a buffer for: at most
// 65535 pixels on a side (the raw frame's and the raw video caps' limit) and
// at most 2 GiB. The line buffers of a decode grow with the picture's width,
// so the side limit also bounds the decode's own memory; a larger scope of a
// larger frame is decoded a region at a time.
inline constexpr int64_t kMaxPictureSide = 65535;
inline constexpr int64_t kMaxPictureBytes = int64_t{1} << 31;

// Why a picture cannot be made.
enum class PictureFit : int32_t {
  kFits,
  kNoPixels,     // width or height below 1
  kShortStride,  // the stride's magnitude holds less than a row
  kTooLarge,     // more pixels on a side, or more bytes, than the limit allows
};

// A picture as laid out in memory: rows of rowBytes bytes, stride bytes apart
// (negative for a bottom-up layout, row r at output + r * stride); bytes is
// what its rows span, |stride| * (height - 1) + rowBytes.
struct PictureSpan {
  int64_t rowBytes = 0;
  int64_t bytes = 0;
};

constexpr int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }

// Whether a picture of the given geometry fits: at least 1 x 1, a stride that
// holds a row, no more than maxSide pixels on a side and rows spanning no more
// than maxBytes bytes. Width, height and stride are the caller's 32-bit fields
// (or any value whose magnitude is below 2^32); nothing here overflows.
constexpr PictureFit FitPicture(int32_t bitsPerPixel, int64_t width, int64_t height, int64_t stride, int64_t maxSide,
                                int64_t maxBytes, PictureSpan* span) {
  if (width < 1 || height < 1) return PictureFit::kNoPixels;
  if (width > maxSide || height > maxSide) return PictureFit::kTooLarge;
  const int64_t rowBytes = OutputRowBytes(bitsPerPixel, width);
  const int64_t step = Magnitude(stride);
  if (step < rowBytes) return PictureFit::kShortStride;
  if (rowBytes > maxBytes) return PictureFit::kTooLarge;
  // (height - 1) * step + rowBytes <= maxBytes, asked without the product.
  if (step > 0 && height - 1 > (maxBytes - rowBytes) / step) return PictureFit::kTooLarge;
  span->rowBytes = rowBytes;
  span->bytes = (height - 1) * step + rowBytes;
  return PictureFit::kFits;
}

// The rule of the tools and host elements: the limits above.
constexpr PictureFit FitPicture(int32_t bitsPerPixel, int64_t width, int64_t height, int64_t stride,
                                PictureSpan* span) {
  return FitPicture(bitsPerPixel, width, height, stride, kMaxPictureSide, kMaxPictureBytes, span);
}

// What a refusal says, completing "the picture ...".
constexpr const char* PictureFitText(PictureFit fit) {
  switch (fit) {
    case PictureFit::kFits:
      return "fits";
    case PictureFit::kNoPixels:
      return "has no pixels";
    case PictureFit::kShortStride:
      return "has a stride shorter than its rows";
    case PictureFit::kTooLarge:
      return "is larger than 65535 pixels on a side or 2 GiB";
  }
  return "cannot be made";
}

}  // namespace txw2
