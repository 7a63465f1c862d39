// How a fuzz input is laid out for the transform's sample path: the frame
// decode's 8-byte header (fuzz_input.h) for the stream's descriptor block, four
// control bytes for the host's behaviour, then the compressed frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace txw2::fuzz {

inline constexpr size_t kTransformHeaderBytes = kHeaderBytes + 4;

// Control byte 0: bit 0 the input type's frame size differs from the
//   descriptor's (by the signed deltas of control byte 1, low and high nibble);
//   bit 1 FORMAT_VideoInfo instead of FORMAT_VideoInfo2; bits 2-3 how many
//   times the frame is sent (1 to 4); bits 4-5 how many buffers the input
//   sample is cut into (1 to 4); bit 6 a flush before the last output request;
//   bit 7 the descriptor block is cut short (by control byte 3).
// Control byte 2: signed change of the output buffer's size from the frame size.
// Control byte 3: where the input buffers are cut; how short the block is.
struct TransformInput {
  FuzzFrame frame;  // the descriptor from the header, the frame behind the controls
  uint8_t control[4] = {};
};

inline bool ParseTransformInput(const uint8_t* data, size_t size, TransformInput* out) {
  if (size < kTransformHeaderBytes || !ParseFuzzInput(data, size, &out->frame)) return false;
  for (int i = 0; i < 4; ++i) out->control[i] = data[kHeaderBytes + i];
  out->frame.frame = data + kTransformHeaderBytes;
  out->frame.frameLength = size - kTransformHeaderBytes;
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

}  // namespace txw2::fuzz
