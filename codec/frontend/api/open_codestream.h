// Opens a Codestream over a compressed frame in memory.
#pragma once

#include <cstdint>

namespace txw2 {

struct Codestream;
struct ParamGroup;

// Creates the codestream with its byte source (bounded by inputLength) and
// marker reader, takes over `store`, checks the first marker and builds the
// geometry. *out is set to whatever was created, also after a failure; the
// caller closes it in any case. Returns DEC_OK, DEC_ERR_MARKER when the frame begins with a
// parameter segment, or the failure of building the geometry.
int32_t OpenCodestream(Codestream** out, ParamGroup* store, const uint8_t* input,
                       uint32_t inputLength);

}  // namespace txw2
