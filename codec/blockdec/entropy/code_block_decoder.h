// Embedded block decoding of one code-block (ISO/IEC 15444-1 Annex D):
// significance propagation, magnitude refinement and cleanup passes, raw
// bypass passes and the mode switches RESET, TERMALL, VCAUSAL and SEGMARK.
#pragma once

#include "codec/codestream/code_block_job.h"
#include "codec/blockdec/entropy/mq_decoder.h"

namespace txw2 {

// Decodes job's gathered passes into job->coefficients: 32-bit sign-magnitude
// words, bit 31 the sign, the block's top coded bit-plane at bit 30, the
// midpoint reconstruction bit set below the last decoded bit-plane of every
// significant coefficient. 4 x ceil(height / 4) rows of width words. Uses
// the decoder's 18 contexts. Cannot fail: damaged data gives wrong values only.
void DecodeCodeBlock(CodeBlockJob* job, MqDecoder* decoder);

}  // namespace txw2
