// SPDX-License-Identifier: BSD-2-Clause
// The per-class marker segment readers (ISO/IEC 15444-1 A.5 to A.9). Each one
// checks the marker code and the group's scope, then reads the body field by
// field, writing every value into the group as soon as it is read. It accepts
// only when the body is consumed exactly; values written before a refusal stay.
#pragma once

#include <cstdint>

namespace txw2 {

struct ParamGroup;

// The bounded big-endian reader over one segment body.
class SegmentBody {
 public:
  SegmentBody(const uint8_t* body, int32_t length)
      : cursor_(body), remaining_(body == nullptr || length < 0 ? 0 : length) {}

  // Reads `width` (1, 2 or 4) bytes into *value; false when the body has fewer.
  bool Read(int32_t width, uint32_t* value);
  int32_t remaining() const { return remaining_; }
  bool consumed() const { return remaining_ == 0; }

 private:
  const uint8_t* cursor_;
  int32_t remaining_;
};

bool ReadSizSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex);
bool ReadCodSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex);
bool ReadQcdSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex);
bool ReadRgnSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex);
bool ReadPocSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex);
bool ReadCrgSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex);

inline constexpr uint16_t kMarkerSiz = 0xFF51;
inline constexpr uint16_t kMarkerCod = 0xFF52;
inline constexpr uint16_t kMarkerCoc = 0xFF53;
inline constexpr uint16_t kMarkerQcd = 0xFF5C;
inline constexpr uint16_t kMarkerQcc = 0xFF5D;
inline constexpr uint16_t kMarkerRgn = 0xFF5E;
inline constexpr uint16_t kMarkerPoc = 0xFF5F;
inline constexpr uint16_t kMarkerCrg = 0xFF63;

}  // namespace txw2
