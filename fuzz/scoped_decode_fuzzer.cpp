// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: the scoped decode (DecodeFrameWith) with a reduction, a layer
// limit, a region and a thread count chosen by the input's first bytes
// (scoped_input.h), then a frame decode input with its descriptor, in
// declared-geometry mode any width, height, depth, stride and input length.
// The picture is exactly the scope's, so that a write outside it faults. Any
// result code is a clean outcome; the sanitizers and libFuzzer's timeout and
// memory limits catch the rest. Inputs whose scoped picture costs too much to
// fuzz, or that no address space holds, are left out of the corpus.
#include <cstdint>
#include <memory>

#include "codec/common/result_codes.h"
#include "fuzz/scoped_input.h"
#include "support/thread_pool.h"
#include "tests/support/exact_decode.h"

namespace {

// The work of a scope grows with its picture, not with the declared one: a
// small region of a huge declared frame is fuzzed, a huge scoped picture is not.
bool ScopedWorkBounded(const txw2::fuzz::ScopedFuzzFrame& in) {
  txw2::ScopedPicture picture;
  if (txw2::ScopedPictureOf(in.frame.descriptor, in.scope, &picture) != txw2::DEC_OK) return true;
  return int64_t{picture.width} * picture.height <= txw2::fuzz::kMaxDeclaredPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept across inputs, as a host keeps its pool across frames; made again
  // when the thread count changes.
  static std::unique_ptr<txw2::ThreadPool> pool;
  txw2::fuzz::ScopedFuzzFrame in;
  if (!txw2::fuzz::ParseScopedInput(data, size, &in)) return 0;
  if (!ScopedWorkBounded(in)) return -1;
  txw2::DecodeOptions options;
  options.scope = in.scope;
  options.taskRunner = in.threads > 1 ? txw2::PoolFor(&pool, in.threads) : nullptr;
  return txw2::fuzz::FuzzOutcome(txw2::fuzz::DecodeExactly(in.frame, 0xA5, options), true);
}
