// DecodeFrame over exactly sized buffers: the frame is copied into an
// allocation of its own length and the picture is exactly stride x height
// bytes, so that under AddressSanitizer any read past the frame or write past
// the picture is reported at the faulting access. The input's choice of vector
// forms holds for the decode.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/frontend/decode_frame.h"
#include "fuzz/fuzz_input.h"

namespace txw2::fuzz {

inline int32_t DecodeExactly(const FuzzFrame& in, uint8_t fill = 0xA5) {
  // A zero-length frame still gets a pointer of its own; with no bytes behind it.
  std::unique_ptr<uint8_t[]> frame(new uint8_t[in.frameLength]);
  if (in.frameLength > 0) std::memcpy(frame.get(), in.frame, in.frameLength);
  const size_t pictureBytes = static_cast<size_t>(in.descriptor.stride) * static_cast<size_t>(in.descriptor.height);
  std::unique_ptr<uint8_t[]> picture(new uint8_t[pictureBytes]);
  std::memset(picture.get(), fill, pictureBytes);
  const uint32_t previousMask = SetSimdMaskForTesting(in.simdMask);
  const int32_t result = DecodeFrame(frame.get(), picture.get(), &in.descriptor);
  SetSimdMaskForTesting(previousMask);
  return result;
}

}  // namespace txw2::fuzz
