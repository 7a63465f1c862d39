// SPDX-License-Identifier: BSD-2-Clause
// Completion of the parameter store before decoding: defaults, derived values
// and the validation of the SIZ geometry.
#pragma once

#include <cstdint>

namespace txw2 {

struct ParamGroup;

// Finalises one group of class SIZ, COD, QCD or RGN (others: nothing).
// Returns DEC_OK, or for SIZ DEC_ERR_PARAM when the geometry fails.
int32_t finaliseGroup(ParamGroup* group);

// Finalises the group, then, depth first, the further instances, components,
// tiles and classes it heads. Returns the group's own result when that is not
// 1; results below it are ignored.
int32_t finaliseAll(ParamGroup* group);

}  // namespace txw2
