// SPDX-License-Identifier: BSD-2-Clause
// Translation of one main or tile-part header marker segment (SIZ, COD, COC,
// QCD, QCC, RGN, POC, CRG; ISO/IEC 15444-1 A.5 to A.9) into the store.
#pragma once

#include <cstdint>

namespace txw2 {

struct ParamGroup;

// Offers the segment `body` (bodyLength bytes after the length field) to the
// groups of `tileIndex` (-1: main header), class by class, component by
// component, first unfilled instance first. True when a group accepted it;
// that group is then marked filled. tilePartIndex is 0 for the main header,
// else the tile-part's TPsot.
bool translateSegment(ParamGroup* root, uint16_t markerCode, int32_t bodyLength, const uint8_t* body, int32_t tileIndex,
                      int32_t tilePartIndex);

}  // namespace txw2
