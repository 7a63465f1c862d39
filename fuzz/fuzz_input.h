// How a fuzz input is laid out for the frame decode: an 8-byte header that
// chooses the frame descriptor, then the compressed frame. The fuzz targets,
// the seed maker and the regression replay all read inputs through this one
// header, so a finding replays exactly as it was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/common/simd_dispatch.h"
#include "codec/frontend/frame_descriptor.h"

namespace txw2::fuzz {

inline constexpr size_t kHeaderBytes = 8;
inline constexpr int32_t kMaxSide = 1024;  // width and height cap: the picture stays cheap

// Byte 0: bits per pixel, 0 meaning 24 and 1..16 one component of that depth
//         (taken modulo 17).
// Byte 1: sampling code, low two bits: 111111, 112222, 114444, or (3) a code
//         the drivers refuse, 112211 or 0 by bit 2.
// Byte 2: quantisation selector, modulo 8 (6 and 7 leave the step to the store).
// Byte 3: SIMD level, modulo 3; the quotient by 3, modulo 4, the vector
//         forms decoded through: 0 every form the processor has, 1 the
//         per-sample models, 2 SSE2 only, 3 SSE2 and SSSE3.
// Bytes 4-5, 6-7: width - 1 and height - 1, little-endian, modulo 1024.
struct FuzzFrame {
  FrameDescriptor descriptor{};
  const uint8_t* frame = nullptr;
  size_t frameLength = 0;
  uint32_t simdMask = kSimdAllFeatures;  // processor features the decode may use
};

inline int32_t SamplingFromByte(uint8_t b) {
  switch (b & 3) {
    case 0: return kSampling444;
    case 1: return kSampling422Both;
    case 2: return kSampling411Both;
    default: return (b & 4) ? 112211 : 0;
  }
}

// False when the input is too short to hold the header.
inline bool ParseFuzzInput(const uint8_t* data, size_t size, FuzzFrame* out) {
  if (size < kHeaderBytes) return false;
  FrameDescriptor& d = out->descriptor;
  d = FrameDescriptor{};
  d.size = sizeof(FrameDescriptor);
  const int32_t depth = data[0] % 17;
  d.bitsPerPixel = depth == 0 ? 24 : depth;
  d.samplingCode = SamplingFromByte(data[1]);
  d.quantSelector = data[2] % 8;
  d.simdLevel = data[3] % 3;
  static constexpr uint32_t kMasks[] = {kSimdAllFeatures, 0, kSimdSse2, kSimdSse2 | kSimdSsse3};
  out->simdMask = kMasks[(data[3] / 3) % 4];
  d.width = ((data[4] | data[5] << 8) % kMaxSide) + 1;
  d.height = ((data[6] | data[7] << 8) % kMaxSide) + 1;
  d.stride = static_cast<int32_t>(RgbStride(d.width));
  out->frame = data + kHeaderBytes;
  out->frameLength = size - kHeaderBytes;
  d.inputLength = static_cast<uint32_t>(out->frameLength);
  return true;
}

// The header for a descriptor (the inverse of ParseFuzzInput for every
// descriptor it can produce), followed by the frame.
inline std::vector<uint8_t> MakeFuzzInput(const FrameDescriptor& d, const uint8_t* frame, size_t length) {
  uint8_t sampling = 3;
  if (d.samplingCode == kSampling444) sampling = 0;
  else if (d.samplingCode == kSampling422Both) sampling = 1;
  else if (d.samplingCode == kSampling411Both) sampling = 2;
  else if (d.samplingCode == 112211) sampling = 7;
  const uint32_t w = static_cast<uint32_t>(d.width - 1) % kMaxSide;
  const uint32_t h = static_cast<uint32_t>(d.height - 1) % kMaxSide;
  std::vector<uint8_t> input = {
      static_cast<uint8_t>(d.bitsPerPixel == 24 ? 0 : d.bitsPerPixel % 17),
      sampling,
      static_cast<uint8_t>(d.quantSelector & 7),
      static_cast<uint8_t>(d.simdLevel % 3),
      static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8),
      static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>(h >> 8)};
  input.insert(input.end(), frame, frame + length);
  return input;
}

}  // namespace txw2::fuzz
