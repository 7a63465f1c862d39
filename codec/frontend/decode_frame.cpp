#include "codec/frontend/decode_frame.h"

namespace txw2 {

// The decode is assembled step by step; until the codestream can be read,
// every frame is refused as a parameter failure.
int32_t DecodeFrame(const uint8_t* input, uint8_t* output, const FrameDescriptor* descriptor) {
  if (input == nullptr || output == nullptr || descriptor == nullptr) return DEC_ERR_PARAM;
  return DEC_ERR_PARAM;
}

const char* CodecVersion() { return TXW2_VERSION; }

}  // namespace txw2
