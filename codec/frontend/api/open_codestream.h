// SPDX-License-Identifier: BSD-2-Clause
// Opens a Codestream over a compressed frame in memory.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codestream/codestream.h"
#include "codec/params/param_store.h"

namespace txw2 {

// Creates the codestream with its byte source (bounded by inputLength) and
// marker reader, takes over `store`, checks the first marker and builds the
// geometry. *out holds whatever was created, also after a failure; destroying
// it frees the store as well. Returns DEC_OK, DEC_ERR_MARKER when the frame
// begins with a parameter segment, or the failure of building the geometry.
[[nodiscard]] int32_t OpenCodestream(std::unique_ptr<Codestream>* out, StorePtr store, const uint8_t* input,
                                     uint32_t inputLength);

}  // namespace txw2
