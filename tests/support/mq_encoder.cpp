// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/mq_encoder.h"

namespace txw2::test {
namespace {

// Table C.2: Qe, NMPS, NLPS, SWITCH.
struct Row {
  uint32_t qe;
  int32_t nmps;
  int32_t nlps;
  // Nonzero only in rows 0, 6 and 14, where coding an LPS also inverts the context's MPS.
  int32_t sw;
};
constexpr Row kRows[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

}  // namespace

// The index is unchecked here and in the three lookups below: `state` must be 0 to 46.
uint32_t QeOf(int32_t state) { return kRows[state].qe; }
int32_t NextMps(int32_t state) { return kRows[state].nmps; }
int32_t NextLps(int32_t state) { return kRows[state].nlps; }
bool SwitchesMps(int32_t state) { return kRows[state].sw != 0; }

void MqEncoder::Start() {
  a_ = 0x8000;
  c_ = 0;
  ct_ = 12;
  bytes_.clear();
}

// C.2.2 ENCODE with CODEMPS / CODELPS (C.2.3 to C.2.6).
void MqEncoder::Code(int32_t* state, int32_t* mps, int32_t bit, bool adapt) {
  const uint32_t qe = kRows[*state].qe;
  a_ -= qe;
  if (bit == *mps) {
    if ((a_ & 0x8000) != 0) {
      c_ += qe;
      return;
    }
    // Conditional exchange: the MPS gets the larger part. From a_ = 0x8000 in state 0, a_ drops to
    // 0x29FF, below qe 0x5601, so an MPS takes a_ = 0x5601 and leaves c_ alone; an LPS keeps
    // 0x29FF and adds qe to c_.
    if (a_ < qe) {
      a_ = qe;
    } else {
      c_ += qe;
    }
    if (adapt) *state = kRows[*state].nmps;
  } else {
    if (a_ < qe) {
      c_ += qe;
    } else {
      a_ = qe;
    }
    if (adapt) {
      // Must precede the state update, since the switch flag belongs to the row being left.
      if (kRows[*state].sw != 0) *mps = 1 - *mps;
      *state = kRows[*state].nlps;
    }
  }
  Renormalise();
}

void MqEncoder::Encode(MqEncoderContext* context, int32_t bit) { Code(&context->state, &context->mps, bit, true); }

void MqEncoder::EncodeUniform(int32_t bit) {
  int32_t state = 46;
  int32_t mps = 0;
  Code(&state, &mps, bit, false);
}

// C.2.6 RENORME.
void MqEncoder::Renormalise() {
  do {
    a_ <<= 1;
    c_ <<= 1;
    --ct_;
    if (ct_ == 0) ByteOut();
  } while ((a_ & 0x8000) == 0);
}

// C.2.7 BYTEOUT with bit stuffing and carry propagation. B is the last byte
// written (a virtual 0 before the first).
void MqEncoder::ByteOut() {
  const uint32_t last = bytes_.empty() ? 0 : bytes_.back();
  if (last == 0xFF) {
    // A carry in bit 27 lands in this byte's top bit, so a 0xFF never has to be incremented.
    bytes_.push_back(static_cast<uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
    return;
  }
  if (c_ < 0x8000000) {
    bytes_.push_back(static_cast<uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
    return;
  }
  // c_ + a_ starts at 0x8000, never grows while coding and doubles per shift, so after the first
  // 12 shifts c_ is still below 0x8000000.
  ++bytes_.back();  // carry; the interval bound keeps it off the first byte
  if (bytes_.back() == 0xFF) {
    // The carry is already in the previous byte; left in c_, it would be added again through the
    // stuffed bit.
    c_ &= 0x7FFFFFF;
    bytes_.push_back(static_cast<uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
  } else {
    bytes_.push_back(static_cast<uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
  }
}

// C.2.9 FLUSH with SETBITS; a final 0xFF is not written.
std::vector<uint8_t> MqEncoder::Finish() {
  const uint32_t top = c_ + a_;
  c_ |= 0xFFFF;
  // Keeps c_ below the interval's top with as many 1 bits as possible. With nothing coded, 0xFFFF
  // becomes 0x7FFF and the segment is FF 7F.
  if (c_ >= top) c_ -= 0x8000;
  c_ <<= ct_;
  ByteOut();
  c_ <<= ct_;
  ByteOut();
  if (!bytes_.empty() && bytes_.back() == 0xFF) bytes_.pop_back();
  std::vector<uint8_t> out;
  // Take the bytes before Start(), which clears them. Contexts belong to the caller and keep their
  // adapted states across segments.
  out.swap(bytes_);
  Start();
  return out;
}

void RawEncoder::Put(int32_t bit) {
  byte_ = (byte_ << 1) | static_cast<uint32_t>(bit & 1);
  if (--free_ > 0) return;
  bytes_.push_back(static_cast<uint8_t>(byte_));
  // Seven shifts into a zeroed byte_ leave its top bit 0 after a 0xFF.
  free_ = byte_ == 0xFF ? 7 : 8;
  byte_ = 0;
}

std::vector<uint8_t> RawEncoder::Finish() {
  const int32_t full = bytes_.empty() || bytes_.back() != 0xFF ? 8 : 7;
  // Only a partly filled byte is padded: bits 1, 0, 1 give byte_ 5 and free_ 5, written as 0xA0.
  if (free_ < full) {
    bytes_.push_back(static_cast<uint8_t>(byte_ << free_));
  }
  std::vector<uint8_t> out;
  out.swap(bytes_);
  byte_ = 0;
  free_ = 8;
  return out;
}

}  // namespace txw2::test
