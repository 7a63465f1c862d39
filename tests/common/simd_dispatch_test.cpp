// The dispatch table of vector forms: the mask's spellings and the table each
// mask gives on this processor. Whole frames under a mask are the business of
// the conformance and robustness suites, which make test runs a second time
// with TXW2_CPU_MASK=sse2.
#include "codec/common/simd_dispatch.h"

#include <gtest/gtest.h>

#include "tests/support/simd_mask.h"

namespace txw2 {
namespace {

TEST(SimdDispatch, MaskSpellings) {
  const struct {
    const char* text;
    uint32_t mask;
  } cases[] = {
      {nullptr, kSimdAllFeatures}, {"", kSimdAllFeatures},  {"model", 0},      {"sse2", kSimdSse2},
      {"ssse3", kSimdSse2 | kSimdSsse3}, {"avx2", kSimdAllFeatures}, {"1", 1}, {"0x5", 5},
      {"0", 0}, {"255", kSimdAllFeatures}, {"sse9", kSimdAllFeatures}, {"3x", kSimdAllFeatures},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSimdMask(c.text), c.mask) << (c.text == nullptr ? "(unset)" : c.text);
  }
}

TEST(SimdDispatch, MaskChoosesTheTable) {
  const uint32_t cpu = ProcessorSimdFeatures();
  const struct {
    uint32_t mask;
    const char* name;
  } cases[] = {{0, "model"}, {kSimdSse2, "sse2"}, {kSimdSse2 | kSimdSsse3, "ssse3"}, {kSimdAllFeatures, "avx2"}};
  for (const auto& c : cases) {
    if ((cpu & c.mask) != c.mask) continue;  // the processor lacks the set
    test::ScopedSimdMask scoped(c.mask);
    EXPECT_STREQ(Simd().name, c.name);
    EXPECT_EQ(Simd().features, c.mask);
  }
  {
    // The wider sets need the SSE2 baseline: without it the models remain.
    test::ScopedSimdMask scoped(kSimdAvx2 | kSimdSsse3);
    EXPECT_STREQ(Simd().name, "model");
  }
}

TEST(SimdDispatch, HookRestoresThePreviousMask) {
  const uint32_t before = SetSimdMaskForTesting(kSimdSse2);
  EXPECT_EQ(SetSimdMaskForTesting(before), kSimdSse2);
  EXPECT_EQ(Simd().features, ProcessorSimdFeatures() & before);
}

}  // namespace
}  // namespace txw2
