// The three coding passes of ISO/IEC 15444-1 Annex D over the stripe-column
// state words, arithmetic-coded or (BYPASS, D.6) raw.
#pragma once

#include <cstdint>

#include "codec/blockdec/entropy/code_block_contexts.h"
#include "codec/blockdec/entropy/mq_decoder.h"

namespace txw2 {

// What a pass works on: the block's buffers, the bit position p of the
// bit-plane being decoded (1 to 30), the band's zero-coding table and VCAUSAL.
struct PassFrame {
  uint32_t* states;        // word of stripe 0, column 0
  uint32_t* coefficients;  // row 0, column 0
  int32_t width;
  int32_t stride;  // words per state row: width + 3
  int32_t stripes;
  int32_t position;
  const ZeroContextTable* zeroContexts;
  bool vcausal;
};

void SignificancePass(const PassFrame& frame, MqDecoder* decoder);
void RefinementPass(const PassFrame& frame, MqDecoder* decoder);
// segmentMark: decode the four-symbol segmentation mark after the pass.
void CleanupPass(const PassFrame& frame, MqDecoder* decoder, bool segmentMark);
void RawSignificancePass(const PassFrame& frame, MqDecoder* decoder);
void RawRefinementPass(const PassFrame& frame, MqDecoder* decoder);

}  // namespace txw2
