// SPDX-License-Identifier: BSD-2-Clause
#include "codec/params/param_store.h"

#include <cstring>

namespace txw2 {
namespace {

// A record a class creates: its key, the type letters of its fields and
// whether reads past the last row repeat it.
struct RecordLayout {
  ParamKey key;
  const char* pattern;
  bool repeatLastRow;
};

// The classes' records, in creation order.
constexpr RecordLayout kSizKeys[] = {
    {ParamKey::Rsiz, "N", false},      {ParamKey::XYsiz, "NN", false},    {ParamKey::XYOsiz, "NN", false},
    {ParamKey::XYTsiz, "NN", false},   {ParamKey::XYTOsiz, "NN", false},  {ParamKey::Csiz, "N", false},
    {ParamKey::Ssiz_signe, "Z", true}, {ParamKey::Ssiz_value, "N", true}, {ParamKey::XYRsiz, "NN", true},
    {ParamKey::Canvas, "NN", true},
};
constexpr RecordLayout kCodKeys[] = {
    {ParamKey::SGcod_ColorTrans, "Z", false},   {ParamKey::SGcod_Layers, "N", false},
    {ParamKey::Scod_SOP, "Z", false},           {ParamKey::Scod_EPH, "Z", false},
    {ParamKey::SGcod_Porder, "N", false},       {ParamKey::Scod_ALB, "ZZ", false},
    {ParamKey::SPcod_DecompLevels, "N", false}, {ParamKey::Srev, "Z", false},
    {ParamKey::SPcod_Wavelet, "N", false},      {ParamKey::Scod_Precincts, "Z", false},
    {ParamKey::SPcod_Precincts, "NN", true},    {ParamKey::SPcod_XYBlock, "NN", false},
    {ParamKey::SPcod_ACModes, "ZZZZZ", false},
};
// None of these repeats its last row, so CountRows in the finalisation stops at the rows really
// present instead of running on to its limit.
constexpr RecordLayout kQcdKeys[] = {
    {ParamKey::Sqcd_G, "N", false}, {ParamKey::Sqcd_D, "Z", false}, {ParamKey::Sqcd_SS, "X", false},
    {ParamKey::Sqcd_S, "X", false}, {ParamKey::Sqcd_R, "N", false},
};
constexpr RecordLayout kRgnKeys[] = {
    {ParamKey::Srgn_Shift, "N", false},
    {ParamKey::Srgn_V, "N", false},
    {ParamKey::Srgn_H, "X", false},
};
constexpr RecordLayout kPocKeys[] = {
    {ParamKey::LPOC_O, "NNNNNN", false},
};
constexpr RecordLayout kCrgKeys[] = {
    {ParamKey::SRG_O, "XX", true},
};
constexpr RecordLayout kOrgKeys[] = {
    {ParamKey::Ltwx, "N", false},
    {ParamKey::Lzwlt, "Z", false},
};

// Rows beyond this are refused by the writers: no segment field reaches it,
// and it keeps the capacity arithmetic far from overflow.
constexpr int32_t kMaxRows = 1 << 20;

// Builds a group that heads all four of its own lists, a store in itself until attach replaces the
// heads that no longer hold.
template <size_t N>
ParamGroup* CreateGroup(const char* className, const RecordLayout (&keys)[N], bool severalInstances) {
  auto owned = std::make_unique<ParamGroup>();  // freed should a record's allocation fail
  ParamGroup* group = owned.get();
  group->className = className;
  group->severalInstances = severalInstances ? 1 : 0;
  group->classHead = group->tileHead = group->componentHead = group->instanceHead = group;
  group->records.reserve(N);
  for (const RecordLayout& layout : keys) {
    ParamRecord record;
    record.key = layout.key;
    record.flags = layout.repeatLastRow ? kRepeatLastRow : 0;
    record.pattern = layout.pattern;
    record.fieldCount = static_cast<int32_t>(std::strlen(layout.pattern));
    record.rowCapacity = 1;
    record.cells = std::make_unique<ParamCell[]>(record.fieldCount);
    for (int32_t f = 0; f < record.fieldCount; ++f) record.cells[f].type = layout.pattern[f];
    group->records.push_back(std::move(record));
  }
  return owned.release();
}

bool SameClass(const ParamGroup* a, const char* className) { return std::strcmp(a->className, className) == 0; }

// Grows the record to `row` + 1 used rows; new cells start unset.
void GrowTo(ParamRecord* record, int32_t row) {
  if (row + 1 > record->rowCapacity) {
    // Adding the old capacity spreads the cost of appending row by row: capacity 1 and row 3 give
    // 4 + 1 = 5 rows, so row 4 then fits without a copy. With rows below kMaxRows and at most six
    // fields, the product stays well inside 32 bits.
    const int32_t capacity = (row + 1) + record->rowCapacity;
    auto cells = std::make_unique<ParamCell[]>(static_cast<size_t>(capacity) * record->fieldCount);
    for (int32_t i = 0; i < capacity * record->fieldCount; ++i) {
      cells[i].type = record->pattern[i % record->fieldCount];
    }
    std::memcpy(cells.get(), record->cells.get(),
                sizeof(ParamCell) * static_cast<size_t>(record->rowCount) * record->fieldCount);
    record->cells = std::move(cells);
    record->rowCapacity = capacity;
  }
  // Rows skipped on the way count as used: writing row 3 first leaves 0 to 2 present but unset,
  // and reading those fails rather than falling back to another group.
  record->rowCount = row + 1;
}

// Raises the flag on the group and on the head of each list level above it, ending at the root,
// whose flag is the one isModified reads.
void RaiseModified(ParamGroup* group) {
  if (group->modified) return;
  ParamGroup* instanceHead = group->instanceHead;
  ParamGroup* componentHead = instanceHead->componentHead;
  group->modified = 1;
  instanceHead->modified = 1;
  componentHead->modified = 1;
  componentHead->tileHead->modified = 1;
  group->classHead->modified = 1;
}

// The write of ISO/IEC 15444-1 header values into a cell; `same` tells whether
// a set cell already holds the value.
template <typename Same>
bool WriteCell(ParamGroup* group, ParamKey key, int32_t row, int32_t field, uint32_t bits, Same same) {
  ParamRecord* record = group ? findRecord(group, key) : nullptr;
  if (record == nullptr || field < 0 || field >= record->fieldCount || row < 0 || row >= kMaxRows) {
    return false;
  }
  bool grew = false;
  if (row >= record->rowCount) {
    GrowTo(record, row);
    grew = true;
  }
  ParamCell& cell = record->cells[static_cast<size_t>(row) * record->fieldCount + field];
  // Storing an equal value again leaves the modified flags alone; a row that has just been added
  // always goes on to the write.
  if (cell.set && !grew && same(cell.bits)) return true;
  RaiseModified(group);
  cell.bits = bits;
  cell.set = true;
  return true;
}

// The read of one group; see the fallback order in the header.
bool ReadCell(ParamGroup* group, ParamKey key, int32_t row, int32_t field, uint32_t* out, bool inherit, bool repeatLast,
              bool includeDerived) {
  if (group == nullptr || row < 0) return false;
  const ParamRecord* record = findRecord(group, key);
  if (record == nullptr || field < 0 || field >= record->fieldCount) return false;
  // The first group with usable rows settles the read: a missing row or unset cell in it returns
  // false without asking the enclosing groups. A derived record that the caller excludes counts as
  // having no rows, so there the search goes on.
  if (record->rowCount > 0 && (!record->derived || includeDerived)) {
    int32_t effective = row;
    // With two rows present, a read of row 5 gives row 1, provided both the caller and the record
    // allow repetition.
    if (effective >= record->rowCount && repeatLast && (record->flags & kRepeatLastRow)) {
      effective = record->rowCount - 1;
    }
    if (effective >= record->rowCount) return false;
    const ParamCell& cell = record->cells[static_cast<size_t>(effective) * record->fieldCount + field];
    if (!cell.set) return false;
    *out = cell.bits;
    return true;
  }
  if (!inherit || group->instance != 0) return false;
  ParamGroup* classMain = group->tileHead;
  // For tile 2, component 1 the order is (2, 1), (2, -1), (-1, 1), (-1, -1). The tile default is
  // read without inheritance, since otherwise it would reach (-1, -1) ahead of the main header's
  // own component group.
  ParamGroup* tileGroup = findGroup(classMain, group->tile, -1, 0);
  if (tileGroup != nullptr && tileGroup != group &&
      ReadCell(tileGroup, key, row, field, out, false, repeatLast, includeDerived)) {
    return true;
  }
  ParamGroup* mainComponent = findGroup(classMain, -1, group->component, 0);
  // For a group with tile -1 this lookup finds the group itself, which ends the recursion.
  if (mainComponent == nullptr || mainComponent == group) return false;
  return ReadCell(mainComponent, key, row, field, out, true, repeatLast, includeDerived);
}

// Frees every group in the lists that `group` heads, depth first.
void DestroyBelow(ParamGroup* group) {
  // Detaches the list first, then saves each successor before its predecessor is deleted; the
  // member pointer picks which of the four links to follow.
  auto destroyList = [](ParamGroup* head, ParamGroup* ParamGroup::*next) {
    ParamGroup* first = head->*next;
    head->*next = nullptr;
    while (first != nullptr) {
      ParamGroup* following = first->*next;
      first->*next = nullptr;
      DestroyBelow(first);
      delete first;
      first = following;
    }
  };
  // The head tests keep the recursion inside the group's own scope: a tile group frees its
  // components and instances but not the tiles linked after it.
  if (group->classHead == group) destroyList(group, &ParamGroup::nextClass);
  if (group->tileHead == group) destroyList(group, &ParamGroup::nextTile);
  if (group->componentHead == group) destroyList(group, &ParamGroup::nextComponent);
  if (group->instanceHead == group) destroyList(group, &ParamGroup::nextInstance);
}

void Unlink(ParamGroup* head, ParamGroup* group, ParamGroup* ParamGroup::*next) {
  for (ParamGroup* at = head; at != nullptr; at = at->*next) {
    if (at->*next == group) {
      at->*next = group->*next;
      return;
    }
  }
}

void AppendClass(ParamGroup* group, ParamGroup* root) {
  ParamGroup* last = root;
  while (last->nextClass != nullptr) last = last->nextClass;
  last->nextClass = group;
  group->classHead = root;
}

void InsertTile(ParamGroup* group, ParamGroup* classMain) {
  // The tiles after classMain stay in ascending order: 2 added to -1, 0, 3 goes between 0 and 3.
  // classMain is never compared and stays first.
  ParamGroup* after = classMain;
  while (after->nextTile != nullptr && after->nextTile->tile < group->tile) after = after->nextTile;
  group->nextTile = after->nextTile;
  after->nextTile = group;
  group->tileHead = classMain;
  group->classHead = classMain->classHead;
}

void InsertComponent(ParamGroup* group, ParamGroup* tileGroup) {
  ParamGroup* after = tileGroup;
  while (after->nextComponent != nullptr && after->nextComponent->component < group->component) {
    after = after->nextComponent;
  }
  group->nextComponent = after->nextComponent;
  after->nextComponent = group;
  // The group takes its neighbour's count before the loop, and is already linked, so the loop
  // raises it with the others: from 1 everywhere, all end at 2.
  group->componentCount = after->componentCount;
  for (ParamGroup* at = tileGroup; at != nullptr; at = at->nextComponent) ++at->componentCount;
  group->componentHead = tileGroup;
  group->tileHead = tileGroup->tileHead;
  group->classHead = tileGroup->classHead;
}

// Instances keep arrival order and number on from the last; all heads come from the first
// instance, so the new group heads no list.
void AppendInstance(ParamGroup* group, ParamGroup* scopeHead) {
  ParamGroup* last = scopeHead;
  while (last->nextInstance != nullptr) last = last->nextInstance;
  last->nextInstance = group;
  group->instance = last->instance + 1;
  group->instanceHead = scopeHead;
  group->componentHead = scopeHead->componentHead;
  group->tileHead = scopeHead->tileHead;
  group->classHead = scopeHead->classHead;
  group->componentCount = scopeHead->componentCount;
}

}  // namespace

ParamGroup* createStore() { return CreateGroup(kClassSiz, kSizKeys, false); }
ParamGroup* createCodGroup() { return CreateGroup(kClassCod, kCodKeys, false); }
ParamGroup* createQcdGroup() { return CreateGroup(kClassQcd, kQcdKeys, false); }
ParamGroup* createRgnGroup() { return CreateGroup(kClassRgn, kRgnKeys, false); }
ParamGroup* createPocGroup() { return CreateGroup(kClassPoc, kPocKeys, true); }
ParamGroup* createOrgGroup() { return CreateGroup(kClassOrg, kOrgKeys, true); }
ParamGroup* createCrgGroup() { return CreateGroup(kClassCrg, kCrgKeys, false); }

// Starting both loops at -1 matters: the first group of a class becomes its main group and the
// first of a tile its default, which is where ReadCell looks when falling back. Three components
// and one tile give 8 groups each of COD, QCD and RGN, 2 each of POC and ORG, and one CRG.
void AttachFrameGroups(ParamGroup* root, int32_t csiz, int32_t tileCount) {
  for (int32_t t = -1; t < tileCount; ++t) {
    for (int32_t c = -1; c < csiz; ++c) {
      attach(createCodGroup(), root, t, c);
      attach(createQcdGroup(), root, t, c);
      attach(createRgnGroup(), root, t, c);
    }
    attach(createPocGroup(), root, t, -1);
    attach(createOrgGroup(), root, t, -1);
  }
  attach(createCrgGroup(), root, -1, -1);
}

// Links the group at the outermost level not yet present: class, then tile, then component. From
// then on it is freed along with the store; with either pointer null nothing is linked and
// ownership stays put.
void attach(ParamGroup* group, ParamGroup* anyGroupOfStore, int32_t tile, int32_t component) {
  if (group == nullptr || anyGroupOfStore == nullptr) return;
  group->tile = tile;
  group->component = component;
  ParamGroup* root = anyGroupOfStore->classHead;
  ParamGroup* classMain = findClass(root, group->className);
  if (classMain == nullptr) {
    AppendClass(group, root);
    return;
  }
  ParamGroup* tileGroup = classMain;
  while (tileGroup != nullptr && tileGroup->tile != tile) tileGroup = tileGroup->nextTile;
  if (tileGroup == nullptr) {
    InsertTile(group, classMain);
    return;
  }
  ParamGroup* componentGroup = tileGroup;
  while (componentGroup != nullptr && componentGroup->component != component) {
    componentGroup = componentGroup->nextComponent;
  }
  if (componentGroup == nullptr) {
    InsertComponent(group, tileGroup);
    return;
  }
  // A scope already taken is not replaced; the newcomer becomes its next instance.
  AppendInstance(group, componentGroup);
}

ParamGroup* findClass(ParamGroup* any, const char* className) {
  if (any == nullptr || className == nullptr) return nullptr;
  for (ParamGroup* at = any->classHead; at != nullptr; at = at->nextClass) {
    if (SameClass(at, className)) return at;
  }
  return nullptr;
}

// Any group of the class serves as the start, since the walk begins at its tile head. A null from
// a failed loop passes through the rest.
ParamGroup* findGroup(ParamGroup* classMain, int32_t tile, int32_t component, int32_t instance) {
  if (classMain == nullptr) return nullptr;
  ParamGroup* at = classMain->tileHead;
  while (at != nullptr && at->tile != tile) at = at->nextTile;
  while (at != nullptr && at->component != component) at = at->nextComponent;
  while (at != nullptr && at->instance != instance) at = at->nextInstance;
  return at;
}

ParamGroup* classAt(ParamGroup* any, int32_t index) {
  if (any == nullptr || index < 0) return nullptr;
  ParamGroup* at = any->classHead;
  for (int32_t i = 0; at != nullptr && i < index; ++i) at = at->nextClass;
  return at;
}

ParamRecord* findRecord(ParamGroup* group, ParamKey key) {
  if (group == nullptr) return nullptr;
  for (ParamRecord& record : group->records) {
    if (record.key == key) return &record;
  }
  return nullptr;
}

// The mark covers the whole record, and the writers never clear it.
void markDerived(ParamGroup* group, ParamKey key) {
  if (ParamRecord* record = findRecord(group, key)) record->derived = true;
}

// The type letters are not checked, so setInt may also fill a "Z" record, as the COD defaults do
// for Scod_SOP.
bool setInt(ParamGroup* group, ParamKey key, int32_t row, int32_t field, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  return WriteCell(group, key, row, field, bits, [bits](uint32_t old) { return old == bits; });
}

// True only when the write succeeded and the value is true, so false does not by itself mean
// failure. FinaliseQcd relies on this when it assigns the result to `derived`.
bool setBool(ParamGroup* group, ParamKey key, int32_t row, int32_t field, bool value) {
  const uint32_t bits = value ? 1 : 0;
  return WriteCell(group, key, row, field, bits, [bits](uint32_t old) { return old == bits; }) && value;
}

bool setFloat(ParamGroup* group, ParamKey key, int32_t row, int32_t field, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Comparing as floats makes 0 and -0 the same value, so the old bits stay; a NaN equals nothing
  // and is written again each time.
  return WriteCell(group, key, row, field, bits, [value](uint32_t old) {
    float stored;
    std::memcpy(&stored, &old, sizeof stored);
    return stored == value;
  });
}

// On failure `out` is untouched, so callers can preload a default, as FinaliseQcd does with 2
// guard bits.
bool getInt(ParamGroup* group, ParamKey key, int32_t row, int32_t field, int32_t* out, bool inherit, bool repeatLast,
            bool includeDerived) {
  uint32_t bits;
  if (out == nullptr || !ReadCell(group, key, row, field, &bits, inherit, repeatLast, includeDerived)) return false;
  *out = static_cast<int32_t>(bits);
  return true;
}

bool getBool(ParamGroup* group, ParamKey key, int32_t row, int32_t field, uint8_t* out, bool inherit, bool repeatLast,
             bool includeDerived) {
  uint32_t bits;
  if (out == nullptr || !ReadCell(group, key, row, field, &bits, inherit, repeatLast, includeDerived)) return false;
  *out = bits != 0 ? 1 : 0;
  return true;
}

bool getFloat(ParamGroup* group, ParamKey key, int32_t row, int32_t field, float* out, bool inherit, bool repeatLast,
              bool includeDerived) {
  uint32_t bits;
  if (out == nullptr || !ReadCell(group, key, row, field, &bits, inherit, repeatLast, includeDerived)) return false;
  std::memcpy(out, &bits, sizeof bits);
  return true;
}

bool isModified(ParamGroup* any) { return any != nullptr && any->classHead->modified != 0; }

void destroyGroup(ParamGroup* group) {
  if (group == nullptr) return;
  DestroyBelow(group);
  // Only the innermost list is searched, because a further instance also has foreign component and
  // tile heads without being in those lists. The root is in no list and goes straight to the
  // delete.
  if (group->instanceHead != group) {
    Unlink(group->instanceHead, group, &ParamGroup::nextInstance);
  } else if (group->componentHead != group) {
    Unlink(group->componentHead, group, &ParamGroup::nextComponent);
  } else if (group->tileHead != group) {
    Unlink(group->tileHead, group, &ParamGroup::nextTile);
  } else if (group->classHead != group) {
    Unlink(group->classHead, group, &ParamGroup::nextClass);
  }
  delete group;
}

}  // namespace txw2
