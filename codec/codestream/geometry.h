// SPDX-License-Identifier: BSD-2-Clause
// Partition rules of tile-components (ISO/IEC 15444-1 B.5 to B.7) with this
// system's anchors of 0 or 1 and floor division, computed from plain coding
// values so that the rules stand apart from the parameter store.
#pragma once

#include <cstdint>

#include "codec/codestream/tile_component.h"
#include "codec/common/int_math.h"

namespace txw2 {

inline constexpr int32_t kMaxLevels = 32;
inline constexpr int32_t kBandRows = 3 * kMaxLevels + 1;

// The coding values of one tile-component as the parameter store gives them.
struct ComponentCoding {
  int32_t levels = 0;
  uint8_t reversible = 0;
  Wavelet wavelet = Wavelet::k97;
  uint8_t precinctsGiven = 0;
  int32_t blockHeight = 64;
  int32_t blockWidth = 64;
  uint32_t modes = 0;
  int32_t precinctHeight[kMaxLevels + 1] = {};  // per resolution r
  int32_t precinctWidth[kMaxLevels + 1] = {};
  int32_t bitDepth = 8;
  int32_t guardBits = 0;
  int32_t roiShift = 0;
  uint8_t derived = 0;
  float steps[kBandRows] = {};  // Sqcd_S rows
  uint8_t stepPresent[kBandRows] = {};
  int32_t exponents[kBandRows] = {};  // Sqcd_R rows
  uint8_t exponentPresent[kBandRows] = {};
  int32_t extentLow = 1;  // E_low and E_high of the wavelet kernel
  int32_t extentHigh = 2;
};

// The cells of size `size` anchored at `anchor` that cover [lo, lo + extent):
// first index floor((lo - anchor) / size), count 0 for an empty extent.
void GridCover(int32_t lo, int32_t extent, int32_t anchor, int32_t size, int32_t* first, int32_t* count);
IndexRange GridCover(const Rect& rect, int32_t anchorY, int32_t anchorX, int32_t sizeY, int32_t sizeX);

// Effective code-block size along one axis in resolution r; false when it is
// not a power of two of at least 1.
bool EffectiveBlockSize(int32_t r, int32_t blockSize, int32_t precinctSize, int32_t* out);
// Smallest k with 2^k >= count (0 for a count of 1).
int32_t CeilLog2(int32_t count);
inline bool IsPowerOfTwo(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Fills the component's resolutions, bands and precinct tables; adds its
// precincts to `*precinctCount`. DEC_OK or DEC_ERR_PARAM. The component's rect must be set.
int32_t BuildComponentGeometry(TileComponent* component, const ComponentCoding& coding, int32_t albY, int32_t albX,
                               int64_t* precinctCount);
// Band rectangle of band b (offsets yo, xo) from a resolution rectangle.
Rect BandRect(const Rect& resolution, int32_t yo, int32_t xo);
// Windows of every resolution and band of the component from the tile's
// region on the reference grid.
void ProjectComponentWindow(TileComponent* component, const Rect& region, int32_t reduction, int32_t extentLow,
                            int32_t extentHigh);
// Frees the component's resolutions and precinct tables.
void FreeComponentGeometry(TileComponent* component);

}  // namespace txw2
