// SPDX-License-Identifier: BSD-2-Clause
// How a fuzz input is laid out for the frame decode: an 8-byte header that
// chooses the frame descriptor, in declared-geometry mode a 20-byte block of
// raw geometry fields behind it, then the compressed frame. The fuzz targets,
// the seed maker and the regression replay all read inputs through this one
// layout, so a finding replays exactly as it was found.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/common/simd_features.h"
#include "codec/frontend/api/frame_descriptor.h"
#include "codec/frontend/colour/output_view.h"

namespace txw2::fuzz {

inline constexpr size_t kHeaderBytes = 8;
inline constexpr int32_t kMaxSide = 1024;  // width and height cap: the picture stays cheap

// Byte 0: bits per pixel, 0 meaning 24 and 1..16 one component of that depth
//         (taken modulo 17).
// Byte 1: sampling code, low two bits: 111111, 112222, 114444, or (3) a code
//         the drivers refuse, 112211 or 0 by bit 2. Bit 7 switches on the
//         declared-geometry mode (below); bits 3-5 belong to it.
// Byte 2: quantisation selector, modulo 8 (6 and 7 leave the step to the store).
// Byte 3: SIMD level, modulo 3; the quotient by 3, modulo 4, the vector
//         forms decoded through: 0 every form the processor has, 1 the
//         per-sample models, 2 SSE2 only, 3 SSE2 and SSSE3.
// Bytes 4-5, 6-7: width - 1 and height - 1, little-endian, modulo 1024.
//
// Declared-geometry mode (byte 1 bit 7): bytes 0 and 4-7 are not used; the
// next 20 bytes are five little-endian 32-bit fields taken as they are:
// width, height, bits per pixel (int32), input length (uint32) and a stride
// (int32). Byte 1 bit 5 set: the descriptor's input length is the field, which
// may be shorter or far longer than the frame; clear: the frame's length.
// Byte 1 bits 3-4, the stride: 0 the RGB24 stride of the width, 1 the bytes a
// row of the depth writes rounded up to 4, 2 the stride field, 3 the bytes a
// row writes less one (each held to int32).
inline constexpr uint8_t kGeometryFlag = 0x80;
inline constexpr uint8_t kRawLengthFlag = 0x20;
inline constexpr size_t kGeometryBytes = 20;

struct FuzzFrame {
  FrameDescriptor descriptor{};
  const uint8_t* frame = nullptr;
  size_t frameLength = 0;
  uint32_t simdMask = kSimdAllFeatures;  // processor features the decode may use
  bool declaredGeometry = false;         // the geometry came from the raw fields
};

inline int32_t SamplingFromByte(uint8_t b) {
  switch (b & 3) {
    case 0:
      return kSamplingCodeFull;
    case 1:
      return kSamplingCodeHalved;
    case 2:
      return kSamplingCodeQuartered;
    default:
      return (b & 4) ? 112211 : 0;
  }
}

inline uint32_t Uint32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t Int32At(const uint8_t* p) { return static_cast<int32_t>(Uint32At(p)); }
inline void PutUint32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline int32_t HoldToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

inline int32_t StrideFor(uint8_t mode, const FrameDescriptor& d, int32_t field) {
  const int64_t rowBytes = OutputRowBytes(d.bitsPerPixel, d.width);
  switch (mode & 3) {
    case 0:
      return HoldToInt32(RgbStride(d.width));
    case 1:
      return HoldToInt32((rowBytes + 3) & ~int64_t{3});
    case 2:
      return field;
    default:
      return HoldToInt32(rowBytes - 1);
  }
}

// False when the input is too short to hold the header.
inline bool ParseFuzzInput(const uint8_t* data, size_t size, FuzzFrame* out) {
  if (size < kHeaderBytes) return false;
  FrameDescriptor& d = out->descriptor;
  d = FrameDescriptor{};
  d.size = sizeof(FrameDescriptor);
  d.samplingCode = SamplingFromByte(data[1]);
  d.quantSelector = data[2] % 8;
  d.simdLevel = data[3] % 3;
  static constexpr uint32_t kMasks[] = {kSimdAllFeatures, 0, kSimdSse2, kSimdSse2 | kSimdSsse3};
  out->simdMask = kMasks[(data[3] / 3) % 4];
  out->declaredGeometry = (data[1] & kGeometryFlag) != 0;
  if (out->declaredGeometry) {
    if (size < kHeaderBytes + kGeometryBytes) return false;
    const uint8_t* g = data + kHeaderBytes;
    d.width = Int32At(g);
    d.height = Int32At(g + 4);
    d.bitsPerPixel = Int32At(g + 8);
    d.stride = StrideFor(static_cast<uint8_t>(data[1] >> 3), d, Int32At(g + 16));
    out->frame = g + kGeometryBytes;
    out->frameLength = size - kHeaderBytes - kGeometryBytes;
    d.inputLength = (data[1] & kRawLengthFlag) ? Uint32At(g + 12) : static_cast<uint32_t>(out->frameLength);
    return true;
  }
  const int32_t depth = data[0] % 17;
  d.bitsPerPixel = depth == 0 ? 24 : depth;
  d.width = ((data[4] | data[5] << 8) % kMaxSide) + 1;
  d.height = ((data[6] | data[7] << 8) % kMaxSide) + 1;
  d.stride = static_cast<int32_t>(RgbStride(d.width));
  out->frame = data + kHeaderBytes;
  out->frameLength = size - kHeaderBytes;
  d.inputLength = static_cast<uint32_t>(out->frameLength);
  return true;
}

inline uint8_t SamplingByte(int32_t samplingCode) {
  if (samplingCode == kSamplingCodeFull) return 0;
  if (samplingCode == kSamplingCodeHalved) return 1;
  if (samplingCode == kSamplingCodeQuartered) return 2;
  if (samplingCode == 112211) return 7;
  return 3;
}

// The header for a descriptor (the inverse of ParseFuzzInput for every
// descriptor it can produce), followed by the frame.
inline std::vector<uint8_t> MakeFuzzInput(const FrameDescriptor& d, const uint8_t* frame, size_t length) {
  const uint32_t w = static_cast<uint32_t>(d.width - 1) % kMaxSide;
  const uint32_t h = static_cast<uint32_t>(d.height - 1) % kMaxSide;
  std::vector<uint8_t> input = {static_cast<uint8_t>(d.bitsPerPixel == 24 ? 0 : d.bitsPerPixel % 17),
                                SamplingByte(d.samplingCode),
                                static_cast<uint8_t>(d.quantSelector & 7),
                                static_cast<uint8_t>(d.simdLevel % 3),
                                static_cast<uint8_t>(w & 0xFF),
                                static_cast<uint8_t>(w >> 8),
                                static_cast<uint8_t>(h & 0xFF),
                                static_cast<uint8_t>(h >> 8)};
  input.insert(input.end(), frame, frame + length);
  return input;
}

// A declared-geometry input carrying every field of `d` as it is (stride and
// input length from their fields), followed by the frame.
inline std::vector<uint8_t> MakeDeclaredInput(const FrameDescriptor& d, const uint8_t* frame, size_t length) {
  std::vector<uint8_t> input = {
      0,
      static_cast<uint8_t>(SamplingByte(d.samplingCode) | kGeometryFlag | kRawLengthFlag | 2 << 3),
      static_cast<uint8_t>(d.quantSelector & 7),
      static_cast<uint8_t>(d.simdLevel % 3),
      0,
      0,
      0,
      0};
  PutUint32(&input, static_cast<uint32_t>(d.width));
  PutUint32(&input, static_cast<uint32_t>(d.height));
  PutUint32(&input, static_cast<uint32_t>(d.bitsPerPixel));
  PutUint32(&input, d.inputLength);
  PutUint32(&input, static_cast<uint32_t>(d.stride));
  input.insert(input.end(), frame, frame + length);
  return input;
}

// The decoder takes edges up to 2^30 and depths 1 to 38; such a picture costs
// work and memory in proportion to its size, which is its right, and a fuzz
// run over a picture of millions of rows finds nothing in the time it takes.
// Every other declared geometry must be refused at no cost, so it is always
// run, however large.
inline constexpr int64_t kDecoderEdgeLimit = int64_t{1} << 30;  // far edge, exclusive: 2^30 is taken
inline constexpr int64_t kMaxDeclaredPixels = int64_t{1} << 18;

inline bool DeclaredWorkBounded(const FrameDescriptor& d) {
  const bool accepted = d.width >= 1 && d.width <= kDecoderEdgeLimit && d.height >= 1 &&
                        d.height <= kDecoderEdgeLimit && d.bitsPerPixel >= 1 && d.bitsPerPixel <= 38;
  return !accepted || int64_t{d.width} * d.height <= kMaxDeclaredPixels;
}

}  // namespace txw2::fuzz
