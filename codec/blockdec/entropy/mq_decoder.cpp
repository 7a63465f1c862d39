// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/entropy/mq_decoder.h"

#include "codec/blockdec/entropy/mq_decoder_inline.h"

namespace txw2 {

void StartSegment(MqDecoder* decoder, uint8_t* first, int32_t length, bool arithmetic) {
  decoder->start = first;
  decoder->length = length;
  // The fill: the first 0xFF is read as data, the second stops the decoder
  // at the end of the segment; the others are there for the four-byte loads.
  for (int32_t i = 0; i < kMqSegmentSlack; ++i) {
    decoder->saved[i] = first[length + i];
    first[length + i] = 0xFF;
  }
  decoder->CT = 0;
  decoder->B = 0;
  decoder->next = first;
  if (!arithmetic) return;
  // Annex C INITDEC: the first byte (whatever came before it) lands on bits
  // 16-23 of Annex C's C, the second comes in by BYTEIN, then C moves up 7.
  decoder->C = static_cast<int64_t>(first[0]) << kMqShift;
  decoder->next = first + 1;
  MqByteIn(&decoder->C, &decoder->CT, &decoder->next);
  decoder->C = static_cast<int64_t>(static_cast<uint64_t>(decoder->C) << 7) & kMqCodeMask;
  decoder->CT -= 7;
  decoder->A = kMqHalf;
}

void FinishSegment(MqDecoder* decoder) {
  if (decoder->start == nullptr) return;
  for (int32_t i = 0; i < kMqSegmentSlack; ++i) decoder->start[decoder->length + i] = decoder->saved[i];
  decoder->start = nullptr;
  decoder->next = nullptr;
}

void CheckOut(const MqDecoder* decoder, MqRegisters* r) {
  r->d = std::min(decoder->A - kMqHalf, decoder->C);
  r->a = decoder->A - r->d;
  r->c = decoder->C - r->d;
  r->ct = decoder->CT;
  r->next = decoder->next;
}

void CheckIn(MqDecoder* decoder, const MqRegisters& r) {
  decoder->A = r.a + r.d;
  decoder->C = r.c + r.d;
  decoder->CT = r.ct;
  decoder->next = r.next;
}

void RawCheckOut(const MqDecoder* decoder, RawRegisters* r) {
  r->ct = decoder->CT;
  r->b = decoder->B;
  r->next = decoder->next;
}

void RawCheckIn(MqDecoder* decoder, const RawRegisters& r) {
  decoder->CT = r.ct;
  decoder->B = r.b;
  decoder->next = r.next;
}

}  // namespace txw2
