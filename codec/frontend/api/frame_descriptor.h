// SPDX-License-Identifier: BSD-2-Clause
// The frame descriptor: what a stream's compressed frames do not say about
// themselves (picture geometry, components, chroma sampling, quantisation step),
// plus the output stride, the current input length and the SIMD level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/common/picture_geometry.h"

namespace txw2 {

// Fifteen 32-bit little-endian fields, 60 bytes, in this order.
struct FrameDescriptor {
  uint32_t size;       // 60
  uint32_t reserved1;  // carried, not interpreted
  uint32_t reserved2;
  uint32_t reserved3;
  uint32_t inputLength;   // bytes of the compressed frame; bounds every read
  int32_t stride;         // output row stride in bytes (RGB24 stride of the width)
  int32_t bitsPerPixel;   // 24: three 8-bit components; else one component of that depth
  int32_t samplingCode;   // 111111, 112222 or 114444 (decimal)
  int32_t quantSelector;  // selects the base quantisation step
  int32_t width;
  int32_t height;
  uint32_t reserved11;
  uint32_t reserved12;
  uint32_t reserved13;  // 0
  int32_t simdLevel;    // the arithmetic: 0 reference, 1 truncating grey, 2 vector (see docs/quality.md)
};

static_assert(sizeof(FrameDescriptor) == 60, "descriptor is fifteen 32-bit fields");
static_assert(offsetof(FrameDescriptor, inputLength) == 16);
static_assert(offsetof(FrameDescriptor, stride) == 20);
static_assert(offsetof(FrameDescriptor, bitsPerPixel) == 24);
static_assert(offsetof(FrameDescriptor, samplingCode) == 28);
static_assert(offsetof(FrameDescriptor, quantSelector) == 32);
static_assert(offsetof(FrameDescriptor, width) == 36);
static_assert(offsetof(FrameDescriptor, height) == 40);
static_assert(offsetof(FrameDescriptor, simdLevel) == 56);

// The chroma sampling of a three-component stream.
enum class ChromaSampling : uint8_t {
  kFull,       // both chroma planes at full size (4:4:4)
  kHalved,     // halved in both directions (4:2:0)
  kQuartered,  // quartered in both directions
};

// The descriptor's sampling codes (decimal).
inline constexpr int32_t kSamplingCodeFull = 111111;
inline constexpr int32_t kSamplingCodeHalved = 112222;
inline constexpr int32_t kSamplingCodeQuartered = 114444;
// The same codes under the names the three-component driver uses.
inline constexpr int32_t kSampling444 = kSamplingCodeFull;
inline constexpr int32_t kSampling422Both = kSamplingCodeHalved;
inline constexpr int32_t kSampling411Both = kSamplingCodeQuartered;

// The sampling a descriptor's code selects; any other code reads as full size.
constexpr ChromaSampling SamplingOfCode(int32_t samplingCode) {
  return samplingCode == kSamplingCodeHalved      ? ChromaSampling::kHalved
         : samplingCode == kSamplingCodeQuartered ? ChromaSampling::kQuartered
                                                  : ChromaSampling::kFull;
}

// The factor by which the chroma planes are subsampled in both directions.
constexpr int32_t ChromaFactor(ChromaSampling sampling) {
  return sampling == ChromaSampling::kHalved ? 2 : sampling == ChromaSampling::kQuartered ? 4 : 1;
}

// The descriptor a stream's descriptor block carries: its fifteen
// little-endian fields read in order from `block` (60 bytes), with size set to
// 60 and the per-decode fields (input length, stride, reserved13, SIMD level)
// left 0 for the decoding host to fill.
inline FrameDescriptor FrameDescriptorFromBlock(const uint8_t* block) {
  uint32_t fields[15];
  for (int32_t i = 0; i < 15; ++i) {
    const uint8_t* p = block + 4 * i;
    fields[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  FrameDescriptor d{fields[0],
                    fields[1],
                    fields[2],
                    fields[3],
                    fields[4],
                    static_cast<int32_t>(fields[5]),
                    static_cast<int32_t>(fields[6]),
                    static_cast<int32_t>(fields[7]),
                    static_cast<int32_t>(fields[8]),
                    static_cast<int32_t>(fields[9]),
                    static_cast<int32_t>(fields[10]),
                    fields[11],
                    fields[12],
                    fields[13],
                    static_cast<int32_t>(fields[14])};
  d.size = sizeof(FrameDescriptor);
  d.inputLength = 0;
  d.stride = 0;
  d.reserved13 = 0;
  d.simdLevel = 0;
  return d;
}

}  // namespace txw2
