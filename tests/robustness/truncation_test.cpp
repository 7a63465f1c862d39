// SPDX-License-Identifier: BSD-2-Clause
// Every robustness frame cut short: at every byte offset in a full run
// (TXW2_ROBUSTNESS_FULL=1), at evenly spread offsets otherwise. Each cut frame
// decodes to a frame result without a sanitizer report and within the
// watchdog's deadline.
#include <algorithm>

#include "tests/robustness/damaged_frames.h"

namespace txw2::test {
namespace {

TEST(Truncation, EveryCutFrameEndsCleanly) {
  const std::vector<NamedFrame> frames = RobustnessFrames(ScratchDir("robustness_truncation"));
  if (frames.empty()) TXW2_MISSING_INPUT("no frames: conformance codestreams and opj_compress both missing");
  const int64_t points = CountSetting("TXW2_TRUNCATIONS", 400, 0);
  Watchdog watchdog;
  int64_t decodes = 0;
  for (const NamedFrame& f : frames) {
    const int64_t size = static_cast<int64_t>(f.frame.size());
    const int64_t step = points <= 0 ? 1 : std::max<int64_t>(1, size / points);
    // The first bytes hold the SOT and the tile-part header: cut densely there.
    for (int64_t cut = 0; cut < size; cut += cut < 64 ? 1 : step) {
      std::vector<uint8_t> frame(f.frame.begin(), f.frame.begin() + cut);
      DecodeDamaged(&watchdog, f.name + " cut at " + std::to_string(cut), frame, f.descriptor);
      ++decodes;
      if (HasFailure()) return;  // the first fault names its case; the rest would repeat it
    }
  }
  std::printf("[ truncation ] %lld decodes over %zu frames\n", static_cast<long long>(decodes), frames.size());
}

}  // namespace
}  // namespace txw2::test
