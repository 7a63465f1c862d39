// SPDX-License-Identifier: BSD-2-Clause
// Bit reader over a packet header with the bit stuffing of ISO/IEC 15444-1
// B.10.1: after a byte 0xFF the next byte carries only 7 bits (its most
// significant bit is a stuffed 0). Reads past the end of the source yield 0
// bits and set the source's sticky endOfData flag.
#pragma once

#include <cstdint>

#include "codec/codestream/byte_source.h"

namespace txw2 {

struct HeaderBitReader {
  ByteSource* source = nullptr;
  uint8_t byte = 0;      // last byte taken
  int32_t bitsLeft = 0;  // bits of that byte not yet used
};

inline void StartBitReader(HeaderBitReader* reader, ByteSource* source) {
  reader->source = source;
  reader->byte = 0;
  reader->bitsLeft = 0;
}

inline uint32_t ReadBit(HeaderBitReader* reader) {
  if (reader->bitsLeft == 0) {
    const bool stuffed = reader->byte == 0xFF;
    reader->byte = ReadByte(reader->source);
    reader->bitsLeft = stuffed ? 7 : 8;
  }
  --reader->bitsLeft;
  return (reader->byte >> reader->bitsLeft) & 1u;
}

// `count` bits, most significant first; count below 1 gives 0. Up to 32 bits.
inline uint32_t ReadBits(HeaderBitReader* reader, int32_t count) {
  uint32_t value = 0;
  for (int32_t i = 0; i < count; ++i) value = (value << 1) | ReadBit(reader);
  return value;
}

// Ends the header: a header whose last byte is 0xFF is followed by one more
// byte that holds the stuffed bit, which is taken here.
inline void EndBitReader(HeaderBitReader* reader) {
  if (reader->bitsLeft == 0 && reader->byte == 0xFF) {
    reader->byte = ReadByte(reader->source);
    reader->bitsLeft = 7;
  }
}

}  // namespace txw2
