/*
 * Returns at once, leaving the job's buffers and the decoder state untouched.
 */
#include "codec/blockdec/code_block_decoder.h"

namespace txw2 {

void DecodeCodeBlock(CodeBlockJob* job, MqDecoder* decoder) {
  (void)job;
  (void)decoder;
}

}  // namespace txw2
