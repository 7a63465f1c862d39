// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/geometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "codec/codestream/tag_tree.h"
#include "codec/common/result_codes.h"

namespace txw2 {

namespace {

// ISO/IEC 15444-1 A.6.1: code-block sides of 4 to 1024 samples, at most 4096
// samples in all. Smaller or larger blocks from a damaged header would make
// the code-block arrays grow with the picture area.
constexpr int32_t kMinBlockSide = 4;
constexpr int32_t kMaxBlockSide = 1024;
constexpr int32_t kMaxBlockArea = 4096;
// Ends the doubling loop in SetQuantisation for a step of 0, which would never reach 1.
constexpr int32_t kMaxDoublings = 64;

Rect Clip(const Rect& a, const Rect& b) {
  // Disjoint inputs give size 0 at the larger origin: rows 0 to 10 against 20 to 30 yield y0 20
  // and height 0.
  const int64_t y0 = std::max(a.y0, b.y0);
  const int64_t x0 = std::max(a.x0, b.x0);
  const int64_t y1 = std::min<int64_t>(int64_t{a.y0} + a.height, int64_t{b.y0} + b.height);
  const int64_t x1 = std::min<int64_t>(int64_t{a.x0} + a.width, int64_t{b.x0} + b.width);
  Rect out;
  out.y0 = static_cast<int32_t>(y0);
  out.x0 = static_cast<int32_t>(x0);
  out.height = static_cast<int32_t>(std::max<int64_t>(y1 - y0, 0));
  out.width = static_cast<int32_t>(std::max<int64_t>(x1 - x0, 0));
  return out;
}

// Exact only for powers of two, which SetUpResolution checks first. The largest one in int32_t is
// 2^30, so the shift stays in range.
int32_t Log2Exact(int32_t v) {
  int32_t k = 0;
  while ((int32_t{1} << k) < v) ++k;
  return k;
}

// Quantisation values of a band (ISO/IEC 15444-1 E.1): its row in the QCD
// order is b + 3 (N - nb).
int32_t SetQuantisation(Band* band, const ComponentCoding& coding, int32_t level) {
  // With 5 levels, the r = 0 band has level 5 and takes row 0, the bands of r = 1 take rows 1 to
  // 3, and band 3 of level 1 takes row 15.
  const int32_t row = band->b + 3 * (coding.levels - level);
  if (coding.reversible) {
    if (!coding.exponentPresent[row]) return DEC_ERR_PARAM;
    band->exponent = coding.exponents[row];
    band->step = std::ldexp(1.0f, -coding.bitDepth);
  } else {
    float step = 0.0f;
    if (coding.derived) {
      if (!coding.stepPresent[0]) return DEC_ERR_PARAM;
      // Only row 0 is used in derived mode, and the step doubles with each level below the top:
      // with 5 levels, level 1 gets 16 times steps[0].
      step = std::ldexp(coding.steps[0], coding.levels - level);
    } else {
      if (!coding.stepPresent[row]) return DEC_ERR_PARAM;
      step = coding.steps[row];
    }
    step = std::fabs(step);
    // The step is stored before the loop, which doubles only the local copy.
    band->step = step;
    int32_t doublings = 0;
    while (step < 1.0f && doublings < kMaxDoublings) {
      step *= 2.0f;
      ++doublings;
    }
    // The exponent is the number of doublings that bring the step to at least 1: 0.3 goes to 0.6
    // and then 1.2, giving 2. A step already at 1 or more gives 0.
    band->exponent = doublings;
  }
  // Two guard bits and an exponent of 8 give 9 magnitude planes; the region-of-interest shift then
  // adds to the coded planes only.
  band->magnitudePlanes = coding.guardBits + band->exponent - 1;
  band->codedPlanes = band->magnitudePlanes + coding.roiShift;
  return DEC_OK;
}

int32_t SetUpBand(Band* band, Resolution* resolution, const ComponentCoding& coding) {
  const int32_t r = resolution->r;
  band->codestream = resolution->codestream;
  band->resolution = resolution;
  band->xo = (band->b == 1 || band->b == 3) ? 1 : 0;
  band->yo = (band->b == 2 || band->b == 3) ? 1 : 0;
  // Resolution 0 has a single band that covers the whole resolution, while the others split theirs
  // into three half-size bands.
  band->rect = r == 0 ? resolution->rect : BandRect(resolution->rect, band->yo, band->xo);
  band->anchorY = resolution->anchorY;
  band->anchorX = resolution->anchorX;
  if (!EffectiveBlockSize(r, coding.blockHeight, resolution->precinctHeight, &band->blockHeight) ||
      !EffectiveBlockSize(r, coding.blockWidth, resolution->precinctWidth, &band->blockWidth)) {
    return DEC_ERR_PARAM;
  }
  // Precincts are measured in resolution samples but code-blocks in band samples, which are half
  // as dense when r > 0. A precinct of 128 with blocks of 64 therefore holds 2 blocks per axis at
  // r = 0 and 1 above it. EffectiveBlockSize caps the block at the precinct's share, so the
  // quotient is at least 1.
  const int32_t scale = r == 0 ? 1 : 2;
  band->blocksPerPrecinctY = resolution->precinctHeight / (scale * band->blockHeight);
  band->blocksPerPrecinctX = resolution->precinctWidth / (scale * band->blockWidth);
  band->log2BlocksPerPrecinctY = CeilLog2(band->blocksPerPrecinctY);
  band->log2BlocksPerPrecinctX = CeilLog2(band->blocksPerPrecinctX);
  band->blocks = GridCover(band->rect, band->anchorY, band->anchorX, band->blockHeight, band->blockWidth);
  band->window = band->rect;
  band->windowBlocks = band->blocks;
  return SetQuantisation(band, coding, resolution->level);
}

// Largest code-block array plus tag-tree levels that a precinct of the
// resolution can hold: per band at most one code-block more than the blocks
// per precinct along each axis (an anchor of 1 may shift the partitions
// against each other), and never more than the band has.
int32_t NodeCount(const Resolution* resolution) {
  int32_t total = 0;
  for (int32_t i = 0; i <= resolution->lastBand - resolution->firstBand; ++i) {
    const Band& band = resolution->bands[i];
    // With 4 blocks per precinct, a band of 10 block rows counts 5 and a band of 3 counts 3.
    const int64_t rows = std::min<int64_t>(int64_t{band.blocksPerPrecinctY} + 1, band.blocks.countY);
    const int64_t columns = std::min<int64_t>(int64_t{band.blocksPerPrecinctX} + 1, band.blocks.countX);
    total += TagTreeNodeCount(static_cast<int32_t>(rows), static_cast<int32_t>(columns));
  }
  return total;
}

int32_t SetUpResolution(Resolution* resolution, const ComponentCoding& coding, int32_t albY, int32_t albX,
                        int64_t* precinctCount) {
  const int32_t r = resolution->r;
  // Resolutions 0 and 1 share the deepest level, as both come from the last split: with 5 levels,
  // r = 0 and r = 1 have level 5, and r = 5 has level 1.
  resolution->level = r > 0 ? coding.levels - r + 1 : coding.levels;
  resolution->anchorY = albY;
  resolution->anchorX = albX;
  resolution->precinctHeight = coding.precinctsGiven ? coding.precinctHeight[r] : 32768;
  resolution->precinctWidth = coding.precinctsGiven ? coding.precinctWidth[r] : 32768;
  // Also rejects zero and negative sizes, before they reach Log2Exact or serve as divisors in
  // GridCover.
  if (!IsPowerOfTwo(resolution->precinctHeight) || !IsPowerOfTwo(resolution->precinctWidth)) {
    return DEC_ERR_PARAM;
  }
  resolution->log2PrecinctHeight = Log2Exact(resolution->precinctHeight);
  resolution->log2PrecinctWidth = Log2Exact(resolution->precinctWidth);
  resolution->precincts =
      GridCover(resolution->rect, albY, albX, resolution->precinctHeight, resolution->precinctWidth);
  const int64_t entries = int64_t{resolution->precincts.countY} * resolution->precincts.countX;
  // The component's running total grows only once the table has accepted this many entries.
  if (!resolution->precinctTable.Reset(entries)) return DEC_ERR_PARAM;
  *precinctCount += entries;
  resolution->firstBand = r == 0 ? 0 : 1;
  resolution->lastBand = r == 0 ? 0 : 3;
  // SetUpBand copies the anchors and reads the precinct sizes and level from the resolution, so
  // those must be set before this loop. Band b is stored at index b - firstBand.
  for (int32_t b = resolution->firstBand; b <= resolution->lastBand; ++b) {
    Band* band = &resolution->bands[b - resolution->firstBand];
    band->b = b;
    const int32_t status = SetUpBand(band, resolution, coding);
    if (status != DEC_OK) return status;
  }
  // Must follow the band loop, since it reads the block counts that SetUpBand fills in.
  resolution->nodeCount = NodeCount(resolution);
  // Windows start at full size; ProjectComponentWindow narrows them later.
  resolution->window = resolution->rect;
  resolution->windowPrecincts = resolution->precincts;
  return DEC_OK;
}

// One axis of a band window: the synthesis of a level needs e samples beyond
// the window on each side, e = E_high for high-pass (o = 1), E_low otherwise.
void BandWindowAxis(int32_t lo, int32_t hi, int32_t o, int32_t e, int32_t* outLo, int32_t* outHi) {
  *outLo = (lo - e - o + 1) >> 1;
  *outHi = (hi + e - o + 1) >> 1;
}

}  // namespace

void GridCover(int32_t lo, int32_t extent, int32_t anchor, int32_t size, int32_t* first, int32_t* count) {
  // Floor division keeps cells left of the anchor correct, so the first index can be negative.
  // With lo 0, extent 64, anchor 1 and size 64, the first cell is -1, covering just sample 0, and
  // the count is 2.
  const int64_t start = FloorDiv(int64_t{lo} - anchor, size);
  *first = static_cast<int32_t>(start);
  *count = extent <= 0 ? 0 : static_cast<int32_t>(CeilDiv(int64_t{lo} + extent - anchor, size) - start);
}

IndexRange GridCover(const Rect& rect, int32_t anchorY, int32_t anchorX, int32_t sizeY, int32_t sizeX) {
  IndexRange range;
  GridCover(rect.y0, rect.height, anchorY, sizeY, &range.firstY, &range.countY);
  GridCover(rect.x0, rect.width, anchorX, sizeX, &range.firstX, &range.countX);
  // An empty axis empties the other too, so either count alone tells whether the range holds
  // cells.
  if (range.countY == 0 || range.countX == 0) range.countY = range.countX = 0;
  return range;
}

bool EffectiveBlockSize(int32_t r, int32_t blockSize, int32_t precinctSize, int32_t* out) {
  // Above resolution 0 the precinct covers half its size in each band, so the limit is applied at
  // doubled scale and then halved. Block 64 in precinct 64 gives 64 at r = 0 and 32 above; a
  // precinct of 1 gives 0 there and is refused.
  const int64_t size =
      r == 0 ? std::min<int64_t>(blockSize, precinctSize) : std::min<int64_t>(int64_t{2} * blockSize, precinctSize) / 2;
  if (size < 1 || !IsPowerOfTwo(size)) return false;
  *out = static_cast<int32_t>(size);
  return true;
}

int32_t CeilLog2(int32_t count) {
  // The bound of 31 stops the loop before the shift would leave int32_t. A count of 5 gives 3.
  int32_t k = 0;
  while (k < 31 && (int32_t{1} << k) < count) ++k;
  return k;
}

Rect BandRect(const Rect& resolution, int32_t yo, int32_t xo) {
  const int32_t y1 = resolution.y0 + resolution.height;
  const int32_t x1 = resolution.x0 + resolution.width;
  Rect out;
  // Halving rounds up for low-pass and down for high-pass, so the two halves add up to the whole.
  // Rows 5 to 11 give 3 to 6 with yo 0 and 2 to 5 with yo 1, three rows each.
  out.y0 = (resolution.y0 - yo + 1) >> 1;
  out.x0 = (resolution.x0 - xo + 1) >> 1;
  out.height = ((y1 - yo + 1) >> 1) - out.y0;
  out.width = ((x1 - xo + 1) >> 1) - out.x0;
  return out;
}

int32_t BuildComponentGeometry(TileComponent* component, const ComponentCoding& coding, int32_t albY, int32_t albX,
                               int64_t* precinctCount) {
  const int32_t n = coding.levels;
  // The precinct arrays in the coding values have kMaxLevels + 1 entries and are indexed by
  // resolution, so a larger level count would read past them.
  if (n < 0 || n > kMaxLevels) return DEC_ERR_PARAM;
  // The one spare block per axis in NodeCount relies on anchors of 0 or 1.
  if ((albY != 0 && albY != 1) || (albX != 0 && albX != 1)) return DEC_ERR_PARAM;
  // The sides are checked before the area, so the product cannot overflow. 1024 by 4 passes, while
  // 128 by 64 exceeds the area limit.
  if (coding.blockHeight < kMinBlockSide || coding.blockHeight > kMaxBlockSide || coding.blockWidth < kMinBlockSide ||
      coding.blockWidth > kMaxBlockSide || coding.blockHeight * coding.blockWidth > kMaxBlockArea) {
    return DEC_ERR_PARAM;
  }
  component->levels = n;
  component->reversible = coding.reversible;
  component->wavelet = coding.wavelet;
  component->blockHeight = coding.blockHeight;
  component->blockWidth = coding.blockWidth;
  component->modes = coding.modes;
  component->bitDepth = coding.bitDepth;
  // Replaces earlier resolutions, so pointers into them become invalid. An error further down
  // leaves the new array partly filled.
  component->resolutions = std::make_unique<Resolution[]>(static_cast<size_t>(n) + 1);
  int32_t y0 = component->rect.y0;
  int32_t x0 = component->rect.x0;
  int32_t y1 = y0 + component->rect.height;
  int32_t x1 = x0 + component->rect.width;
  // Runs from the full size down, because each rectangle is derived from the one above: rows 5 to
  // 17 become 3 to 9, then 2 to 5.
  for (int32_t r = n; r >= 0; --r) {
    if (r < n) {  // B.5: each lower resolution halves the one above
      y0 = (y0 + 1) >> 1;
      x0 = (x0 + 1) >> 1;
      y1 = (y1 + 1) >> 1;
      x1 = (x1 + 1) >> 1;
    }
    Resolution* resolution = &component->resolutions[r];
    resolution->codestream = component->codestream;
    // Resolutions point back to the component and bands to their resolution, so the component must
    // not move in memory while they exist.
    resolution->tileComponent = component;
    resolution->r = r;
    resolution->rect = Rect{y0, x0, y1 - y0, x1 - x0};
    const int32_t status = SetUpResolution(resolution, coding, albY, albX, precinctCount);
    if (status != DEC_OK) return status;
  }
  component->window = component->rect;
  component->decodedLevels = n;
  return DEC_OK;
}

void ProjectComponentWindow(TileComponent* component, const Rect& region, int32_t reduction, int32_t extentLow,
                            int32_t extentHigh) {
  const int32_t n = component->levels;
  Rect window;
  // Both edges are divided rounding up, and the size is their difference: rows 10 to 21 with yRsiz
  // 2 become 5 to 11, a height of 6.
  window.y0 = static_cast<int32_t>(CeilDiv(region.y0, component->yRsiz));
  window.x0 = static_cast<int32_t>(CeilDiv(region.x0, component->xRsiz));
  window.height = static_cast<int32_t>(CeilDiv(int64_t{region.y0} + region.height, component->yRsiz)) - window.y0;
  window.width = static_cast<int32_t>(CeilDiv(int64_t{region.x0} + region.width, component->xRsiz)) - window.x0;
  component->window = window;
  component->decodedLevels = n - reduction;
  for (int32_t r = n; r >= 0; --r) {
    Resolution* resolution = &component->resolutions[r];
    // Margins added for the resolution above can reach past the edge, so the window is cut back to
    // samples that exist.
    const Rect rw = Clip(window, resolution->rect);
    const bool empty = rw.height == 0 || rw.width == 0;
    resolution->window = rw;
    resolution->windowPrecincts =
        GridCover(rw, resolution->anchorY, resolution->anchorX, resolution->precinctHeight, resolution->precinctWidth);
    for (int32_t i = 0; i <= resolution->lastBand - resolution->firstBand; ++i) {
      Band* band = &resolution->bands[i];
      Rect bw = rw;
      if (r > 0) {
        int32_t lo = 0;
        int32_t hi = 0;
        // For rows 8 to 16 with extents 1 and 2, the low-pass window is 4 to 9 and the high-pass
        // window 3 to 9.
        BandWindowAxis(rw.y0, rw.y0 + rw.height, band->yo, band->yo ? extentHigh : extentLow, &lo, &hi);
        bw.y0 = lo;
        bw.height = hi - lo;
        BandWindowAxis(rw.x0, rw.x0 + rw.width, band->xo, band->xo ? extentHigh : extentLow, &lo, &hi);
        bw.x0 = lo;
        bw.width = hi - lo;
        bw = Clip(bw, band->rect);
      }
      // The filter margins would otherwise turn an empty window into a few samples that nobody
      // asked for.
      if (empty) bw = Rect{bw.y0, bw.x0, 0, 0};
      band->window = bw;
      band->windowBlocks = GridCover(bw, band->anchorY, band->anchorX, band->blockHeight, band->blockWidth);
    }
    if (r == 0) break;
    // The next lower resolution: a level that is synthesised needs E_low more
    // low-pass samples on each side.
    int32_t lo0 = rw.y0, hi0 = rw.y0 + rw.height, lo1 = rw.x0, hi1 = rw.x0 + rw.width;
    // Resolutions above n - reduction are not synthesised and need no margin. With 5 levels and a
    // reduction of 1, r = 5 is only halved, while r = 4 to 1 widen first: rows 8 to 16 become 7 to
    // 17, then 4 to 9 in the next lower resolution.
    if (!empty && r <= n - reduction) {
      lo0 -= extentLow;
      hi0 += extentLow;
      lo1 -= extentLow;
      hi1 += extentLow;
    }
    window.y0 = (lo0 + 1) >> 1;
    window.x0 = (lo1 + 1) >> 1;
    // Emptiness is passed down explicitly, so the lower resolutions stay empty too.
    window.height = empty ? 0 : ((hi0 + 1) >> 1) - window.y0;
    window.width = empty ? 0 : ((hi1 + 1) >> 1) - window.x0;
  }
}

// Pointers to the component's resolutions and bands are invalid afterwards; its rectangle and
// coding fields stay as they were.
void FreeComponentGeometry(TileComponent* component) { component->resolutions.reset(); }

}  // namespace txw2
