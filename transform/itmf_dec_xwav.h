// SPDX-License-Identifier: BSD-2-Clause
// The dual dispatch interface of the transform: IDispatch only, no methods or
// properties of its own, described by the module's type library.
#pragma once

#include "platform/windows_api.h"

struct ITMFDecXWAV : IDispatch {
 protected:
  ~ITMFDecXWAV() = default;
};
