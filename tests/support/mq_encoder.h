// SPDX-License-Identifier: BSD-2-Clause
// Test-only MQ encoder following the encoding procedures of ISO/IEC 15444-1
// Annex C (INITENC, ENCODE, RENORME, BYTEOUT, FLUSH), with unscaled registers
// and a plain state index per context, and the raw bit packer of Annex D.6.
// An oracle for the decoder, not part of the product.
#pragma once

#include <cstdint>
#include <vector>

namespace txw2::test {

struct MqEncoderContext {
  int32_t state = 0;
  int32_t mps = 0;
};

class MqEncoder {
 public:
  MqEncoder() { Start(); }
  // INITENC: starts a new codeword segment; the bytes written so far stay.
  void Start();
  void Encode(MqEncoderContext* context, int32_t bit);
  // A decision on the UNIFORM context (state 46, MPS 0, never changes).
  void EncodeUniform(int32_t bit);
  // FLUSH: terminates the segment; returns its bytes and clears them.
  std::vector<uint8_t> Finish();

 private:
  void Renormalise();
  void ByteOut();
  void Code(int32_t* state, int32_t* mps, int32_t bit, bool adapt);

  uint32_t a_ = 0;
  uint32_t c_ = 0;
  int32_t ct_ = 0;
  std::vector<uint8_t> bytes_;
};

// Raw (bypass) segment writer: bits MSB first; a byte after 0xFF carries only
// 7 bits (its top bit is 0). Finish pads the last byte with 0 bits.
class RawEncoder {
 public:
  void Put(int32_t bit);
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> bytes_;
  uint32_t byte_ = 0;
  int32_t free_ = 8;
};

// ISO/IEC 15444-1 Table C.2 columns, for the encoder and for tests.
uint32_t QeOf(int32_t state);
int32_t NextMps(int32_t state);
int32_t NextLps(int32_t state);
bool SwitchesMps(int32_t state);

}  // namespace txw2::test
