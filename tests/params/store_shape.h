// A store of the shape the main-header step builds: SIZ root with ParamKey::Csiz, then
// for every tile t from -1 up, COD, QCD and RGN groups for components -1 ..
// csiz - 1, a POC and an ORG group per tile, and one CRG group at the end.
#pragma once

#include <memory>

#include "codec/params/param_store.h"

namespace txw2::test {

struct StoreDeleter {
  void operator()(ParamGroup* root) const { destroyGroup(root); }
};
using StorePtr = std::unique_ptr<ParamGroup, StoreDeleter>;

inline StorePtr BuildStore(int32_t csiz, int32_t tileCount) {
  ParamGroup* root = createStore();
  setInt(root, ParamKey::Csiz, 0, 0, csiz);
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
  return StorePtr(root);
}

inline ParamGroup* Group(ParamGroup* root, const char* className, int32_t tile, int32_t component,
                         int32_t instance = 0) {
  return findGroup(findClass(root, className), tile, component, instance);
}

}  // namespace txw2::test
