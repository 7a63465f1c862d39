// Inline decision steps that the coding passes run on checked-out registers
// (the MQ decoder and the coding passes include this beside mq_decoder.h).
#pragma once

#include <algorithm>

#include "codec/blockdec/entropy/mq_decoder.h"

namespace txw2 {

// Annex C BYTEIN on scaled registers. The terminator (or any marker) is never
// stepped over: from there on the decoder is fed 0xFF for as long as it asks.
inline void MqByteIn(int32_t* c, int32_t* ct, uint32_t* b, const uint8_t** next) {
  const uint32_t x = **next;
  ++*next;
  if (*b != 0xFF) {
    *c += static_cast<int32_t>(x);
    *b = x;
    *ct = 8;
  } else if (x < 0x90) {
    *b = 2 * x;
    *ct = 7;
    *c += static_cast<int32_t>(2 * x);
  } else {
    --*next;
    *b = 0xFF;
    *ct = 8;
    *c += 0xFF;
  }
}

// Annex C RENORMD. C is kept to the 24 bits that Annex C's 32-bit register
// holds (its low 8 bits are always 0), which also keeps it from overflowing
// on data that is not a valid codeword.
inline void MqRenormalise(int32_t* a, int32_t* c, int32_t* ct, uint32_t* b, const uint8_t** next) {
  do {
    if (*ct == 0) MqByteIn(c, ct, b, next);
    *a <<= 1;
    *c = static_cast<int32_t>((static_cast<uint32_t>(*c) << 1) & 0xFFFFFF);
    --*ct;
  } while (*a < kMqHalf);
}

// Completes a decision whose distance fell below 0: a and c are the true
// registers already reduced by q. Returns the decision and the context's
// successor (nullptr context: UNIFORM, nothing stored).
//
// The choice of sub-interval is data, poorly predicted as a branch, so C and
// A are updated with a mask instead.
inline int32_t MqSlowDecision(MqRegisters* r, int32_t a, int32_t c, int32_t q, uint32_t mps,
                              MqContext* context) {
  // below (all ones): C was under q, the LPS sub-interval, exchanged when a < q.
  const int32_t below = c >> 31;
  const bool lps = (below != 0) != (a < q);
  c += q & below;
  a ^= (a ^ q) & below;
  const int32_t bit = static_cast<int32_t>(mps ^ static_cast<uint32_t>(lps));
  if (context != nullptr) {
    // The successor indexed by the LPS flag, without a branch.
    const MqSuccessor& successor = context->transition->after[lps ? 1 : 0];
    context->word = successor.word;
    context->transition = successor.next;
  }
  MqRenormalise(&a, &c, &r->ct, &r->b, &r->next);
  r->d = std::min(a - kMqHalf, c);
  r->a = a - r->d;
  r->c = c - r->d;
  return bit;
}

inline int32_t PassDecision(MqRegisters* r, MqContext* context) {
  const uint32_t word = context->word;
  const int32_t q = static_cast<int32_t>(word & ~1u);
  r->d -= q;
  if (r->d >= 0) return static_cast<int32_t>(word & 1);
  return MqSlowDecision(r, r->a + r->d, r->c + r->d, q, word & 1, context);
}

inline int32_t PassUniform(MqRegisters* r) {
  const int32_t q = static_cast<int32_t>(kMqUniformWord);
  r->d -= q;
  if (r->d >= 0) return 0;
  return MqSlowDecision(r, r->a + r->d, r->c + r->d, q, 0, nullptr);
}

// Annex D.6 raw bit: after 0xFF the next byte gives 7 bits; a marker (or the
// terminator) is not stepped over and yields 1-bits from then on.
inline int32_t PassRawBit(RawRegisters* r) {
  if (r->ct == 0) {
    const uint32_t x = *r->next;
    if (r->b == 0xFF) {
      if (x < 0x90) {
        ++r->next;
        r->ct = 7;
        r->b = x;
      } else {
        r->ct = 8;
      }
    } else {
      ++r->next;
      r->ct = 8;
      r->b = x;
    }
  }
  --r->ct;
  return static_cast<int32_t>((r->b >> r->ct) & 1);
}

}  // namespace txw2
