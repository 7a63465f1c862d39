// SPDX-License-Identifier: BSD-2-Clause
// Embedded block decoding of one code-block (ISO/IEC 15444-1 Annex D):
// significance propagation, magnitude refinement and cleanup passes, raw
// bypass passes and the mode switches RESET, TERMALL, VCAUSAL and SEGMARK.
#pragma once

#include "codec/blockdec/entropy/code_block_passes.h"
#include "codec/blockdec/entropy/mq_decoder.h"
#include "codec/codestream/code_block_job.h"

namespace txw2 {

// Decodes job's gathered passes into job->coefficients: 32-bit sign-magnitude
// words, bit 31 the sign, the block's top coded bit-plane at bit 30, the
// midpoint reconstruction bit set below the last decoded bit-plane of every
// significant coefficient. 4 x ceil(height / 4) rows of width words. Uses
// the decoder's 18 contexts. Cannot fail: damaged data gives wrong values only.
//
// probe (measurement only: benches and tests): `mark` is called before (end
// false) and after (end true) every pass with its type; with `trace` set the
// passes run in their traced form and report every decision.
inline constexpr int32_t kPassSignificance = 0;
inline constexpr int32_t kPassRefinement = 1;
inline constexpr int32_t kPassCleanup = 2;
struct PassProbe {
  void (*mark)(void* arg, int32_t passType, bool end) = nullptr;
  void* arg = nullptr;
  const DecisionTrace* trace = nullptr;
};
void DecodeCodeBlock(CodeBlockJob* job, MqDecoder* decoder, const PassProbe* probe = nullptr);

// State words a block of `width` columns and `stripes` stripes needs: the
// stripe rows with their guards, then the stripes' masks of columns to refine.
// What a caller reserves so that no block's decode allocates.
int32_t CodeBlockStateWords(int32_t width, int32_t stripes);

}  // namespace txw2
