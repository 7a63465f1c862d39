// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/tile_parameters.h"

#include "codec/codestream/codestream.h"
#include "codec/codestream/geometry.h"
#include "codec/common/result_codes.h"
#include "codec/common/wavelet_kernel.h"
#include "codec/params/param_store.h"

namespace txw2 {

namespace {

// Looks up instance 0 of the class at this tile and component; c = -1 asks for the tile-wide
// group. Null comes back when there is no store or no such class, and callers must be ready for
// it.
ParamGroup* TileGroup(Codestream* codestream, Tile* tile, const char* className, int32_t c) {
  if (codestream->parameters.get() == nullptr) return nullptr;
  ParamGroup* main = findClass(codestream->parameters.get(), className);
  if (main == nullptr) return nullptr;
  return findGroup(main, tile->index, c, 0);
}

// A missing group counts as a failed read and leaves *out untouched, so the result of TileGroup
// can be passed in unchecked.
bool ReadFlag(ParamGroup* group, ParamKey key, uint8_t* out) {
  return group != nullptr && getBool(group, key, 0, 0, out);
}

bool ReadInt(ParamGroup* group, ParamKey key, int32_t row, int32_t field, int32_t* out) {
  return group != nullptr && getInt(group, key, row, field, out);
}

// The quantisation values come from the nearest QCD or QCC group that a
// marker segment filled (tile-component, tile, main component, main), read
// from that group alone; only where no segment gave them do the values of the
// normal scope rules apply. The finalisation copies the steps derived from the
// quantisation selector into every tile-component group before any tile-part
// header is read, so the normal rules would hide a tile-part's own QCD rows.
ParamGroup* SignalledQcd(Codestream* codestream, Tile* tile, int32_t c) {
  // The store pointer is not tested here. ReadComponentCoding calls this only after TileGroup has
  // found the COD group, which proves that the store exists.
  ParamGroup* main = findClass(codestream->parameters.get(), kClassQcd);
  if (main == nullptr) return nullptr;
  // For tile 2, component 1 the order is (2,1), (2,-1), (-1,1), (-1,-1), so a tile's QCD wins over
  // a main-header QCC for that component.
  const int32_t scopes[4][2] = {{tile->index, c}, {tile->index, -1}, {-1, c}, {-1, -1}};
  for (const auto& scope : scopes) {
    ParamGroup* group = findGroup(main, scope[0], scope[1], 0);
    if (group != nullptr && group->filled) return group;
  }
  return nullptr;
}

// The Read helpers below test signalled for null but use scoped as it is, so scoped must be
// non-null before any of them is called.
struct QcdSource {
  ParamGroup* signalled;  // or none
  ParamGroup* scoped;     // the tile-component group
};

bool ReadStep(const QcdSource& q, int32_t row, float* out) {
  // Falls back row by row: a row absent from the signalled group is still looked for under the
  // scope rules.
  if (q.signalled != nullptr && getFloat(q.signalled, ParamKey::Sqcd_S, row, 0, out, false)) return true;
  return getFloat(q.scoped, ParamKey::Sqcd_S, row, 0, out);
}

bool ReadExponent(const QcdSource& q, int32_t row, int32_t* out) {
  if (q.signalled != nullptr && getInt(q.signalled, ParamKey::Sqcd_R, row, 0, out, false)) return true;
  return getInt(q.scoped, ParamKey::Sqcd_R, row, 0, out);
}

bool ReadDerived(const QcdSource& q, uint8_t* out) {
  if (q.signalled != nullptr && getBool(q.signalled, ParamKey::Sqcd_D, 0, 0, out, false)) return true;
  return getBool(q.scoped, ParamKey::Sqcd_D, 0, 0, out);
}

void ReadQuantisation(const QcdSource& q, ComponentCoding* coding) {
  // One row for the lowest band and three for each decomposition level: 5 levels give 16 rows, 0
  // to 15. The loop also stops at kBandRows so that the arrays are not overrun.
  const int32_t rows = 3 * coding->levels + 1;
  for (int32_t i = 0; i < rows && i < kBandRows; ++i) {
    // A missing row is recorded, not treated as an error; the present flags tell a value that was
    // read from one that was not.
    coding->stepPresent[i] = ReadStep(q, i, &coding->steps[i]) ? 1 : 0;
    coding->exponentPresent[i] = ReadExponent(q, i, &coding->exponents[i]) ? 1 : 0;
  }
  if (q.signalled == nullptr || !getInt(q.signalled, ParamKey::Sqcd_G, 0, 0, &coding->guardBits, false)) {
    getInt(q.scoped, ParamKey::Sqcd_G, 0, 0, &coding->guardBits);
  }
}

}  // namespace

void ReadTileCoding(Codestream* codestream, Tile* tile) {
  ParamGroup* cod = TileGroup(codestream, tile, kClassCod, -1);
  uint8_t flag = 0;
  int32_t value = 0;
  // Cleared up front because each failed read below returns at once. Layers come last, so any
  // failure leaves them at 0; SetUpTile then computes a packet count of 0 and finishes the tile
  // without reading packets.
  tile->sop = tile->eph = tile->colourTransform = 0;
  tile->albY = tile->albX = tile->layers = 0;
  if (!ReadFlag(cod, ParamKey::Scod_SOP, &flag)) return;
  tile->sop = flag;
  if (!ReadFlag(cod, ParamKey::Scod_EPH, &flag)) return;
  tile->eph = flag;
  if (!ReadFlag(cod, ParamKey::SGcod_ColorTrans, &flag)) return;
  tile->colourTransform = flag;
  if (!ReadInt(cod, ParamKey::Scod_ALB, 0, 0, &value)) return;
  tile->albY = value;
  if (!ReadInt(cod, ParamKey::Scod_ALB, 0, 1, &value)) return;
  tile->albX = value;
  if (!ReadInt(cod, ParamKey::SGcod_Layers, 0, 0, &value)) return;
  tile->layers = value;
}

// The caller must pass coding with its start values set, since levels, block size and guard bits
// keep them when their reads fail.
int32_t ReadComponentCoding(Codestream* codestream, Tile* tile, int32_t c, ComponentCoding* coding) {
  ParamGroup* cod = TileGroup(codestream, tile, kClassCod, c);
  if (cod == nullptr) return DEC_ERR_PARAM;
  int32_t wavelet = 0;
  int32_t modes = 0;
  uint8_t reversible = 0;
  uint8_t precincts = 0;
  // The first read that fails leaves the rest at their start values.
  (void)(getInt(cod, ParamKey::SPcod_DecompLevels, 0, 0, &coding->levels) &&
         getBool(cod, ParamKey::Srev, 0, 0, &reversible) && getInt(cod, ParamKey::SPcod_Wavelet, 0, 0, &wavelet) &&
         getBool(cod, ParamKey::Scod_Precincts, 0, 0, &precincts) &&
         getInt(cod, ParamKey::SPcod_XYBlock, 0, 0, &coding->blockHeight) &&
         getInt(cod, ParamKey::SPcod_XYBlock, 0, 1, &coding->blockWidth) &&
         getInt(cod, ParamKey::SPcod_ACModes, 0, 0, &modes));
  coding->reversible = reversible;
  coding->wavelet = WaveletOfField(wavelet);
  coding->precinctsGiven = precincts;
  // Only the low eight bits are kept, the width of the code-block style byte.
  coding->modes = static_cast<uint32_t>(modes) & 0xFF;
  // Must come before the precinct and quantisation loops, which use levels to index arrays.
  if (coding->levels < 0 || coding->levels > kMaxLevels) return DEC_ERR_PARAM;
  if (precincts) {
    // Row 0 of SPcod_Precincts belongs to the highest resolution.
    for (int32_t r = 0; r <= coding->levels; ++r) {
      coding->precinctHeight[r] = 0;
      coding->precinctWidth[r] = 0;
      getInt(cod, ParamKey::SPcod_Precincts, coding->levels - r, 0, &coding->precinctHeight[r]);
      getInt(cod, ParamKey::SPcod_Precincts, coding->levels - r, 1, &coding->precinctWidth[r]);
    }
  }
  const size_t component = static_cast<size_t>(c);
  // A component without a Ssiz entry is given the value 8.
  coding->bitDepth = component < codestream->ssizValue.size() ? codestream->ssizValue[component] : 8;

  const QcdSource qcd{SignalledQcd(codestream, tile, c), TileGroup(codestream, tile, kClassQcd, c)};
  if (qcd.scoped != nullptr) {
    ReadDerived(qcd, &coding->derived);
    ReadQuantisation(qcd, coding);
  }
  // The irreversible path needs the derived flag and, when that is set, the step in row 0. The
  // value read here is discarded; only its presence matters. A reversible component passes without
  // any quantisation values.
  if (!coding->reversible) {
    uint8_t derived = 0;
    float step = 0.0f;
    if (qcd.scoped == nullptr || !ReadDerived(qcd, &derived)) return DEC_ERR_PARAM;
    if (derived && !ReadStep(qcd, 0, &step)) return DEC_ERR_PARAM;
  }
  ParamGroup* rgn = TileGroup(codestream, tile, kClassRgn, c);
  coding->roiShift = 0;
  if (rgn != nullptr) getInt(rgn, ParamKey::Srgn_Shift, 0, 0, &coding->roiShift);

  // Uses the wavelet and reversibility settled above, so it has to follow them.
  const WaveletKernel kernel = MakeKernel(coding->wavelet, coding->reversible != 0);
  coding->extentLow = kernel.eLow;
  coding->extentHigh = kernel.eHigh;
  return DEC_OK;
}

int32_t ReadProgressionOrder(Codestream* codestream, Tile* tile) {
  int32_t order = 0;
  ReadInt(TileGroup(codestream, tile, kClassCod, -1), ParamKey::SGcod_Porder, 0, 0, &order);
  return order;
}

ParamGroup* FindPocGroup(Codestream* codestream, Tile* tile, int32_t instance) {
  if (codestream->parameters.get() == nullptr) return nullptr;
  ParamGroup* main = findClass(codestream->parameters.get(), kClassPoc);
  return main == nullptr ? nullptr : findGroup(main, tile->index, -1, instance);
}

int32_t PocInstance(const ParamGroup* group) { return group->instance; }

bool ReadPocRow(ParamGroup* group, int32_t row, int32_t fields[6]) {
  for (int32_t f = 0; f < 6; ++f) {
    // Fields ahead of a failing one may already be overwritten, so the array is meaningful only
    // when the result is true.
    if (!getInt(group, ParamKey::LPOC_O, row, f, &fields[f], false, false)) return false;
  }
  return true;
}

// ColourTransformFits compares this across components 0 to 2, where an unreadable flag counts as
// 0, the same as irreversible.
int32_t ReadReversible(Codestream* codestream, Tile* tile, int32_t c) {
  uint8_t reversible = 0;
  ReadFlag(TileGroup(codestream, tile, kClassCod, c), ParamKey::Srev, &reversible);
  return reversible;
}

void DestroyTileGroups(Codestream* codestream, Tile* tile) {
  if (codestream->parameters.get() == nullptr) return;
  // Starts at 1 to pass over class 0, and ends at the first index that has no class.
  for (int32_t index = 1;; ++index) {
    ParamGroup* main = classAt(codestream->parameters.get(), index);
    if (main == nullptr) return;
    ParamGroup* group = findGroup(main, tile->index, -1, 0);
    // The main group is shared by all tiles, so it must survive if the lookup yields it.
    if (group != nullptr && group != main) destroyGroup(group);
  }
}

}  // namespace txw2
