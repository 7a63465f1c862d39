// Chooses the table of vector forms. The eight tables (one per combination of
// feature bits, filled by ChooseSimdForms) are built once, on first use, under the language's guarantee
// for function-local statics, and are read-only after; the pointer to the one
// in use is an atomic, so the test hook can change it between decodes. This
// is the codec's one process-wide table besides the MQ state table.
#include "codec/common/simd_dispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "codec/common/simd_cpu.h"

namespace txw2 {
namespace {

struct Tables {
  SimdForms forms[kSimdAllFeatures + 1];
  Tables() {
    for (uint32_t f = 0; f <= kSimdAllFeatures; ++f) forms[f] = ChooseSimdForms(f);
  }
};

const SimdForms* TableFor(uint32_t mask) {
  static const Tables tables;
  return &tables.forms[ProcessorSimdFeatures() & mask & kSimdAllFeatures];
}

struct Choice {
  std::atomic<const SimdForms*> forms;
  std::atomic<uint32_t> mask;
  std::atomic<uint32_t> features;
};

Choice& ActiveChoice() {
  static const uint32_t mask = ParseSimdMask(std::getenv("TXW2_CPU_MASK"));
  static Choice choice{TableFor(mask), mask, ProcessorSimdFeatures() & mask};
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
  static constexpr Named kNames[] = {{"model", 0},
                                     {"sse2", kSimdSse2},
                                     {"ssse3", kSimdSse2 | kSimdSsse3},
                                     {"avx2", kSimdAllFeatures}};
  for (const Named& n : kNames) {
    if (std::strcmp(text, n.name) == 0) return n.mask;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0') return kSimdAllFeatures;
  return static_cast<uint32_t>(value) & kSimdAllFeatures;
}

const SimdForms& Simd() { return *ActiveChoice().forms.load(std::memory_order_acquire); }

const char* SimdFeaturesName(uint32_t features) {
  if ((features & kSimdSse2) == 0) return "model";
  if ((features & kSimdAvx2) != 0) return "avx2";
  return (features & kSimdSsse3) != 0 ? "ssse3" : "sse2";
}

uint32_t ActiveSimdFeatures() { return ActiveChoice().features.load(std::memory_order_acquire); }

uint32_t SetSimdMaskForTesting(uint32_t mask) {
  Choice& choice = ActiveChoice();
  choice.forms.store(TableFor(mask), std::memory_order_release);
  choice.features.store(ProcessorSimdFeatures() & mask & kSimdAllFeatures, std::memory_order_release);
  return choice.mask.exchange(mask & kSimdAllFeatures);
}

}  // namespace txw2
