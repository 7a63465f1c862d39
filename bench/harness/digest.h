// SPDX-License-Identifier: BSD-2-Clause
// Output digests for optimisation work: each codestream is turned into a TXW2
// frame and decoded at SIMD levels 0, 1 and 2; one line per file and level
// gives the result code and a 64-bit FNV-1a hash of the whole output buffer
// (padding included). Two builds agree byte for byte when their lines do.
#pragma once

#include <string>
#include <vector>

namespace txw2::bench {

// Prints the digest lines to stdout; returns 0, or 1 when a file cannot be read.
int PrintDigests(const std::vector<std::string>& codestreams);

}  // namespace txw2::bench
