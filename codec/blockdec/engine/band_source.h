// SPDX-License-Identifier: BSD-2-Clause
// Where a level of the component engine takes the lines of one band from: the
// engine points its sources at its subband decoders; tests and benchmarks at
// known band samples. One virtual call a line, none a sample.
#pragma once

#include <cstdint>

#include "codec/common/line_pool.h"

namespace txw2 {

class BandSource {
 public:
  // Writes the band's next line into `line` (as wide as the band window);
  // returns 1, or a result code with the line left as it was.
  virtual int32_t PullBand(LineRecord* line) = 0;

 protected:
  // Not owned through this interface.
  BandSource() = default;
  BandSource(const BandSource&) = default;
  BandSource& operator=(const BandSource&) = default;
  ~BandSource() = default;
};

}  // namespace txw2
