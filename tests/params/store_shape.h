// SPDX-License-Identifier: BSD-2-Clause
// A store of the shape the codestream builds: SIZ root with ParamKey::Csiz and
// the groups of AttachFrameGroups.
#pragma once

#include <memory>

#include "codec/params/param_store.h"

namespace txw2::test {

using txw2::StorePtr;

inline StorePtr BuildStore(int32_t csiz, int32_t tileCount) {
  StorePtr root(createStore());
  setInt(root.get(), ParamKey::Csiz, 0, 0, csiz);
  AttachFrameGroups(root.get(), csiz, tileCount);
  return root;
}

inline ParamGroup* Group(ParamGroup* root, const char* className, int32_t tile, int32_t component,
                         int32_t instance = 0) {
  return findGroup(findClass(root, className), tile, component, instance);
}

}  // namespace txw2::test
