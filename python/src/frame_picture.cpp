// SPDX-License-Identifier: BSD-2-Clause
#include "python/src/frame_picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "codec/common/result_codes.h"
#include "platform/cpu_features.h"

namespace txw2::binding {

bool DepthHasLayout(int32_t bitsPerPixel, std::string* why) {
  if (bitsPerPixel == 24 || (bitsPerPixel >= 1 && bitsPerPixel <= 8) || bitsPerPixel == 12 || bitsPerPixel == 16) {
    return true;
  }
  *why = "the decoder has no picture layout for " + std::to_string(bitsPerPixel) + "-bit frames";
  return false;
}

int32_t ShapeOf(const FrameDescriptor& descriptor, const DecodeScope& scope, PictureShape* shape) {
  ScopedPicture picture;
  const int32_t result = ScopedPictureOf(descriptor, scope, &picture);
  if (result != DEC_OK) return result;
  const int32_t bits = descriptor.bitsPerPixel;
  shape->width = picture.width;
  shape->height = picture.height;
  shape->channels = bits == 24 ? 3 : 1;
  shape->sampleBytes = (bits == 12 || bits == 16) ? 2 : 1;
  shape->stride = picture.stride;
  return DEC_OK;
}

FrameDescriptor DecodingDescriptor(FrameDescriptor descriptor, size_t length) {
  descriptor.size = sizeof(FrameDescriptor);
  descriptor.stride = static_cast<int32_t>(std::clamp<int64_t>(RgbStride(descriptor.width), 0, INT32_MAX));
  descriptor.simdLevel = QuerySimdLevel();
  descriptor.inputLength = static_cast<uint32_t>(length);
  return descriptor;
}

namespace {

// The decoder's rows (at `stride`) as unpadded samples: RGB and 8-bit grey
// bytes as they are, 16-bit grey from little-endian words, 12-bit grey from
// two pixels in three bytes (a last odd pixel in a little-endian word).
void Unpack(const uint8_t* buffer, const PictureShape& shape, int32_t bitsPerPixel, void* samples) {
  const size_t rowSamples = static_cast<size_t>(shape.width) * shape.channels;
  for (int32_t y = 0; y < shape.height; ++y) {
    const uint8_t* row = buffer + static_cast<size_t>(y) * shape.stride;
    if (shape.sampleBytes == 1) {
      std::memcpy(static_cast<uint8_t*>(samples) + y * rowSamples, row, rowSamples);
      continue;
    }
    uint16_t* out = static_cast<uint16_t*>(samples) + y * rowSamples;
    if (bitsPerPixel == 16) {
      for (int32_t x = 0; x < shape.width; ++x) out[x] = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
      continue;
    }
    int32_t x = 0;
    for (; x + 1 < shape.width; x += 2) {
      const uint8_t* p = row + x / 2 * 3;
      out[x] = static_cast<uint16_t>(p[0] | ((p[1] & 0x0F) << 8));
      out[x + 1] = static_cast<uint16_t>((p[1] >> 4) | (p[2] << 4));
    }
    if (x < shape.width) {
      const uint8_t* p = row + x / 2 * 3;
      out[x] = static_cast<uint16_t>((p[0] | (p[1] << 8)) & 0x0FFF);
    }
  }
}

}  // namespace

int32_t DecodeToSamples(const uint8_t* frame, size_t length, const FrameDescriptor& descriptor,
                        const DecodeOptions& options, const PictureShape& shape, void* samples) {
  // Zeroed, so that what the decoder does not write (the tiles after the
  // first) is black; calloc leaves the zero pages of a large buffer
  // untouched, so that a picture the decoder refuses at once costs nothing.
  const size_t bytes = static_cast<size_t>(shape.stride) * static_cast<size_t>(shape.height);
  std::unique_ptr<uint8_t, decltype(&std::free)> buffer(static_cast<uint8_t*>(std::calloc(bytes, 1)), &std::free);
  if (buffer == nullptr) throw std::bad_alloc();
  const int32_t result = length == 0 ? DEC_ERR_DATA : DecodeFrameWith(frame, buffer.get(), &descriptor, options);
  if (result == DEC_OK) Unpack(buffer.get(), shape, descriptor.bitsPerPixel, samples);
  return result;
}

int32_t ThreadsFor(int32_t requested) {
  if (requested >= 1) return requested;
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace txw2::binding
