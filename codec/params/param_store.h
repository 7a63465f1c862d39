// SPDX-License-Identifier: BSD-2-Clause
// The per-frame parameter store: a tree of parameter groups, one per
// (class, tile, component, instance), each holding named records of small
// value tables keyed after the marker fields they mirror.
//
// Reads resolve a key through tile-component, tile, main-header component and
// main header, the precedence of COC/QCC/RGN over COD/QCD of ISO/IEC 15444-1
// A.6. The store reports absence, never errors: a read that finds nothing
// returns false and leaves its output untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/params/param_keys.h"

namespace txw2 {

// One value of a record: 32 bits (an integer, a flag 0/1 or the bits of a
// float), the field's type letter and whether it has been written.
struct ParamCell {
  uint32_t bits = 0;
  char type = 'N';
  bool set = false;
};

inline constexpr uint32_t kRepeatLastRow = 2;

// One key of a group: a table of rows x fields cells, row-major.
struct ParamRecord {
  ParamKey key = ParamKey::Rsiz;
  uint32_t flags = 0;             // kRepeatLastRow
  const char* pattern = nullptr;  // one type letter per field: N, Z or X
  int32_t fieldCount = 0;
  int32_t rowCount = 0;  // used rows
  int32_t rowCapacity = 0;
  std::unique_ptr<ParamCell[]> cells;
  bool derived = false;  // values computed by the finalisation
};

// One parameter group. Every list link points at the group itself until the
// group is attached; a group heads a list when its head link is itself.
struct ParamGroup {
  const char* className = nullptr;
  int32_t tile = -1;       // -1: main header
  int32_t component = -1;  // -1: all components
  int32_t instance = 0;
  uint8_t severalInstances = 0;     // 1 for POC and ORG
  ParamGroup* classHead = nullptr;  // the store root (SIZ main group)
  ParamGroup* nextClass = nullptr;  // only on a class's main group
  ParamGroup* tileHead = nullptr;   // the class's main group
  ParamGroup* nextTile = nullptr;
  ParamGroup* componentHead = nullptr;  // the tile's component -1 group
  ParamGroup* nextComponent = nullptr;
  ParamGroup* instanceHead = nullptr;  // the scope's instance-0 group
  ParamGroup* nextInstance = nullptr;
  int32_t componentCount = 0;
  std::vector<ParamRecord> records;
  uint8_t modified = 0;
  uint8_t filled = 0;  // a marker segment was translated into it
};

// The store root: the SIZ main group with its records.
ParamGroup* createStore();

// Unattached groups of one class with all their records (tile -1, component
// -1, instance 0).
ParamGroup* createCodGroup();
ParamGroup* createQcdGroup();
ParamGroup* createRgnGroup();
ParamGroup* createPocGroup();
ParamGroup* createOrgGroup();
ParamGroup* createCrgGroup();

// Links `group` into the store that `anyGroupOfStore` belongs to, as the group
// of (tile, component), or as the next instance when that scope has one.
void attach(ParamGroup* group, ParamGroup* anyGroupOfStore, int32_t tile, int32_t component);

// The groups that header segments land in, attached to the store root: for
// every tile t from -1 (the main header) to tileCount - 1, COD, QCD and RGN
// groups for components -1 to csiz - 1 and a POC and an ORG group; then one
// CRG group.
void AttachFrameGroups(ParamGroup* root, int32_t csiz, int32_t tileCount);

// The main group of the class, or nullptr.
ParamGroup* findClass(ParamGroup* any, const char* className);
// The group of (tile, component, instance) in the class of `classMain`, or nullptr.
ParamGroup* findGroup(ParamGroup* classMain, int32_t tile, int32_t component, int32_t instance);
// The index-th class main group (0 = SIZ), or nullptr.
ParamGroup* classAt(ParamGroup* any, int32_t index);

// Writes cell (row, field) of the group's record `key`, growing the record to
// row + 1 rows. False when the key is not one of the group's class or the
// field is out of range (nothing is written). setBool returns the stored value.
bool setInt(ParamGroup* group, ParamKey key, int32_t row, int32_t field, int32_t value);
bool setBool(ParamGroup* group, ParamKey key, int32_t row, int32_t field, bool value);
bool setFloat(ParamGroup* group, ParamKey key, int32_t row, int32_t field, float value);

// Reads cell (row, field) with the fallback rules above. True and `*out`
// written when a value was found; false and `*out` untouched otherwise.
bool getInt(ParamGroup* group, ParamKey key, int32_t row, int32_t field, int32_t* out, bool inherit = true,
            bool repeatLast = true, bool includeDerived = true);
bool getBool(ParamGroup* group, ParamKey key, int32_t row, int32_t field, uint8_t* out, bool inherit = true,
             bool repeatLast = true, bool includeDerived = true);
bool getFloat(ParamGroup* group, ParamKey key, int32_t row, int32_t field, float* out, bool inherit = true,
              bool repeatLast = true, bool includeDerived = true);

// The store root's modified flag.
bool isModified(ParamGroup* any);

// Frees the group and every group listed below it (see param_store.cpp).
void destroyGroup(ParamGroup* group);

// A store (or a group not yet attached) held by its owner, freed through
// destroyGroup.
struct GroupDeleter {
  void operator()(ParamGroup* group) const { destroyGroup(group); }
};
using StorePtr = std::unique_ptr<ParamGroup, GroupDeleter>;

// The record of `key` in the group's own list, or nullptr.
ParamRecord* findRecord(ParamGroup* group, ParamKey key);

// Marks the group's record `key` as computed by the finalisation.
void markDerived(ParamGroup* group, ParamKey key);

// Class names as the groups carry them.
inline constexpr const char* kClassSiz = "SIZ";
inline constexpr const char* kClassCod = "COD";
inline constexpr const char* kClassQcd = "QCD";
inline constexpr const char* kClassRgn = "RGN";
inline constexpr const char* kClassPoc = "POC";
inline constexpr const char* kClassOrg = "ORG";
inline constexpr const char* kClassCrg = "CRG";

}  // namespace txw2
