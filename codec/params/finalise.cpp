#include "codec/params/finalise.h"

#include "codec/params/param_store.h"

namespace txw2 {

// Not yet filled in: every group is accepted as it stands.
int32_t finaliseGroup(ParamGroup* group) {
  (void)group;
  return 1;
}

int32_t finaliseAll(ParamGroup* group) { return finaliseGroup(group); }

}  // namespace txw2
