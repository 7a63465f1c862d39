// SPDX-License-Identifier: BSD-2-Clause
// Random damage to the robustness frames: bytes overwritten, bits flipped,
// markers planted, runs deleted or repeated. 10,000 mutated frames in a full
// run (TXW2_ROBUSTNESS_FULL=1), fewer otherwise; TXW2_ROBUSTNESS_SEED repeats
// a run (the seed is printed). Each frame decodes to a frame result without a
// sanitizer report and within the watchdog's deadline.
#include <algorithm>
#include <iterator>
#include <random>

#include "tests/robustness/damaged_frames.h"
#include "tests/support/test_seed.h"

namespace txw2::test {
namespace {

// Byte pairs that the marker reader and the packet reader look for.
const uint8_t kMarkerBytes[][2] = {{0xFF, 0x90}, {0xFF, 0x91}, {0xFF, 0x92}, {0xFF, 0x93}, {0xFF, 0x52},
                                   {0xFF, 0x5C}, {0xFF, 0x61}, {0xFF, 0xD9}, {0xFF, 0xFF}, {0x00, 0x00}};

void Mutate(std::vector<uint8_t>* frame, std::mt19937* random) {
  if (frame->empty()) return;
  auto pick = [&](size_t n) { return static_cast<size_t>((*random)() % n); };
  const int edits = 1 + static_cast<int>(pick(8));
  for (int e = 0; e < edits && !frame->empty(); ++e) {
    const size_t at = pick(frame->size());
    switch (pick(6)) {
      case 0:
        (*frame)[at] = static_cast<uint8_t>((*random)());
        break;
      case 1:
        (*frame)[at] ^= static_cast<uint8_t>(1u << pick(8));
        break;
      case 2: {
        const uint8_t* pair = kMarkerBytes[pick(std::size(kMarkerBytes))];
        (*frame)[at] = pair[0];
        if (at + 1 < frame->size()) (*frame)[at + 1] = pair[1];
        break;
      }
      case 3:
        frame->erase(frame->begin() + at, frame->begin() + std::min(frame->size(), at + 1 + pick(64)));
        break;
      case 4: {
        const size_t length = std::min(frame->size() - at, 1 + pick(64));
        std::vector<uint8_t> run(frame->begin() + at, frame->begin() + at + length);
        frame->insert(frame->begin() + pick(frame->size() + 1), run.begin(), run.end());
        break;
      }
      default:
        (*frame)[at] = static_cast<uint8_t>(0xFF - pick(2));
        break;  // 0xFF or 0xFE
    }
  }
}

TEST(Mutation, EveryMutatedFrameEndsCleanly) {
  const std::vector<NamedFrame> frames = RobustnessFrames(ScratchDir("robustness_mutation"));
  if (frames.empty()) TXW2_MISSING_INPUT("no frames: conformance codestreams and opj_compress both missing");
  const int64_t count = CountSetting("TXW2_MUTATIONS", 1500, 10000);
  // TXW2_ROBUSTNESS_SEED, the older name, repeats a run as TXW2_SEED does.
  const char* oldSetting = std::getenv("TXW2_ROBUSTNESS_SEED");
  const uint32_t seed =
      oldSetting != nullptr ? static_cast<uint32_t>(std::atoll(oldSetting)) : PrintedSeed("[ mutation ]");
  std::printf("[ mutation ] %lld frames from seed %u\n", static_cast<long long>(count), seed);
  std::mt19937 random(seed);
  Watchdog watchdog;
  for (int64_t i = 0; i < count; ++i) {
    const NamedFrame& f = frames[static_cast<size_t>(i) % frames.size()];
    std::vector<uint8_t> frame = f.frame;
    Mutate(&frame, &random);
    FrameDescriptor descriptor = f.descriptor;
    descriptor.simdLevel = static_cast<int32_t>(random() % 3);
    DecodeDamaged(&watchdog, f.name + " mutation " + std::to_string(i) + " of seed " + std::to_string(seed), frame,
                  descriptor);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace txw2::test
