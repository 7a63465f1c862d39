// SPDX-License-Identifier: BSD-2-Clause
// Something that delivers the lines of one component, strictly top to bottom:
// the converters pull through it, the drivers point it at a component engine,
// tests at a fake.
#pragma once

#include "codec/common/line_pool.h"

namespace txw2 {

struct LineSource {
  void (*pull)(void* context, LineRecord* line) = nullptr;
  void* context = nullptr;

  void Pull(LineRecord* line) const { pull(context, line); }
};

}  // namespace txw2
