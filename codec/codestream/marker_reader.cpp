// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/marker_reader.h"

namespace txw2 {
namespace {

// Clears both results, so a caller cannot take values of an earlier marker for this one; the
// buffer and its capacity stay for reuse.
bool Fail(MarkerReader* reader) {
  reader->marker = 0;
  reader->segmentLength = 0;
  return false;
}

int32_t ReadLength(ByteSource* source) {
  // The high byte is read in its own statement because the operands of | have no fixed evaluation
  // order; bytes 0x01, 0x02 give 258.
  int32_t high = ReadByte(source);
  return (high << 8) | ReadByte(source);
}

bool IsReserved(uint16_t marker) { return marker >= 0xFF30 && marker <= 0xFF3F; }

// Brings `segmentLength` body bytes into the buffer, growing it to twice the
// need when it is too small. A body that runs past the end of the frame fails.
bool ReadBody(MarkerReader* reader) {
  ByteSource* source = reader->source;
  if (reader->segmentLength > reader->capacity) {
    reader->capacity = 2 * reader->segmentLength;
    reader->segment.reset();
    reader->segment = std::make_unique<uint8_t[]>(static_cast<size_t>(reader->capacity));
  }
  if (source->endOfData) {
    if (reader->segmentLength > 0) return Fail(reader);
    return true;
  }
  Copy(source, reader->segment.get(), reader->segmentLength);
  if (source->endOfData) return Fail(reader);
  return true;
}

}  // namespace

bool ReadMarker(MarkerReader* reader, bool highRangeOnly) {
  ByteSource* source = reader->source;
  for (;;) {
    if (ReadByte(source) != 0xFF) {
      PushBack(source);
      return Fail(reader);
    }
    uint8_t second = ReadByte(source);
    reader->marker = static_cast<uint16_t>(0xFF00 | second);
    bool acceptable = !highRangeOnly || second > 0x8F;
    bool lengthRead = false;
    if (reader->marker == kMarkerSot || reader->marker == kMarkerSop) {
      reader->segmentLength = ReadLength(source);
      lengthRead = true;
      int32_t required = reader->marker == kMarkerSot ? 10 : 4;
      if (reader->segmentLength != required) {
        acceptable = false;
        // Gives back the two length bytes; the two calls below then give back the marker, four
        // bytes in all.
        PushBack(source);
        PushBack(source);
      }
    } else if (reader->marker == kMarkerEoc) {
      acceptable = false;
      // EOC is never reported as a marker. Reading one byte beyond it sets endOfData when the data
      // stops there, which ReadPacket checks after a failed read.
      ReadByte(source);
      PushBack(source);
    } else if (acceptable && IsReserved(reader->marker)) {
      continue;  // no segment; both bytes stay consumed
    }
    if (!acceptable) {
      PushBack(source);
      PushBack(source);
      return Fail(reader);
    }
    if (reader->marker == kMarkerSoc || reader->marker == kMarkerSod || reader->marker == kMarkerEph) {
      return true;
    }
    if (!lengthRead) reader->segmentLength = ReadLength(source);
    // The stored length counts its own two bytes: SOP's 4 leaves 2 body bytes, SOT's 10 leaves 8,
    // and 0 or 1 goes negative and fails.
    reader->segmentLength -= 2;
    if (reader->segmentLength < 0) return Fail(reader);
    return ReadBody(reader);
  }
}

}  // namespace txw2
