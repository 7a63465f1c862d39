// SPDX-License-Identifier: BSD-2-Clause
// Recognises the next codestream marker (ISO/IEC 15444-1 Annex A) and brings the
// body of its marker segment into a reusable buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codestream/byte_source.h"

namespace txw2 {

struct Codestream;

inline constexpr uint16_t kMarkerSoc = 0xFF4F;
inline constexpr uint16_t kMarkerSiz = 0xFF51;
inline constexpr uint16_t kMarkerCod = 0xFF52;
inline constexpr uint16_t kMarkerCoc = 0xFF53;
inline constexpr uint16_t kMarkerTlm = 0xFF55;
inline constexpr uint16_t kMarkerPlm = 0xFF57;
inline constexpr uint16_t kMarkerPlt = 0xFF58;
inline constexpr uint16_t kMarkerQcd = 0xFF5C;
inline constexpr uint16_t kMarkerQcc = 0xFF5D;
inline constexpr uint16_t kMarkerRgn = 0xFF5E;
inline constexpr uint16_t kMarkerPoc = 0xFF5F;
inline constexpr uint16_t kMarkerPpm = 0xFF60;
inline constexpr uint16_t kMarkerPpt = 0xFF61;
inline constexpr uint16_t kMarkerCrg = 0xFF63;
inline constexpr uint16_t kMarkerCom = 0xFF64;
inline constexpr uint16_t kMarkerSot = 0xFF90;
inline constexpr uint16_t kMarkerSop = 0xFF91;
inline constexpr uint16_t kMarkerEph = 0xFF92;
inline constexpr uint16_t kMarkerSod = 0xFF93;
inline constexpr uint16_t kMarkerEoc = 0xFFD9;

struct MarkerReader {
  ByteSource* source = nullptr;        // not owned
  Codestream* codestream = nullptr;    // the owner
  uint16_t marker = 0;                 // last marker read; 0 after a failed read
  int32_t segmentLength = 0;           // body bytes of the last segment; 0 after a failed read
  int32_t capacity = 0;                // size of `segment`
  std::unique_ptr<uint8_t[]> segment;  // body of the last segment; only grows
};

// Reads the next marker and, when it has one, its segment body. With
// highRangeOnly only second bytes above 0x8F form a marker (the rule in front
// of packets). A failed read leaves the source where it was, except after a
// negative segment length or a skipped reserved marker 0xFF30..0xFF3F.
bool ReadMarker(MarkerReader* reader, bool highRangeOnly);

}  // namespace txw2
