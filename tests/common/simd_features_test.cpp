// SPDX-License-Identifier: BSD-2-Clause
// The features the stages' tables of vector forms are chosen from: the mask's
// spellings, the features and name each mask gives on this processor, and
// the SSE2 baseline the wider forms need. Each stage's own checker
// (wavelet_forms_test.cpp, dequant_forms_test.cpp, colour_forms_test.cpp)
// walks its table under every mask; whole frames under a mask are the
// business of the conformance and robustness suites, which make test runs a
// second time with TXW2_CPU_MASK=sse2.
#include "codec/common/simd_features.h"

#include <gtest/gtest.h>

#include "codec/blockdec/dequant/dequant_forms.h"
#include "codec/blockdec/wavelet/wavelet_forms.h"
#include "codec/frontend/colour/colour_forms.h"
#include "tests/support/simd_mask.h"

namespace txw2 {
namespace {

TEST(SimdFeatures, MaskSpellings) {
  const struct {
    const char* text;
    uint32_t mask;
  } cases[] = {
      {nullptr, kSimdAllFeatures},
      {"", kSimdAllFeatures},
      {"model", 0},
      {"sse2", kSimdSse2},
      {"ssse3", kSimdSse2 | kSimdSsse3},
      {"avx2", kSimdAllFeatures},
      {"1", 1},
      {"0x5", 5},
      {"0", 0},
      {"255", kSimdAllFeatures},
      {"sse9", kSimdAllFeatures},
      {"3x", kSimdAllFeatures},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSimdMask(c.text), c.mask) << (c.text == nullptr ? "(unset)" : c.text);
  }
}

TEST(SimdFeatures, MaskChoosesTheFeatures) {
  const uint32_t cpu = ProcessorSimdFeatures();
  const struct {
    uint32_t mask;
    const char* name;
  } cases[] = {{0, "model"}, {kSimdSse2, "sse2"}, {kSimdSse2 | kSimdSsse3, "ssse3"}, {kSimdAllFeatures, "avx2"}};
  for (const auto& c : cases) {
    if ((cpu & c.mask) != c.mask) continue;  // the processor lacks the set
    test::ScopedSimdMask scoped(c.mask);
    EXPECT_EQ(ActiveSimdFeatures(), c.mask);
    EXPECT_STREQ(SimdFeaturesName(ActiveSimdFeatures()), c.name);
  }
}

// The wider forms hand their tails to the SSE2 ones: without the SSE2 bit
// every stage's table holds its models.
TEST(SimdFeatures, WiderSetsNeedTheSse2Baseline) {
  test::ScopedSimdMask scoped(kSimdAvx2 | kSimdSsse3);
  EXPECT_STREQ(SimdFeaturesName(ActiveSimdFeatures()), "model");
  const WaveletForms wavelet = InitWaveletForms(0);
  EXPECT_EQ(WaveletFormsInUse().liftSaturating16, wavelet.liftSaturating16);
  EXPECT_EQ(WaveletFormsInUse().liftInt16, wavelet.liftInt16);
  const DequantForms dequant = InitDequantForms(0);
  EXPECT_EQ(DequantFormsInUse().convertFixed16, dequant.convertFixed16);
  const ColourForms colour = InitColourForms(0);
  EXPECT_EQ(ColourFormsInUse().colourRowsVector, colour.colourRowsVector);
  EXPECT_EQ(ColourFormsInUse().greyRowVector, colour.greyRowVector);
}

TEST(SimdFeatures, HookRestoresThePreviousMask) {
  const uint32_t before = SetSimdMaskForTesting(kSimdSse2);
  EXPECT_EQ(SetSimdMaskForTesting(before), kSimdSse2);
  EXPECT_EQ(ActiveSimdFeatures(), ProcessorSimdFeatures() & before);
}

}  // namespace
}  // namespace txw2
