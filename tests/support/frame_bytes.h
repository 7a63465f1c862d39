// SPDX-License-Identifier: BSD-2-Clause
// Builders for hand-made codestream bytes: marker segments and tile-parts,
// shared by every suite that writes frames byte by byte.
#pragma once

#include <cstdint>
#include <vector>

namespace txw2::test {

using Bytes = std::vector<uint8_t>;

// Most significant byte first: value 0x0102 in 2 bytes gives 01 02. Bits above the requested width
// are dropped silently.
inline void PutBe(Bytes* out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void Append(Bytes* out, const Bytes& more) { out->insert(out->end(), more.begin(), more.end()); }

// Reads back what PutBe wrote. There is no bounds check, so `at + count` must not exceed the size.
inline uint32_t GetBe(const Bytes& bytes, size_t at, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | bytes[at + static_cast<size_t>(i)];
  return v;
}

inline Bytes Segment(uint16_t marker, const Bytes& body) {
  Bytes out;
  PutBe(&out, marker, 2);
  // The length field counts its own two bytes but not the marker, so an empty body gives 2. Bodies
  // beyond 65533 bytes would wrap.
  PutBe(&out, static_cast<uint32_t>(body.size() + 2), 2);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes Concat(const std::vector<Bytes>& pieces) {
  Bytes out;
  for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// The body is 8 bytes, which makes the whole segment 12 with marker and length; TilePart relies on
// that size.
inline Bytes Sot(uint16_t isot, uint32_t psot, uint8_t tpsot, uint8_t tnsot) {
  Bytes body;
  PutBe(&body, isot, 2);
  PutBe(&body, psot, 4);
  body.push_back(tpsot);
  body.push_back(tnsot);
  return Segment(0xFF90, body);
}

struct TilePartLayout {
  uint16_t isot = 0;
  uint8_t tpsot = 0;
  uint8_t tnsot = 1;
  Bytes header = {};  // segments between SOT and SOD
  Bytes data = {0};   // packet data after SOD
  // Wider than the 32-bit field, so that every value of it, 0 included, can be forced while
  // negatives stay free.
  int64_t psot = -1;  // -1: the tile-part's own length
};

inline Bytes TilePart(const TilePartLayout& tilePartLayout) {
  // SOT segment, header segments, the 2-byte SOD marker and the data: the defaults give 12 + 0 + 2
  // + 1 = 15. A forced psot is written as given, even if it disagrees with this.
  uint32_t length = static_cast<uint32_t>(12 + tilePartLayout.header.size() + 2 + tilePartLayout.data.size());
  Bytes out = Sot(tilePartLayout.isot, tilePartLayout.psot < 0 ? length : static_cast<uint32_t>(tilePartLayout.psot),
                  tilePartLayout.tpsot, tilePartLayout.tnsot);
  out.insert(out.end(), tilePartLayout.header.begin(), tilePartLayout.header.end());
  out.insert(out.end(), {0xFF, 0x93});
  out.insert(out.end(), tilePartLayout.data.begin(), tilePartLayout.data.end());
  return out;
}

// COD: Scod, progression, layers, colour transform, levels, code-block
// exponents, style, transform.
inline Bytes Cod(uint8_t scod, uint8_t order, uint16_t layers, uint8_t levels, uint8_t style = 0,
                 uint8_t transform = 1) {
  Bytes body = {scod, order};
  PutBe(&body, layers, 2);
  // The 0 means no colour transform, and each code-block exponent is stored less 2, so 2 and 2
  // give 16x16 blocks.
  body.insert(body.end(), {0, levels, 2, 2, style, transform});
  return Segment(0xFF52, body);
}

inline Bytes QcdReversible(uint8_t guard, int bands) {
  Bytes body = {static_cast<uint8_t>(guard << 5)};
  // The exponent sits in the upper five bits: 8 for the first band (0x40), 9 for the others
  // (0x48).
  for (int b = 0; b < bands; ++b) body.push_back(static_cast<uint8_t>((8 + (b > 0)) << 3));
  return Segment(0xFF5C, body);
}

}  // namespace txw2::test
