// SPDX-License-Identifier: BSD-2-Clause
#include "codec/params/finalise.h"

#include <cstring>
#include <limits>
#include <vector>

#include "codec/common/result_codes.h"
#include "codec/params/param_store.h"
#include "codec/params/quant_steps.h"

namespace txw2 {
namespace {

bool HasInt(ParamGroup* g, ParamKey key, int32_t row = 0, int32_t field = 0) {
  int32_t unused;
  return getInt(g, key, row, field, &unused);
}

// Writes `value` when the key's (row 0, field 0) is absent.
void DefaultInt(ParamGroup* g, ParamKey key, int32_t value) {
  if (!HasInt(g, key)) setInt(g, key, 0, 0, value);
}

// Both fields of a geometry pair, or false when either is absent.
bool GetPair(ParamGroup* g, ParamKey key, int32_t row, int64_t* y, int64_t* x) {
  int32_t a, b;
  if (!getInt(g, key, row, 0, &a) || !getInt(g, key, row, 1, &b)) return false;
  *y = a;
  *x = b;
  return true;
}

bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

struct ComponentGeometry {
  int64_t size[2];    // height, width in component samples
  int64_t factor[2];  // YRsiz, XRsiz
};

// Component depths a SIZ segment can declare (ISO/IEC 15444-1 A.5.1: Ssiz
// holds the depth minus one in 7 bits, of which 1 to 38 are valid).
constexpr int32_t kMinDepth = 1;
constexpr int32_t kMaxDepth = 38;

// The far edges of the image area and of the tiles stay below 2^30, so that
// the partitions of every resolution, band, precinct (up to 2^15 samples) and
// code-block, and the filter extents around a window, are formed in 32 bits
// without overflow. No picture a stream can carry comes near it: its output
// rows would be longer than a 32-bit stride can say.
constexpr int64_t kMaxGridEdge = int64_t{1} << 30;

bool OnGrid(int64_t low, int64_t extent) { return low >= 0 && extent >= 1 && low + extent <= kMaxGridEdge; }

int64_t Ceil(int64_t value, int64_t divisor) { return value > 0 ? (value - 1) / divisor + 1 : value / divisor; }

// ISO/IEC 15444-1 B.2: the smallest extent along one direction that gives
// every component its size; false when no extent does.
bool DeriveExtent(const std::vector<ComponentGeometry>& components, int32_t dir, int64_t origin, int64_t* extent) {
  int64_t largestLow = std::numeric_limits<int64_t>::min();
  int64_t smallestHigh = std::numeric_limits<int64_t>::max();
  for (const ComponentGeometry& c : components) {
    const int64_t high = (Ceil(origin, c.factor[dir]) + c.size[dir]) * c.factor[dir];
    const int64_t low = high - c.factor[dir] + 1;
    if (low > largestLow) largestLow = low;
    if (high < smallestHigh) smallestHigh = high;
  }
  if (largestLow > smallestHigh || !FitsInt32(largestLow)) return false;
  *extent = largestLow;
  return true;
}

int32_t FinaliseSiz(ParamGroup* siz) {
  int64_t offset[2], extent[2], tileOffset[2], tileSize[2];
  if (!GetPair(siz, ParamKey::XYOsiz, 0, &offset[0], &offset[1])) {
    setInt(siz, ParamKey::XYOsiz, 0, 0, 0);
    setInt(siz, ParamKey::XYOsiz, 0, 1, 0);
    offset[0] = offset[1] = 0;
  }
  int32_t csiz = 0;
  if (!getInt(siz, ParamKey::Csiz, 0, 0, &csiz) || csiz < 1) return DEC_ERR_PARAM;
  std::vector<ComponentGeometry> components(csiz);
  for (int32_t c = 0; c < csiz; ++c) {
    ComponentGeometry& g = components[c];
    if (!GetPair(siz, ParamKey::Canvas, c, &g.size[0], &g.size[1])) return DEC_ERR_PARAM;
    if (!GetPair(siz, ParamKey::XYRsiz, c, &g.factor[0], &g.factor[1])) return DEC_ERR_PARAM;
    if (g.factor[0] < 1 || g.factor[1] < 1) return DEC_ERR_PARAM;
    int32_t depth = 0;
    if (getInt(siz, ParamKey::Ssiz_value, c, 0, &depth) && (depth < kMinDepth || depth > kMaxDepth)) {
      return DEC_ERR_PARAM;
    }
  }
  if (!GetPair(siz, ParamKey::XYsiz, 0, &extent[0], &extent[1])) {
    for (int32_t dir : {1, 0}) {
      if (!DeriveExtent(components, dir, offset[dir], &extent[dir])) return DEC_ERR_PARAM;
    }
    setInt(siz, ParamKey::XYsiz, 0, 0, static_cast<int32_t>(extent[0]));
    setInt(siz, ParamKey::XYsiz, 0, 1, static_cast<int32_t>(extent[1]));
  }
  for (const ComponentGeometry& g : components) {
    for (int32_t dir : {0, 1}) {
      if (Ceil(extent[dir], g.factor[dir]) - Ceil(offset[dir], g.factor[dir]) != g.size[dir]) return DEC_ERR_PARAM;
    }
  }
  if (!GetPair(siz, ParamKey::XYTOsiz, 0, &tileOffset[0], &tileOffset[1])) {
    tileOffset[0] = offset[0];
    tileOffset[1] = offset[1];
    setInt(siz, ParamKey::XYTOsiz, 0, 0, static_cast<int32_t>(offset[0]));
    setInt(siz, ParamKey::XYTOsiz, 0, 1, static_cast<int32_t>(offset[1]));
  }
  if (!GetPair(siz, ParamKey::XYTsiz, 0, &tileSize[0], &tileSize[1])) {
    tileSize[0] = extent[0] - tileOffset[0];
    tileSize[1] = extent[1] - tileOffset[1];
    if (!FitsInt32(tileSize[0]) || !FitsInt32(tileSize[1])) return DEC_ERR_PARAM;
    setInt(siz, ParamKey::XYTsiz, 0, 0, static_cast<int32_t>(tileSize[0]));
    setInt(siz, ParamKey::XYTsiz, 0, 1, static_cast<int32_t>(tileSize[1]));
  }
  // B.3: the first tile must hold the image origin.
  for (int32_t dir : {0, 1}) {
    if (tileOffset[dir] > offset[dir] || tileOffset[dir] + tileSize[dir] <= offset[dir]) return DEC_ERR_PARAM;
    if (!OnGrid(offset[dir], extent[dir] - offset[dir]) || !OnGrid(tileOffset[dir], tileSize[dir])) {
      return DEC_ERR_PARAM;
    }
  }
  int32_t rsiz;
  if (!getInt(siz, ParamKey::Rsiz, 0, 0, &rsiz)) {
    setInt(siz, ParamKey::Rsiz, 0, 0, 2);
  } else if (rsiz < 0 || rsiz > 2) {
    return DEC_ERR_PARAM;
  }
  return DEC_OK;
}

// The default of ParamKey::SGcod_ColorTrans: true when three components agree in
// reversibility, depth and sub-sampling (a component transform needs it).
bool ComponentsAgree(ParamGroup* cod) {
  if (cod->componentCount != 3) return false;
  ParamGroup* siz = cod->classHead;
  ParamGroup* codMain = cod->tileHead;
  int32_t value[3][4];
  for (int32_t c = 0; c < 3; ++c) {
    uint8_t rev = 0;
    getBool(findGroup(codMain, cod->tile, c, 0), ParamKey::Srev, 0, 0, &rev);
    value[c][0] = rev;
    value[c][1] = value[c][2] = value[c][3] = -1;
    getInt(siz, ParamKey::Ssiz_value, c, 0, &value[c][1]);
    getInt(siz, ParamKey::XYRsiz, c, 0, &value[c][2]);
    getInt(siz, ParamKey::XYRsiz, c, 1, &value[c][3]);
  }
  for (int32_t c = 1; c < 3; ++c) {
    for (int32_t i = 0; i < 4; ++i) {
      if (value[c][i] != value[0][i]) return false;
    }
  }
  return true;
}

void FinaliseCod(ParamGroup* cod) {
  DefaultInt(cod, ParamKey::SGcod_Layers, 1);
  DefaultInt(cod, ParamKey::Scod_SOP, 0);
  DefaultInt(cod, ParamKey::Scod_EPH, 0);
  DefaultInt(cod, ParamKey::SGcod_Porder, 0);
  if (!HasInt(cod, ParamKey::Scod_ALB)) {
    setInt(cod, ParamKey::Scod_ALB, 0, 0, 0);
    setInt(cod, ParamKey::Scod_ALB, 0, 1, 0);
  }
  DefaultInt(cod, ParamKey::SPcod_DecompLevels, 5);
  // A group that names its own reversibility but no kernel takes the kernel
  // that goes with it, before any enclosing kernel could be inherited.
  uint8_t rev = 0;
  int32_t unused;
  if (getBool(cod, ParamKey::Srev, 0, 0, &rev, false) && !getInt(cod, ParamKey::SPcod_Wavelet, 0, 0, &unused, false)) {
    setInt(cod, ParamKey::SPcod_Wavelet, 0, 0, rev ? 1 : 0);
  }
  rev = 0;
  if (!getBool(cod, ParamKey::Srev, 0, 0, &rev)) setBool(cod, ParamKey::Srev, 0, 0, false);
  DefaultInt(cod, ParamKey::SPcod_Wavelet, rev ? 1 : 0);
  if (!HasInt(cod, ParamKey::SPcod_XYBlock)) {
    setInt(cod, ParamKey::SPcod_XYBlock, 0, 0, 64);
    setInt(cod, ParamKey::SPcod_XYBlock, 0, 1, 64);
  }
  DefaultInt(cod, ParamKey::SPcod_ACModes, 0);
  if (!HasInt(cod, ParamKey::SGcod_ColorTrans)) setBool(cod, ParamKey::SGcod_ColorTrans, 0, 0, ComponentsAgree(cod));
  uint8_t transform = 0;
  if (getBool(cod, ParamKey::SGcod_ColorTrans, 0, 0, &transform) && transform && cod->componentCount < 3) {
    setBool(cod, ParamKey::SGcod_ColorTrans, 0, 0, false);
  }
  if (getInt(cod, ParamKey::SPcod_Precincts, 0, 0, &unused, false)) setBool(cod, ParamKey::Scod_Precincts, 0, 0, true);
  DefaultInt(cod, ParamKey::Scod_Precincts, 0);
}

// Consecutive readable rows 0, 1, ... of a per-subband record, not counting
// derived values; counting stops at `limit`.
int32_t CountRows(ParamGroup* qcd, ParamKey key, int32_t limit) {
  int32_t n = 0;
  int32_t unused;
  while (n < limit && getInt(qcd, key, n, 0, &unused, true, true, false)) ++n;
  return n;
}

// E.1.1.2: reversible exponents from the component depth and guard bits.
void DeriveExponents(ParamGroup* qcd, int32_t guardBits, int32_t levels) {
  int32_t depth = 0;
  getInt(qcd->classHead, ParamKey::Ssiz_value, qcd->component < 0 ? 0 : qcd->component, 0, &depth);
  if (qcd->componentCount >= 3) ++depth;
  if (depth < 5) ++depth;
  const int32_t base = depth - guardBits;
  setInt(qcd, ParamKey::Sqcd_R, 0, 0, base + 2);
  for (int32_t k = 0; k < levels; ++k) {
    setInt(qcd, ParamKey::Sqcd_R, 3 * k + 1, 0, base + 3);
    setInt(qcd, ParamKey::Sqcd_R, 3 * k + 2, 0, base + 3);
    setInt(qcd, ParamKey::Sqcd_R, 3 * k + 3, 0, base + 4);
  }
  markDerived(qcd, ParamKey::Sqcd_R);
}

// Rounds every step to what a 16-bit (epsilon, mu) field can carry.
void MakeRepresentable(ParamGroup* qcd, int32_t bandCount) {
  float unused;
  const bool own = getFloat(qcd, ParamKey::Sqcd_S, 0, 0, &unused, false);
  for (int32_t b = 0; b < bandCount; ++b) {
    float step;
    if (!getFloat(qcd, ParamKey::Sqcd_S, b, 0, &step, true, true, own)) continue;
    setFloat(qcd, ParamKey::Sqcd_S, b, 0, StepValue(ConvertStep(step)));
  }
  if (!own) markDerived(qcd, ParamKey::Sqcd_S);
}

constexpr float kDefaultBaseStep = 0.00390625f;  // 1/256

void FinaliseQcd(ParamGroup* qcd) {
  int32_t guardBits = 2;
  if (!getInt(qcd, ParamKey::Sqcd_G, 0, 0, &guardBits)) setInt(qcd, ParamKey::Sqcd_G, 0, 0, 2);
  ParamGroup* cod = findGroup(findClass(qcd, kClassCod), qcd->tile, qcd->component, 0);
  uint8_t rev = 0;
  int32_t levels = 5;
  getBool(cod, ParamKey::Srev, 0, 0, &rev);
  getInt(cod, ParamKey::SPcod_DecompLevels, 0, 0, &levels);
  int32_t field = rev ? 1 : 0;
  getInt(cod, ParamKey::SPcod_Wavelet, 0, 0, &field);
  const Wavelet wavelet = WaveletOfField(field);
  if (levels < 0) levels = 0;
  int32_t bandCount = 3 * levels + 1;
  uint8_t derived = 0;
  const bool hasDerived = getBool(qcd, ParamKey::Sqcd_D, 0, 0, &derived);
  if (rev) {
    if (!hasDerived) setBool(qcd, ParamKey::Sqcd_D, 0, 0, false);
    if (CountRows(qcd, ParamKey::Sqcd_R, bandCount) < bandCount) DeriveExponents(qcd, guardBits, levels);
    return;
  }
  float base;
  if (getFloat(qcd, ParamKey::Sqcd_SS, 0, 0, &base)) {
    if (!hasDerived) setBool(qcd, ParamKey::Sqcd_D, 0, 0, false);
    DeriveSteps(qcd, base, derived != 0, levels, wavelet);
    markDerived(qcd, ParamKey::Sqcd_S);
  } else {
    const int32_t steps = CountRows(qcd, ParamKey::Sqcd_S, bandCount);
    if (steps >= bandCount) {
      if (!hasDerived) setBool(qcd, ParamKey::Sqcd_D, 0, 0, false);
    } else if (steps == 1) {
      if (!hasDerived) derived = setBool(qcd, ParamKey::Sqcd_D, 0, 0, true);
      if (!derived) {
        setFloat(qcd, ParamKey::Sqcd_SS, 0, 0, kDefaultBaseStep);
        DeriveSteps(qcd, kDefaultBaseStep, false, levels, wavelet);
        markDerived(qcd, ParamKey::Sqcd_S);
      }
    } else {
      if (!hasDerived) derived = setBool(qcd, ParamKey::Sqcd_D, 0, 0, false);
      setFloat(qcd, ParamKey::Sqcd_SS, 0, 0, kDefaultBaseStep);
      DeriveSteps(qcd, kDefaultBaseStep, derived != 0, levels, wavelet);
      markDerived(qcd, ParamKey::Sqcd_S);
    }
  }
  if (derived) bandCount = 1;
  MakeRepresentable(qcd, bandCount);
}

bool IsClass(const ParamGroup* g, const char* name) { return std::strcmp(g->className, name) == 0; }

}  // namespace

int32_t finaliseGroup(ParamGroup* group) {
  if (group == nullptr) return DEC_OK;
  if (IsClass(group, kClassSiz)) return FinaliseSiz(group);
  if (IsClass(group, kClassCod)) FinaliseCod(group);
  if (IsClass(group, kClassQcd)) FinaliseQcd(group);
  if (IsClass(group, kClassRgn)) DefaultInt(group, ParamKey::Srgn_V, 4);
  return DEC_OK;
}

int32_t finaliseAll(ParamGroup* group) {
  const int32_t result = finaliseGroup(group);
  if (result != DEC_OK) return result;
  if (group->instanceHead == group) {
    for (ParamGroup* at = group->nextInstance; at != nullptr; at = at->nextInstance) finaliseAll(at);
  }
  if (group->componentHead == group) {
    for (ParamGroup* at = group->nextComponent; at != nullptr; at = at->nextComponent) finaliseAll(at);
  }
  if (group->tileHead == group) {
    for (ParamGroup* at = group->nextTile; at != nullptr; at = at->nextTile) finaliseAll(at);
  }
  if (group->classHead == group) {
    for (ParamGroup* at = group->nextClass; at != nullptr; at = at->nextClass) finaliseAll(at);
  }
  return DEC_OK;
}

}  // namespace txw2
