// SPDX-License-Identifier: BSD-2-Clause
// The SIZ set-up: the picture geometry of the frame descriptor written into
// the SIZ main group, so that a frame needs no SIZ segment.
#pragma once

#include <cstdint>

#include "codec/frontend/api/frame_descriptor.h"

namespace txw2 {

struct ParamGroup;

// Writes Csiz, the depth, signedness and per-component canvases and sampling
// factors, then finalises the SIZ group. Returns its result (DEC_OK or DEC_ERR_PARAM).
int32_t SetupSiz(ParamGroup* store, const FrameDescriptor& descriptor);

}  // namespace txw2
