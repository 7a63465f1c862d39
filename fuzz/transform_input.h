// SPDX-License-Identifier: BSD-2-Clause
// How a fuzz input is laid out for the transform's sample path: the frame
// decode's header (fuzz_input.h, with its declared-geometry block when byte 1
// bit 7 is set) for the stream's descriptor block, four control bytes for the
// host's behaviour, then the compressed frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/fuzz_input.h"

namespace txw2::fuzz {

inline constexpr size_t kControlBytes = 4;
inline constexpr size_t kTransformHeaderBytes = kHeaderBytes + kControlBytes;

// Control byte 0: bit 0 the input type's frame size differs from the
//   descriptor's (by the signed deltas of control byte 1, low and high nibble;
//   in declared-geometry mode it is the block's input-length and stride
//   fields, taken as a width and a height); bit 1 FORMAT_VideoInfo instead of
//   FORMAT_VideoInfo2; bits 2-3 how many times the frame is sent (1 to 4);
//   bits 4-5 how many buffers the input sample is cut into (1 to 4); bit 6 a
//   flush before the last output request; bit 7 the descriptor block is cut
//   short (by control byte 3).
// Control byte 2: signed change of the output buffer's size from the frame size.
// Control byte 3: where the input buffers are cut; how short the block is.
struct TransformInput {
  FuzzFrame frame;  // the descriptor from the header, the frame behind the controls
  uint8_t control[4] = {};
  int32_t typeWidth = 0;  // the input type's frame size
  int32_t typeHeight = 0;
};

inline bool ParseTransformInput(const uint8_t* data, size_t size, TransformInput* out) {
  if (!ParseFuzzInput(data, size, &out->frame) || out->frame.frameLength < kControlBytes) return false;
  const uint8_t* control = out->frame.frame;
  for (size_t i = 0; i < kControlBytes; ++i) out->control[i] = control[i];
  const FrameDescriptor& d = out->frame.descriptor;
  out->typeWidth = d.width;
  out->typeHeight = d.height;
  if (out->control[0] & 1) {
    if (out->frame.declaredGeometry) {
      out->typeWidth = Int32At(data + kHeaderBytes + 12);
      out->typeHeight = Int32At(data + kHeaderBytes + 16);
    } else {
      out->typeWidth += static_cast<int8_t>(out->control[1] << 4) >> 4;
      out->typeHeight += static_cast<int8_t>(out->control[1]) >> 4;
    }
  }
  out->frame.frame = control + kControlBytes;
  out->frame.frameLength -= kControlBytes;
  out->frame.descriptor.inputLength = static_cast<uint32_t>(out->frame.frameLength);
  return true;
}

// A plain host: matching frame size, one sample of one buffer, exact output.
inline std::vector<uint8_t> MakeTransformInput(const FrameDescriptor& d, const uint8_t* frame, size_t length) {
  std::vector<uint8_t> input = MakeFuzzInput(d, nullptr, 0);
  input.insert(input.end(), {0, 0, 0, 0});
  input.insert(input.end(), frame, frame + length);
  return input;
}

// A declared-geometry host: the descriptor block's fields as they are, an
// input type of typeWidth x typeHeight, one sample of one buffer, exact output.
inline std::vector<uint8_t> MakeDeclaredTransformInput(const FrameDescriptor& d, int32_t typeWidth, int32_t typeHeight,
                                                       const uint8_t* frame, size_t length) {
  FrameDescriptor fields = d;
  fields.inputLength = static_cast<uint32_t>(typeWidth);
  fields.stride = typeHeight;
  std::vector<uint8_t> input = MakeDeclaredInput(fields, nullptr, 0);
  const bool differs = typeWidth != d.width || typeHeight != d.height;
  input.insert(input.end(), {static_cast<uint8_t>(differs ? 1 : 0), 0, 0, 0});
  input.insert(input.end(), frame, frame + length);
  return input;
}

}  // namespace txw2::fuzz
