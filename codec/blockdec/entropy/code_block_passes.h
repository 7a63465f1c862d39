// SPDX-License-Identifier: BSD-2-Clause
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
  // Per stripe, maskWords words: bit x % 32 of word x / 32 is set once column
  // x has a refine bit (the cleanup pass sets them, the refinement pass scans).
  uint32_t* refineColumns;
  int32_t maskWords;
};

// Where a traced pass reports its decisions, in order: the stored context
// (0 to 17) or kTraceUniform for an arithmetic decision, kTraceRaw for a raw
// bit, with the decided bit (for a sign, the decision before the XOR bit).
// The traced form is a separate instantiation of the passes: the plain one
// carries no trace code.
inline constexpr int32_t kTraceUniform = kMqContextCount;
inline constexpr int32_t kTraceRaw = kMqContextCount + 1;
struct DecisionTrace {
  void (*decision)(void* arg, int32_t context, int32_t bit);
  void* arg;
};

// trace: none for the plain passes.
void SignificancePass(const PassFrame& frame, MqDecoder* decoder, const DecisionTrace* trace);
void RefinementPass(const PassFrame& frame, MqDecoder* decoder, const DecisionTrace* trace);
// segmentMark: decode the four-symbol segmentation mark after the pass.
void CleanupPass(const PassFrame& frame, MqDecoder* decoder, bool segmentMark, const DecisionTrace* trace);
void RawSignificancePass(const PassFrame& frame, MqDecoder* decoder, const DecisionTrace* trace);
void RawRefinementPass(const PassFrame& frame, MqDecoder* decoder, const DecisionTrace* trace);

}  // namespace txw2
