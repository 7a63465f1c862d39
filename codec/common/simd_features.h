// SPDX-License-Identifier: BSD-2-Clause
// The processor features the stages' vector forms are chosen from: the
// processor's own, less those masked off by TXW2_CPU_MASK, read once on first
// use and changed after that only through the test hook below. Each stage with
// instruction-set forms keeps its own table of them (the wavelet, the
// dequantisation and the colour stage: their *_forms.h) and reads the entry of
// these features; codec/common holds no stage's forms.
//
// A table picks instructions, never arithmetic: every form of an entry gives
// the same samples as its per-sample model, and the frame's SIMD level alone
// decides which arithmetic (which entry) a stage uses. With every feature
// masked off the tables hold the plain models, which are also the tables of a
// build without the x86 vector forms.
#pragma once

#include <cstdint>

namespace txw2 {

// Feature bits of the mask. SSE2 is the build's baseline on x86; masking it
// off leaves the per-sample models.
inline constexpr uint32_t kSimdSse2 = 1u;
inline constexpr uint32_t kSimdSsse3 = 2u;
inline constexpr uint32_t kSimdAvx2 = 4u;
inline constexpr uint32_t kSimdAllFeatures = kSimdSse2 | kSimdSsse3 | kSimdAvx2;

// The processor's features (kSimd* bits); 0 when the vector forms are not built.
uint32_t ProcessorSimdFeatures();

// TXW2_CPU_MASK: a number (decimal, or hexadecimal with 0x) of kSimd* bits to
// keep, or the name of the widest set to keep: "model" (none), "sse2",
// "ssse3", "avx2". Anything else keeps every feature.
uint32_t ParseSimdMask(const char* text);

// The widest instruction set a table for these features holds: "model" (no
// SSE2, the baseline the wider forms need), "sse2", "ssse3" or "avx2".
const char* SimdFeaturesName(uint32_t features);

// The features the forms in use are chosen from: the processor's, less those
// masked off by TXW2_CPU_MASK or by the test hook.
uint32_t ActiveSimdFeatures();

// Test hook: chooses the features again from the processor's and this mask,
// and returns the mask in force before. Tests and fuzz targets call it between
// decodes; it must not race a decode on another thread.
uint32_t SetSimdMaskForTesting(uint32_t mask);

// One stage's table of forms for every combination of feature bits, each
// filled once by the stage's init function (the per-sample models first, then
// the vector forms the features allow). A stage keeps one as a function-local
// static, built on first use under the language's guarantee and read-only
// after, and reads the entry of ActiveSimdFeatures() per span or row.
template <typename Forms>
class SimdFormTables {
 public:
  explicit SimdFormTables(Forms (*init)(uint32_t features)) {
    for (uint32_t f = 0; f <= kSimdAllFeatures; ++f) forms_[f] = init(f);
  }
  const Forms& InUse() const { return forms_[ActiveSimdFeatures() & kSimdAllFeatures]; }

 private:
  Forms forms_[kSimdAllFeatures + 1];
};

}  // namespace txw2
