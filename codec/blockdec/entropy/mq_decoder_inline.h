// SPDX-License-Identifier: BSD-2-Clause
// Inline decision steps that the coding passes run on checked-out registers
// (the MQ decoder and the coding passes include this beside mq_decoder.h).
#pragma once

#include <algorithm>
#include <bit>

#include "codec/blockdec/entropy/mq_decoder.h"

// The decision steps are forced inline: a call would put the pass's
// registers in memory around it.
#define TXW2_MQ_INLINE [[gnu::always_inline]] inline

namespace txw2 {

// Adds `byte` to C with its lowest bit at `shift` (bits at or above bit 64
// are dropped, as the mask drops those above Annex C's register).
TXW2_MQ_INLINE void MqAdd(int64_t* c, uint64_t byte, int32_t shift) {
  *c = static_cast<int64_t>(static_cast<uint64_t>(*c) + (byte << shift));
}

// Annex C BYTEIN for one byte, placed just below the code bits C holds (CT
// of them under bit 45; CT may be negative, the bits then still owed). The
// byte before decides, as B does in Annex C: after 0xFF a byte below 0x90
// gives 7 bits (its top bit lands on the 0xFF's lowest bit), and a marker
// (or the 0xFF fill behind the segment) is never stepped over: from there on
// the decoder is fed 0xFF for as long as it asks. next[-1] is the last byte
// taken, also at a marker (it is the 0xFF in front of it).
inline void MqByteIn(int64_t* c, int32_t* ct, const uint8_t** next) {
  const uint8_t* p = *next;
  const uint32_t x = p[0];
  if (p[-1] != 0xFF) {
    MqAdd(c, x, kMqShift - 8 - *ct);
    *ct += 8;
    *next = p + 1;
  } else if (x < 0x90) {
    MqAdd(c, x, kMqShift - 7 - *ct);
    *ct += 7;
    *next = p + 1;
  } else {
    MqAdd(c, 0xFF, kMqShift - 8 - *ct);
    *ct += 8;
  }
}

// Byte by byte until CT is at least 0, out of line: the passes reach it only
// near a 0xFF. The registers go in and come back by value, so that no address
// of a pass's registers leaves the pass (which would keep them in memory).
struct MqCode {
  int64_t c;
  const uint8_t* next;
  int32_t ct;
};

[[gnu::noinline]] inline MqCode MqFillBytes(MqCode code) {
  do {
    MqByteIn(&code.c, &code.ct, &code.next);
  } while (code.ct < 0);
  return code;
}

// Refills C once its code bits run out (CT below 0): four bytes in one step
// when neither they nor the byte before is 0xFF (so none is a marker, none
// gives 7 bits and none carries into the bits above it), else byte by byte.
// Bytes taken ahead of Annex C sit below every bit a comparison with Qe looks
// at, so decisions are those of Annex C.
TXW2_MQ_INLINE void MqFill(int64_t* c, int32_t* ct, const uint8_t** next) {
  const uint8_t* p = *next;
  const uint32_t word = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                        (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
  // A zero byte of ~word is a 0xFF byte of word.
  const uint32_t inverse = ~word;
  const bool anyFf = ((inverse - 0x01010101u) & ~inverse & 0x80808080u) != 0;
  if (!anyFf && p[-1] != 0xFF) {
    MqAdd(c, word, kMqShift - 32 - *ct);
    *ct += 32;
    *next = p + 4;
    return;
  }
  const MqCode filled = MqFillBytes(MqCode{*c, *next, *ct});
  *c = filled.c;
  *ct = filled.ct;
  *next = filled.next;
}

// Annex C RENORMD in one step: A's top bit to bit 60, C by as much, the code
// bits refilled when they ran out, and C kept to the 32 bits of Annex C's
// register (which also keeps it from overflowing on data that is not a
// valid codeword).
TXW2_MQ_INLINE void MqRenormalise(int64_t* a, int64_t* c, int32_t* ct, const uint8_t** next) {
  const int32_t n = std::countl_zero(static_cast<uint64_t>(*a)) - (63 - kMqShift - 15);
  *a = static_cast<int64_t>(static_cast<uint64_t>(*a) << n);
  *c = static_cast<int64_t>(static_cast<uint64_t>(*c) << n);
  *ct -= n;
  if (*ct < 0) MqFill(c, ct, next);
  *c &= kMqCodeMask;
}

// Completes a decision whose distance fell below 0: a and c are the true
// registers already reduced by q. Returns the decision and the context's
// successor (nullptr context: UNIFORM, nothing stored).
//
// The choice of sub-interval is data, poorly predicted as a branch, so C and
// A are updated with a mask instead.
TXW2_MQ_INLINE int32_t MqSlowDecision(MqRegisters* r, int64_t a, int64_t c, int64_t q, uint32_t mps,
                                      MqContext* context) {
  // below (all ones): C was under q, the LPS sub-interval, exchanged when a < q.
  const int64_t below = c >> 63;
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
  MqRenormalise(&a, &c, &r->ct, &r->next);
  r->d = std::min(a - kMqHalf, c);
  r->a = a - r->d;
  r->c = c - r->d;
  return bit;
}

TXW2_MQ_INLINE int32_t PassDecision(MqRegisters* r, MqContext* context) {
  const uint64_t word = context->word;
  const int64_t q = static_cast<int64_t>(word & ~uint64_t{1});
  r->d -= q;
  if (r->d >= 0) return static_cast<int32_t>(word & 1);
  return MqSlowDecision(r, r->a + r->d, r->c + r->d, q, static_cast<uint32_t>(word & 1), context);
}

TXW2_MQ_INLINE int32_t PassUniform(MqRegisters* r) {
  const int64_t q = static_cast<int64_t>(kMqUniformWord);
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
