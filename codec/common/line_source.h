// SPDX-License-Identifier: BSD-2-Clause
// Something that delivers the lines of one component, strictly top to bottom:
// the converters pull through it. The component engine is one, the
// converters' ComponentLines (the engine's lines brought to their scale)
// another, tests have fakes. One virtual call a line, none a sample.
#pragma once

#include "codec/common/line_pool.h"

namespace txw2 {

class LineSource {
 public:
  // Writes the next line into `line` (bound, of the source's sample kind).
  virtual void Pull(LineRecord* line) = 0;

 protected:
  // Not owned through this interface.
  LineSource() = default;
  LineSource(const LineSource&) = default;
  LineSource& operator=(const LineSource&) = default;
  ~LineSource() = default;
};

}  // namespace txw2
