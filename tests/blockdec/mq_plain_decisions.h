// SPDX-License-Identifier: BSD-2-Clause
// A plain Annex C decoder for the tests to hold the MQ decoder against: the
// 32-bit C register, DECODE with its conditional exchanges, RENORMD one bit at
// a time and BYTEIN one byte at a time, over the segment's bytes followed by
// the 0xFF fill, with its own context states (Table C.2 through the test
// encoder's tables). Also the decoder's own decisions one at a time, checked
// out and in around each, for tests that drive it symbol by symbol.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/blockdec/entropy/mq_decoder.h"
#include "codec/blockdec/entropy/mq_decoder_inline.h"
#include "tests/support/mq_encoder.h"

namespace txw2::test {

class PlainMqDecoder {
 public:
  struct Context {
    int32_t state = 0;
    int32_t mps = 0;
  };

  explicit PlainMqDecoder(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    b_ = Byte(0);
    c_ = b_ << 16;
    ByteIn();
    c_ <<= 7;
    ct_ -= 7;
    a_ = 0x8000;
  }

  // UNIFORM: context none.
  int32_t Decode(Context* context) {
    const uint32_t qe = context != nullptr ? QeOf(context->state) : 0x5601;
    const int32_t mps = context != nullptr ? context->mps : 0;
    a_ -= qe;
    int32_t d;
    if ((c_ >> 16) < qe) {
      // LPS exchange.
      if (a_ < qe) {
        d = mps;
        Next(context, false);
      } else {
        d = 1 - mps;
        Next(context, true);
      }
      a_ = qe;
    } else {
      c_ -= qe << 16;
      if ((a_ & 0x8000) != 0) return mps;
      // MPS exchange.
      if (a_ < qe) {
        d = 1 - mps;
        Next(context, true);
      } else {
        d = mps;
        Next(context, false);
      }
    }
    do {
      if (ct_ == 0) ByteIn();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while ((a_ & 0x8000) == 0);
    return d;
  }

  uint32_t A() const { return a_; }
  uint32_t CHigh() const { return c_ >> 16; }
  // Bytes taken (a marker and the fill behind the segment are never stepped over).
  size_t Taken() const { return taken_; }

 private:
  uint32_t Byte(size_t i) const { return i < bytes_.size() ? bytes_[i] : 0xFF; }

  void ByteIn() {
    const uint32_t x = Byte(taken_ + 1);
    if (b_ == 0xFF) {
      if (x > 0x8F) {
        c_ += 0xFF00;
        ct_ = 8;
      } else {
        ++taken_;
        b_ = x;
        c_ += b_ << 9;
        ct_ = 7;
      }
    } else {
      ++taken_;
      b_ = x;
      c_ += b_ << 8;
      ct_ = 8;
    }
  }

  static void Next(Context* context, bool lps) {
    if (context == nullptr) return;
    if (lps) {
      if (SwitchesMps(context->state)) context->mps = 1 - context->mps;
      context->state = NextLps(context->state);
    } else {
      context->state = NextMps(context->state);
    }
  }

  std::vector<uint8_t> bytes_;
  uint32_t a_ = 0;
  uint32_t c_ = 0;
  uint32_t b_ = 0;
  int32_t ct_ = 0;
  size_t taken_ = 0;  // index of the byte in B
};

// One decision of the MQ decoder on its own registers (context none: UNIFORM).
inline int32_t DecodeDecision(MqDecoder* decoder, MqContext* context) {
  MqRegisters r;
  CheckOut(decoder, &r);
  const int32_t bit = context != nullptr ? PassDecision(&r, context) : PassUniform(&r);
  CheckIn(decoder, r);
  return bit;
}

// Two UNIFORM decisions (state 46, MPS 0, never stored), first bit high.
inline int32_t DecodeUniformPair(MqDecoder* decoder) {
  const int32_t high = DecodeDecision(decoder, nullptr);
  return 2 * high + DecodeDecision(decoder, nullptr);
}

inline int32_t RawBit(MqDecoder* decoder) {
  RawRegisters r;
  RawCheckOut(decoder, &r);
  const int32_t bit = PassRawBit(&r);
  RawCheckIn(decoder, r);
  return bit;
}

}  // namespace txw2::test
