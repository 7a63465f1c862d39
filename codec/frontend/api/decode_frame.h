// SPDX-License-Identifier: BSD-2-Clause
// The one entry of the codec: decode one compressed frame into the output picture.
#pragma once

#include <cstdint>

#include "codec/common/result_codes.h"
#include "codec/frontend/api/frame_descriptor.h"

namespace txw2 {

// Decodes the frame of descriptor->inputLength bytes at `input` into `output`
// (row r at output + r * descriptor->stride; a negative stride lays the rows
// out bottom-up). Returns DEC_OK or a negative result code; DEC_ERR_PARAM,
// before anything is written, when the stride's magnitude holds less than a
// row or the rows reach beyond what a pointer can address. Keeps no state between calls; safe to call from several
// threads on different frames at once.
int32_t DecodeFrame(const uint8_t* input, uint8_t* output, const FrameDescriptor* descriptor);

// Version of the codec library, "major.minor.patch".
const char* CodecVersion();

}  // namespace txw2
