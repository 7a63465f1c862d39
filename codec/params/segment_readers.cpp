// SPDX-License-Identifier: BSD-2-Clause
#include "codec/params/segment_readers.h"

#include <cmath>

#include "codec/params/param_store.h"

namespace txw2 {

// Bytes are shifted in most significant first, so 0x01 0x02 read with width 2 gives (1 << 8) | 2 =
// 258. The length check comes before any access, so a refused read moves neither the cursor nor
// `*value`. Callers must therefore test the result before using their uninitialised locals. A null
// body starts with 0 bytes remaining and is never dereferenced.
bool SegmentBody::Read(int32_t width, uint32_t* value) {
  if (width > remaining_) return false;
  uint32_t v = 0;
  for (int32_t i = 0; i < width; ++i) v = (v << 8) | cursor_[i];
  cursor_ += width;
  remaining_ -= width;
  *value = v;
  return true;
}

namespace {

// Values of 2^31 and above turn negative here. Only the 4-byte SIZ fields can be that large; 1-
// and 2-byte fields always fit.
int32_t AsInt(uint32_t v) { return static_cast<int32_t>(v); }

// Component index fields (Ccoc, Cqcc, Crgn, CSpoc, CEpoc) take 2 bytes once a
// codestream has more than 256 components.
int32_t ComponentFieldWidth(int32_t componentCount) { return componentCount <= 256 ? 1 : 2; }

// 2^exponent as a positive 32-bit size; 0 (no valid size) when it does not fit.
int32_t PowerOfTwo(uint32_t exponent) { return exponent <= 30 ? int32_t{1} << exponent : 0; }

// Asks the store root, since Csiz lives in the SIZ group and not in the caller's own. A read that
// finds nothing leaves `csiz` at 0, which ComponentFieldWidth maps to 1-byte fields.
int32_t SizCsiz(ParamGroup* group) {
  int32_t csiz = 0;
  getInt(group->classHead, ParamKey::Csiz, 0, 0, &csiz);
  return csiz;
}

// SPcod / SPcoc (A.6.1 table A.15, A.6.2): decomposition levels, code-block
// size and style, transform, then the precinct sizes when `precincts` is set.
bool ReadCodingStyle(ParamGroup* group, SegmentBody& body, bool precincts) {
  // `body` is a reference, so reading continues right after the fields the caller has already
  // taken.
  uint32_t levels, xcb, ycb, style, transform;
  if (!body.Read(1, &levels)) return false;
  setInt(group, ParamKey::SPcod_DecompLevels, 0, 0, AsInt(levels));
  if (!body.Read(1, &xcb)) return false;
  // Field 1 holds the horizontal size and field 0 the vertical one, while the segment sends the
  // horizontal first. The stored byte is the exponent minus 2: 4 gives 2^6 = 64.
  setInt(group, ParamKey::SPcod_XYBlock, 0, 1, PowerOfTwo(xcb + 2));
  if (!body.Read(1, &ycb)) return false;
  setInt(group, ParamKey::SPcod_XYBlock, 0, 0, PowerOfTwo(ycb + 2));
  if (!body.Read(1, &style)) return false;
  setInt(group, ParamKey::SPcod_ACModes, 0, 0, AsInt(style));
  if (!body.Read(1, &transform)) return false;
  // Transform 1 is the reversible 5/3 filter and 0 the irreversible 9/7. Srev is written before
  // the range check, so it is already set to false when a value above 1 is refused.
  setBool(group, ParamKey::Srev, 0, 0, transform == 1);
  if (transform > 1) return false;
  setInt(group, ParamKey::SPcod_Wavelet, 0, 0, AsInt(transform));
  if (precincts) {
    // Resolution level r = 0 (the lowest) first; row 0 is the highest level.
    for (uint32_t r = 0; r <= levels; ++r) {
      uint32_t sizes;
      if (!body.Read(1, &sizes)) return false;
      // With 5 levels, r = 0 lands in row 5 and r = 5 in row 0. The high nibble is the vertical
      // exponent and the low one the horizontal: 0x87 stores 256 in field 0 and 128 in field 1.
      setInt(group, ParamKey::SPcod_Precincts, AsInt(levels - r), 0, PowerOfTwo(sizes >> 4));
      setInt(group, ParamKey::SPcod_Precincts, AsInt(levels - r), 1, PowerOfTwo(sizes & 0x0F));
    }
  }
  return body.consumed();
}

bool ReadCod(ParamGroup* group, SegmentBody& body) {
  uint32_t scod, order, layers, transform;
  if (!body.Read(1, &scod) || (scod & ~0x07u) != 0) return false;
  setBool(group, ParamKey::Scod_Precincts, 0, 0, (scod & 1) != 0);
  setBool(group, ParamKey::Scod_SOP, 0, 0, (scod & 2) != 0);
  setBool(group, ParamKey::Scod_EPH, 0, 0, (scod & 4) != 0);
  setBool(group, ParamKey::Scod_ALB, 0, 1, (scod & 8) != 0);
  setBool(group, ParamKey::Scod_ALB, 0, 0, (scod & 16) != 0);
  if (!body.Read(1, &order)) return false;
  setInt(group, ParamKey::SGcod_Porder, 0, 0, AsInt(order));
  if (!body.Read(2, &layers)) return false;
  setInt(group, ParamKey::SGcod_Layers, 0, 0, AsInt(layers));
  if (!body.Read(1, &transform)) return false;
  setInt(group, ParamKey::SGcod_ColorTrans, 0, 0, AsInt(transform));
  return ReadCodingStyle(group, body, (scod & 1) != 0);
}

bool ReadCoc(ParamGroup* group, SegmentBody& body) {
  uint32_t component, scoc;
  if (!body.Read(ComponentFieldWidth(group->componentCount), &component)) return false;
  // The index in the segment must name the component this group was attached for, so the caller
  // has to pick the group before the body is parsed.
  if (AsInt(component) != group->component) return false;
  if (!body.Read(1, &scoc) || scoc > 1) return false;
  setBool(group, ParamKey::Scod_Precincts, 0, 0, scoc == 1);
  return ReadCodingStyle(group, body, scoc == 1);
}

// The relative step of a 16-bit (epsilon, mu) field: (1 + mu / 2^11) / 2^epsilon.
float StepFromField(uint32_t value) {
  // For 0x4400 the low 11 bits are 1024 and the top 5 are 8, giving 1.5 / 256 = 0.005859375.
  const float mantissa = 1.0f + static_cast<float>(value & 0x7FF) / 2048.0f;
  return std::ldexp(mantissa, -static_cast<int>(value >> 11));
}

// Sqcd / Sqcc and the subband values (A.6.4, A.6.5).
bool ReadQuantisation(ParamGroup* group, SegmentBody& body) {
  uint32_t sqcd;
  if (!body.Read(1, &sqcd)) return false;
  // The top three bits are the guard bit count and the low five the style: 0x42 means 2 guard
  // bits, style 2.
  setInt(group, ParamKey::Sqcd_G, 0, 0, AsInt(sqcd >> 5));
  const uint32_t style = sqcd & 0x1F;
  if (style > 2) return false;
  if (style == 1) setBool(group, ParamKey::Sqcd_D, 0, 0, true);
  if (style == 2) setBool(group, ParamKey::Sqcd_D, 0, 0, false);
  int32_t band = 0;
  uint32_t value;
  // Style 0 carries no step, only a one-byte exponent per subband in the top five bits: 0x48
  // stores 9. The subband count is not coded, so both loops run until the body is used up.
  if (style == 0) {
    while (body.Read(1, &value)) setInt(group, ParamKey::Sqcd_R, band++, 0, AsInt(value >> 3));
  } else {
    while (body.remaining() >= 2 && body.Read(2, &value)) {
      setFloat(group, ParamKey::Sqcd_S, band++, 0, StepFromField(value));
    }
  }
  // An odd trailing byte ends the two-byte loop unread and fails consumed(); a body without any
  // subband value fails on `band`.
  return band > 0 && body.consumed();
}

}  // namespace

// `body` is a copy, so the caller's reader does not advance, whatever the outcome.
bool ReadSizSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex) {
  if (code != kMarkerSiz || tilePartIndex != 0) return false;
  uint32_t v;
  if (!body.Read(2, &v) || v > 2) return false;
  setInt(group, ParamKey::Rsiz, 0, 0, 2);
  // Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz: x first in the segment.
  static constexpr ParamKey kPairs[] = {ParamKey::XYsiz, ParamKey::XYOsiz, ParamKey::XYTsiz, ParamKey::XYTOsiz};
  for (ParamKey key : kPairs) {
    // Counts down because x comes first in the segment but is stored in field 1, with y in field
    // 0.
    for (int32_t field = 1; field >= 0; --field) {
      if (!body.Read(4, &v)) return false;
      setInt(group, key, 0, field, AsInt(v));
    }
  }
  uint32_t csiz;
  if (!body.Read(2, &csiz)) return false;
  setInt(group, ParamKey::Csiz, 0, 0, AsInt(csiz));
  for (int32_t i = 0; i < AsInt(csiz); ++i) {
    if (!body.Read(1, &v)) return false;
    // The top bit is the sign flag and the rest is the bit depth minus 1: 0x87 stores signed with
    // depth 8.
    setInt(group, ParamKey::Ssiz_signe, i, 0, AsInt(v >> 7));
    setInt(group, ParamKey::Ssiz_value, i, 0, AsInt((v & 0x7F) + 1));
    if (!body.Read(1, &v)) return false;
    setInt(group, ParamKey::XYRsiz, i, 1, AsInt(v));
    if (!body.Read(1, &v)) return false;
    setInt(group, ParamKey::XYRsiz, i, 0, AsInt(v));
  }
  return body.consumed();
}

bool ReadCodSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex) {
  if (tilePartIndex != 0) return false;
  // The main or tile default group takes only COD and a component group only COC; any other
  // pairing is refused before a byte is read.
  if (code == kMarkerCod && group->component == -1) return ReadCod(group, body);
  if (code == kMarkerCoc && group->component >= 0) return ReadCoc(group, body);
  return false;
}

bool ReadQcdSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex) {
  if (tilePartIndex != 0) return false;
  if (code == kMarkerQcd && group->component == -1) return ReadQuantisation(group, body);
  if (code != kMarkerQcc || group->component < 0) return false;
  uint32_t component;
  if (!body.Read(ComponentFieldWidth(group->componentCount), &component)) return false;
  if (AsInt(component) != group->component) return false;
  return ReadQuantisation(group, body);
}

bool ReadRgnSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex) {
  if (code != kMarkerRgn || group->component < 0 || tilePartIndex != 0) return false;
  uint32_t component, style, shift;
  if (!body.Read(ComponentFieldWidth(group->componentCount), &component)) return false;
  if (AsInt(component) != group->component) return false;
  if (!body.Read(1, &style) || style != 0) return false;
  if (!body.Read(1, &shift)) return false;
  setInt(group, ParamKey::Srgn_Shift, 0, 0, AsInt(shift));
  return body.consumed();
}

bool ReadPocSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex) {
  (void)tilePartIndex;  // a POC may stand in any tile-part header
  if (code != kMarkerPoc) return false;
  const int32_t w = ComponentFieldWidth(SizCsiz(group));
  // A change is RSpoc, CSpoc, LYEpoc, REpoc, CEpoc and Ppoc: 5 + 2w bytes
  // (7 or 9, ISO/IEC 15444-1 A.6.6).
  const int32_t changes = body.remaining() / (5 + 2 * w);
  if (changes < 1) return false;
  const int32_t widths[6] = {1, w, 2, 1, w, 1};
  for (int32_t i = 0; i < changes; ++i) {
    for (int32_t field = 0; field < 6; ++field) {
      uint32_t v;
      if (!body.Read(widths[field], &v)) return false;
      // CEpoc is an exclusive end, and one byte cannot hold 256, so 0 stands for it. The two-byte
      // form needs no such mapping.
      if (field == 4 && w == 1 && v == 0) v = 256;
      setInt(group, ParamKey::LPOC_O, i, field, AsInt(v));
    }
  }
  return body.consumed();
}

bool ReadCrgSegment(ParamGroup* group, uint16_t code, SegmentBody body, int32_t tilePartIndex) {
  if (code != kMarkerCrg || group->component != -1 || tilePartIndex != 0) return false;
  const int32_t csiz = SizCsiz(group);
  for (int32_t i = 0; i < csiz; ++i) {
    uint32_t x, y;
    if (!body.Read(2, &x)) return false;
    // Offsets are fractions of the component's sample spacing in units of 1/65536: 32768 stores
    // 0.5. As in SIZ, x arrives first and goes to field 1.
    setFloat(group, ParamKey::SRG_O, i, 1, static_cast<float>(x) / 65536.0f);
    if (!body.Read(2, &y)) return false;
    setFloat(group, ParamKey::SRG_O, i, 0, static_cast<float>(y) / 65536.0f);
  }
  return body.consumed();
}

}  // namespace txw2
