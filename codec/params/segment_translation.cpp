// SPDX-License-Identifier: BSD-2-Clause
#include "codec/params/segment_translation.h"

#include <cstring>

#include "codec/params/param_store.h"
#include "codec/params/segment_readers.h"

namespace txw2 {
namespace {

using SegmentReader = bool (*)(ParamGroup*, uint16_t, SegmentBody, int32_t);

// The reader of the group's class; ORG (and any unknown class) has none.
SegmentReader ReaderOf(const ParamGroup* group) {
  struct Entry {
    const char* className;
    SegmentReader reader;
  };
  static constexpr Entry kReaders[] = {
      {kClassSiz, ReadSizSegment}, {kClassCod, ReadCodSegment}, {kClassQcd, ReadQcdSegment},
      {kClassRgn, ReadRgnSegment}, {kClassPoc, ReadPocSegment}, {kClassCrg, ReadCrgSegment},
  };
  for (const Entry& entry : kReaders) {
    // Names are matched by their text, so className must be a non-null, terminated string.
    if (std::strcmp(group->className, entry.className) == 0) return entry.reader;
  }
  return nullptr;
}

// Walks the nextInstance chain from scopeHead. Null comes back for a null head or when every
// instance is already filled, so a repeated segment never overwrites an earlier one here.
ParamGroup* FirstUnfilled(ParamGroup* scopeHead) {
  ParamGroup* at = scopeHead;
  while (at != nullptr && at->filled) at = at->nextInstance;
  return at;
}

}  // namespace

bool translateSegment(ParamGroup* root, uint16_t markerCode, int32_t bodyLength, const uint8_t* body, int32_t tileIndex,
                      int32_t tilePartIndex) {
  // A null body is accepted only with length 0; a negative length is refused before a SegmentBody
  // is built from it.
  if (root == nullptr || bodyLength < 0 || (body == nullptr && bodyLength > 0)) return false;
  for (ParamGroup* classMain = root->classHead; classMain != nullptr; classMain = classMain->nextClass) {
    SegmentReader reader = ReaderOf(classMain);
    if (reader == nullptr) continue;
    // If the class has no group for this tile, tileGroup ends null, the component loop is skipped
    // and the next class is tried.
    ParamGroup* tileGroup = classMain;
    while (tileGroup != nullptr && tileGroup->tile != tileIndex) tileGroup = tileGroup->nextTile;
    for (ParamGroup* scope = tileGroup; scope != nullptr; scope = scope->nextComponent) {
      ParamGroup* group = FirstUnfilled(scope);
      // The marker code is not tested here but handed to the reader. When it returns false the
      // group stays unfilled and the search moves to the next component, then the next class.
      if (group == nullptr || !reader(group, markerCode, SegmentBody(body, bodyLength), tilePartIndex)) continue;
      group->filled = 1;
      // A tile may carry any number of POC segments, each in its own
      // instance; the main header takes one.
      if (group->severalInstances && std::strcmp(group->className, kClassPoc) == 0 && tileIndex >= 0) {
        // Added only after a POC was accepted, under the same tile and component.
        attach(createPocGroup(), root, tileIndex, group->component);
      }
      return true;
    }
  }
  return false;
}

}  // namespace txw2
