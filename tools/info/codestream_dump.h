// SPDX-License-Identifier: BSD-2-Clause
// The structure of a frame (tile-parts from its first SOT) or of a whole
// codestream (SOC, main header, tile-parts), read as the decoder reads it:
// every marker segment with its fields, every tile-part with its length.
// Reads stay inside the given bytes; a malformed segment ends the walk with a
// note of where and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/info/report.h"

namespace txw2::info {

// Adds the structure of `data` to `out`; false (with `problem` in the report
// and in *error) when the walk had to stop early.
bool DumpCodestream(const uint8_t* data, size_t length, Report* out, std::string* error);

}  // namespace txw2::info
