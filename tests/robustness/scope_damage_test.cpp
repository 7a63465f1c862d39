// SPDX-License-Identifier: BSD-2-Clause
// Damaged frames decoded with a scope: every robustness frame cut short at
// spread offsets and with seeded byte mutations, each decoded reduced, as a
// region at odd offsets under a layer limit, and as both, over a picture of
// exactly the scope's size. Each decode ends with a frame result (or the
// scope's own refusal) without a sanitizer report, a write past the picture
// or a decode that does not end.
#include <algorithm>
#include <random>

#include "tests/robustness/damaged_frames.h"

namespace txw2::test {
namespace {

std::vector<DecodeScope> ScopesFor(const FrameDescriptor& d) {
  DecodeScope reduced;
  reduced.reduction = 1;
  DecodeScope region;
  region.region = PictureRegion{d.width / 3 | 1, d.height / 3 | 1, std::max(1, d.width / 3), std::max(1, d.height / 3)};
  region.layerLimit = 1;
  DecodeScope both = region;
  both.reduction = 1;
  both.region->width = std::max(2, d.width - both.region->x);
  return {reduced, region, both};
}

void DecodeWithScopes(Watchdog* watchdog, const std::string& name, const std::vector<uint8_t>& frame,
                      FrameDescriptor descriptor) {
  descriptor.inputLength = static_cast<uint32_t>(frame.size());
  descriptor.stride = static_cast<int32_t>(RgbStride(descriptor.width));
  for (const DecodeScope& scope : ScopesFor(descriptor)) {
    ScopedPicture picture;
    watchdog->Start(name);
    const DecodeOutcome outcome = DecodeScoped(frame, descriptor, scope, 0xA5, &picture);
    watchdog->Stop();
    EXPECT_TRUE(IsFrameResult(outcome.result) || outcome.result == DEC_ERR_SCOPE || outcome.result == DEC_ERR_MEMORY)
        << name << ": result " << outcome.result;
    EXPECT_FALSE(outcome.wroteBeyondPicture) << name;
  }
}

TEST(ScopeDamage, EveryDamagedFrameEndsCleanly) {
  const std::vector<NamedFrame> frames = RobustnessFrames(ScratchDir("robustness_scope"));
  if (frames.empty()) TXW2_MISSING_INPUT("no frames: conformance codestreams and opj_compress both missing");
  const int64_t cuts = CountSetting("TXW2_TRUNCATIONS", 40, 0);
  const int64_t mutations = CountSetting("TXW2_MUTATIONS", 40, 2000);
  Watchdog watchdog;
  std::mt19937 random(18);
  int64_t decodes = 0;
  for (const NamedFrame& f : frames) {
    const int64_t size = static_cast<int64_t>(f.frame.size());
    const int64_t step = cuts <= 0 ? 1 : std::max<int64_t>(1, size / cuts);
    for (int64_t cut = 0; cut < size; cut += step) {
      const std::vector<uint8_t> frame(f.frame.begin(), f.frame.begin() + cut);
      DecodeWithScopes(&watchdog, f.name + " cut at " + std::to_string(cut), frame, f.descriptor);
      ++decodes;
    }
    for (int64_t m = 0; m < mutations && size > 0; ++m) {
      std::vector<uint8_t> frame = f.frame;
      const int32_t flips = 1 + static_cast<int32_t>(random() % 4);
      for (int32_t k = 0; k < flips; ++k) frame[random() % frame.size()] ^= static_cast<uint8_t>(1 + random() % 255);
      DecodeWithScopes(&watchdog, f.name + " mutation " + std::to_string(m), frame, f.descriptor);
      ++decodes;
    }
    if (HasFailure()) return;  // the first fault names its case; the rest would repeat it
  }
  std::printf("[ scope damage ] %lld damaged frames, 3 scopes each, over %zu frames\n", static_cast<long long>(decodes),
              frames.size());
}

}  // namespace
}  // namespace txw2::test
