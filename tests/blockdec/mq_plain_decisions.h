// The MQ decisions one at a time on the decoder's own registers: the plain
// Annex C DECODE with its conditional exchange, the UNIFORM pair and the raw
// bit. The coding passes run the same steps on checked-out registers
// (mq_decoder_inline.h); the tests compare the two and drive the decoder
// through these.
#pragma once

#include <cstdint>

#include "codec/blockdec/entropy/mq_decoder.h"
#include "codec/blockdec/entropy/mq_decoder_inline.h"

namespace txw2::test {

// Annex C DECODE, q and mps given; context is nullptr for a UNIFORM decision.
inline int32_t PlainDecision(MqDecoder* decoder, uint32_t word, MqContext* context) {
  const int32_t q = static_cast<int32_t>(word & ~1u);
  const int32_t mps = static_cast<int32_t>(word & 1);
  decoder->A -= q;
  bool lps;
  if (decoder->C < q) {
    lps = decoder->A >= q;
    decoder->A = q;
  } else {
    decoder->C -= q;
    if (decoder->A >= kMqHalf) return mps;
    lps = decoder->A < q;
  }
  if (context != nullptr) {
    const MqSuccessor& successor = context->transition->after[lps ? 1 : 0];
    context->word = successor.word;
    context->transition = successor.next;
  }
  MqRenormalise(&decoder->A, &decoder->C, &decoder->CT, &decoder->B, &decoder->next);
  return lps ? 1 - mps : mps;
}

inline int32_t DecodeDecision(MqDecoder* decoder, MqContext* context) {
  return PlainDecision(decoder, context->word, context);
}

// Two UNIFORM decisions (state 46, MPS 0, never stored), first bit high.
inline int32_t DecodeUniformPair(MqDecoder* decoder) {
  const int32_t high = PlainDecision(decoder, kMqUniformWord, nullptr);
  return 2 * high + PlainDecision(decoder, kMqUniformWord, nullptr);
}

inline int32_t RawBit(MqDecoder* decoder) {
  RawRegisters r;
  RawCheckOut(decoder, &r);
  const int32_t bit = PassRawBit(&r);
  RawCheckIn(decoder, r);
  return bit;
}

}  // namespace txw2::test
