// SPDX-License-Identifier: BSD-2-Clause
// The features in use: an atomic, so that the test hook can change them
// between decodes, set on first use from the processor and TXW2_CPU_MASK.
// Besides the MQ state table and the stages' tables of forms, this is the
// codec's one process-wide state.
#include "codec/common/simd_features.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "codec/common/simd_cpu.h"

namespace txw2 {
namespace {

struct Choice {
  std::atomic<uint32_t> mask;
  std::atomic<uint32_t> features;
};

Choice& ActiveChoice() {
  static const uint32_t mask = ParseSimdMask(std::getenv("TXW2_CPU_MASK"));
  static Choice choice{mask, ProcessorSimdFeatures() & mask};
  return choice;
}

}  // namespace

uint32_t ProcessorSimdFeatures() {
#if defined(TXW2_SIMD_X86)
  return kSimdSse2 | (CpuHasSsse3() ? kSimdSsse3 : 0u) | (CpuHasAvx2() ? kSimdAvx2 : 0u);
#else
  return 0;
#endif
}

uint32_t ParseSimdMask(const char* text) {
  if (text == nullptr || *text == '\0') return kSimdAllFeatures;
  struct Named {
    const char* name;
    uint32_t mask;
  };
  static constexpr Named kNames[] = {
      {"model", 0}, {"sse2", kSimdSse2}, {"ssse3", kSimdSse2 | kSimdSsse3}, {"avx2", kSimdAllFeatures}};
  for (const Named& n : kNames) {
    if (std::strcmp(text, n.name) == 0) return n.mask;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0') return kSimdAllFeatures;
  return static_cast<uint32_t>(value) & kSimdAllFeatures;
}

const char* SimdFeaturesName(uint32_t features) {
  if ((features & kSimdSse2) == 0) return "model";
  if ((features & kSimdAvx2) != 0) return "avx2";
  return (features & kSimdSsse3) != 0 ? "ssse3" : "sse2";
}

uint32_t ActiveSimdFeatures() { return ActiveChoice().features.load(std::memory_order_acquire); }

uint32_t SetSimdMaskForTesting(uint32_t mask) {
  Choice& choice = ActiveChoice();
  choice.features.store(ProcessorSimdFeatures() & mask & kSimdAllFeatures, std::memory_order_release);
  return choice.mask.exchange(mask & kSimdAllFeatures);
}

}  // namespace txw2
