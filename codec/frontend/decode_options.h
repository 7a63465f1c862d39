// The options entry beside DecodeFrame: the same decode, with what a caller
// may add to it. Default options give exactly DecodeFrame's result.
#pragma once

#include <cstdint>

#include "codec/frontend/frame_descriptor.h"
#include "codec/common/result_codes.h"

namespace txw2 {

class TaskRunner;  // lends the decode worker threads; none means one thread

// Which part of the frame to decode. The default is the whole frame: every
// resolution, the whole picture, every quality layer.
struct DecodeScope {
  int32_t reduction = 0;  // resolution levels dropped from the top
};

struct DecodeOptions {
  TaskRunner* taskRunner = nullptr;
  DecodeScope scope;
};

// DecodeFrame with options; DecodeFrameWith(input, output, descriptor, {})
// is DecodeFrame(input, output, descriptor).
int32_t DecodeFrameWith(const uint8_t* input, uint8_t* output, const FrameDescriptor* descriptor,
                        const DecodeOptions& options);

}  // namespace txw2
