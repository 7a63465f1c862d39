// SPDX-License-Identifier: BSD-2-Clause
// Context formation tables of ISO/IEC 15444-1 Annex D over the stripe-column
// state word (layout in code_block_state.h).
#pragma once

#include <array>
#include <cstdint>

namespace txw2 {

// Stored context numbers (the decoder's 18 contexts).
inline constexpr int32_t kRunLengthContext = 9;
inline constexpr int32_t kFirstSignContext = 10;
inline constexpr int32_t kRefineQuietContext = 15;
inline constexpr int32_t kRefineBusyContext = 16;
inline constexpr int32_t kRefineLaterContext = 17;

// Zero-coding context (Table D.1) for a 9-bit neighbourhood: bits 0-2 the row
// above (left, here, right), 3 and 5 the same row left and right, 6-8 the
// row below. Orientation 0: LL and LH; 1: HL (H and V exchanged); 2: HH.
constexpr uint8_t ZeroContext(int32_t orientation, uint32_t nb) {
  const int32_t h = static_cast<int32_t>(((nb >> 3) & 1) + ((nb >> 5) & 1));
  const int32_t v = static_cast<int32_t>(((nb >> 1) & 1) + ((nb >> 7) & 1));
  const int32_t d = static_cast<int32_t>((nb & 1) + ((nb >> 2) & 1) + ((nb >> 6) & 1) + ((nb >> 8) & 1));
  if (orientation == 2) {
    const int32_t hv = h + v;
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
    return hv >= 2 ? 2 : static_cast<uint8_t>(hv);
  }
  const int32_t major = orientation == 1 ? v : h;
  const int32_t minor = orientation == 1 ? h : v;
  if (major == 2) return 8;
  if (major == 1) return minor >= 1 ? 7 : (d >= 1 ? 6 : 5);
  if (minor == 2) return 4;
  if (minor == 1) return 3;
  return d >= 2 ? 2 : static_cast<uint8_t>(d);
}

using ZeroContextTable = std::array<uint8_t, 512>;

constexpr ZeroContextTable MakeZeroContextTable(int32_t orientation) {
  ZeroContextTable table{};
  for (uint32_t nb = 0; nb < 512; ++nb) table[nb] = ZeroContext(orientation, nb);
  return table;
}

inline constexpr ZeroContextTable kZeroContexts[3] = {MakeZeroContextTable(0), MakeZeroContextTable(1),
                                                      MakeZeroContextTable(2)};

// Orientation table of a band: 0 LL, 1 HL, 2 LH, 3 HH.
constexpr const ZeroContextTable& ZeroContextsOf(int32_t band) {
  constexpr int32_t kOrientation[4] = {0, 1, 0, 2};
  return kZeroContexts[kOrientation[band & 3]];
}

// Sign context and XOR bit (Table D.3) from the four neighbours, index bits:
// 0 left significant, 1 left negative, 2 right significant, 3 right negative,
// 4 above significant, 5 above negative, 6 below significant, 7 below
// negative (sign bits only count when the neighbour is significant). Entry:
// stored context number in bits 0-4, XOR bit in bit 7.
constexpr uint8_t SignEntry(uint32_t index) {
  auto part = [index](int32_t shift) {
    const uint32_t sig = (index >> shift) & 1;
    const uint32_t neg = (index >> (shift + 1)) & 1;
    return sig == 0 ? 0 : (neg != 0 ? -1 : 1);
  };
  int32_t h = part(0) + part(2);
  int32_t v = part(4) + part(6);
  h = h > 1 ? 1 : (h < -1 ? -1 : h);
  v = v > 1 ? 1 : (v < -1 ? -1 : v);
  uint32_t flip = 0;
  if (h < 0 || (h == 0 && v < 0)) {
    flip = 1;
    h = -h;
    v = -v;
  }
  // h is now 0 or 1: (1, v) gives Annex D contexts 12 + v; (0, v) gives 9 + v.
  const int32_t annex = h == 1 ? 12 + v : 9 + v;
  return static_cast<uint8_t>((annex + 1) | (flip << 7));
}

constexpr std::array<uint8_t, 256> MakeSignTable() {
  std::array<uint8_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) table[i] = SignEntry(i);
  return table;
}

inline constexpr std::array<uint8_t, 256> kSignContexts = MakeSignTable();

}  // namespace txw2
