// SPDX-License-Identifier: BSD-2-Clause
// One compressed frame decoded into a picture of plain samples, the layout
// numpy arrays take: RGB triplets or grey samples, rows without padding, 12-bit
// grey unpacked into 16-bit words. No Python in here: the bindings call it
// with the interpreter lock released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/frontend/api/decode_options.h"
#include "codec/frontend/api/frame_descriptor.h"

namespace txw2::binding {

// The picture a decode of `scope` writes, as samples.
struct PictureShape {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;     // 3 for RGB, 1 for grey
  int32_t sampleBytes = 1;  // 1 (8 bits or fewer, RGB) or 2 (12 and 16 bits)
  int32_t stride = 0;       // of the decoder's output buffer
  int64_t SampleCount() const { return int64_t{width} * height * channels; }
};

// Whether the depth has a sample layout (24, 1-8, 12, 16); a message says why not.
bool DepthHasLayout(int32_t bitsPerPixel, std::string* why);

// DEC_OK and the shape; DEC_ERR_SCOPE or DEC_ERR_PARAM as ScopedPictureOf
// answers. `descriptor` has its stride set by the caller.
int32_t ShapeOf(const FrameDescriptor& descriptor, const DecodeScope& scope, PictureShape* shape);

// A descriptor made ready to decode `length` bytes: size, RGB24 stride of the
// full width, the processor's SIMD level, the input length.
FrameDescriptor DecodingDescriptor(FrameDescriptor descriptor, size_t length);

// Decodes into `samples` (shape.SampleCount() samples of shape.sampleBytes
// bytes each), which are written only when the decode succeeds. Returns the
// decode's result; throws std::bad_alloc when the output buffer cannot be had.
int32_t DecodeToSamples(const uint8_t* frame, size_t length, const FrameDescriptor& descriptor,
                        const DecodeOptions& options, const PictureShape& shape, void* samples);

// A thread count's meaning: 0 one per processor, N >= 1 N threads.
int32_t ThreadsFor(int32_t requested);

}  // namespace txw2::binding
