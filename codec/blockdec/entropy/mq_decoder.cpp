#include "codec/blockdec/entropy/mq_decoder.h"
#include "codec/blockdec/entropy/mq_decoder_inline.h"

namespace txw2 {

void StartSegment(MqDecoder* decoder, uint8_t* first, int32_t length, bool arithmetic) {
  decoder->start = first;
  decoder->next = first;
  decoder->length = length;
  // The terminator: the first 0xFF is read as data, the second stops the
  // decoder at the end of the segment.
  decoder->saved0 = first[length];
  decoder->saved1 = first[length + 1];
  first[length] = 0xFF;
  first[length + 1] = 0xFF;
  decoder->CT = 0;
  decoder->B = 0;
  if (!arithmetic) return;
  decoder->C = 0;
  MqByteIn(&decoder->C, &decoder->CT, &decoder->B, &decoder->next);
  decoder->C <<= decoder->CT;
  MqByteIn(&decoder->C, &decoder->CT, &decoder->B, &decoder->next);
  decoder->C <<= 7;
  decoder->CT -= 7;
  decoder->A = kMqHalf;
}

void FinishSegment(MqDecoder* decoder) {
  if (decoder->start == nullptr) return;
  decoder->start[decoder->length] = decoder->saved0;
  decoder->start[decoder->length + 1] = decoder->saved1;
  decoder->start = nullptr;
  decoder->next = nullptr;
}

void CheckOut(const MqDecoder* decoder, MqRegisters* r) {
  const int32_t spare = decoder->A - kMqHalf;
  r->d = spare < decoder->C ? spare : decoder->C;
  r->a = decoder->A - r->d;
  r->c = decoder->C - r->d;
  r->ct = decoder->CT;
  r->b = decoder->B;
  r->next = decoder->next;
}

void CheckIn(MqDecoder* decoder, const MqRegisters& r) {
  decoder->A = r.a + r.d;
  decoder->C = r.c + r.d;
  decoder->CT = r.ct;
  decoder->B = r.b;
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
