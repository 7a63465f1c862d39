// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: the frame decode with a descriptor chosen by the input's first
// bytes (fuzz_input.h), in declared-geometry mode any width, height, depth,
// stride and input length. Any result code is a clean outcome; the sanitizers
// and libFuzzer's timeout and memory limits catch the rest. Inputs whose
// picture the decoder must take but that cost too much to fuzz, or that no
// address space holds, are left out of the corpus.
#include <cstdint>

#include "tests/support/exact_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  txw2::fuzz::FuzzFrame in;
  if (!txw2::fuzz::ParseFuzzInput(data, size, &in)) return 0;
  if (!txw2::fuzz::DeclaredWorkBounded(in.descriptor)) return -1;
  return txw2::fuzz::FuzzOutcome(txw2::fuzz::DecodeExactly(in), false);
}
