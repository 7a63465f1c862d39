// The one table of vector forms: for every stage with instruction-set forms,
// the form this process runs. It is chosen once, on first use, from the
// processor's features less those masked off by TXW2_CPU_MASK, and does not
// change after that except through the test hook below.
//
// The table picks instructions, never arithmetic: every form of an entry gives
// the same samples as its per-sample model, and the frame's SIMD level alone
// decides which arithmetic (which entry) a stage uses. With every feature
// masked off the table holds the plain models, which is also the table of a
// build without the x86 vector forms.
#pragma once

#include <cstdint>

namespace txw2 {

struct ColourRows;

// Feature bits of the mask. SSE2 is the build's baseline on x86; masking it
// off leaves the per-sample models.
inline constexpr uint32_t kSimdSse2 = 1u;
inline constexpr uint32_t kSimdSsse3 = 2u;
inline constexpr uint32_t kSimdAvx2 = 4u;
inline constexpr uint32_t kSimdAllFeatures = kSimdSse2 | kSimdSsse3 | kSimdAvx2;

struct SimdForms {
  const char* name;  // the widest instruction set in the table: "model", "sse2", "ssse3", "avx2"
  uint32_t features;  // the features the table was chosen from
  // Converters: the truncating colour and grey groups (SIMD level 2, and 1
  // for grey) and the rounding ones that give the scalar equations' bytes.
  void (*colourRowsVector)(const ColourRows& rows, int32_t columns);
  void (*colourRowsExact)(const ColourRows& rows, int32_t columns);
  void (*greyRowVector)(const int16_t* samples, int32_t count, uint8_t* out);
  void (*greyRowExact)(const int16_t* samples, int32_t count, uint8_t* out);
  void (*rescaleReversible16)(int16_t* samples, int32_t count, int32_t bitDepth);
  // 16-bit little-endian samples from float lines (one arithmetic at every level).
  void (*float16Row)(const float* samples, int32_t count, uint8_t* out);
};

// The forms for a set of kSimd* features (codec/frontend/api/simd_forms.cpp).
SimdForms ChooseSimdForms(uint32_t features);

// The widest instruction set a table for these features holds: "model" (no
// SSE2, the baseline the wider forms need), "sse2", "ssse3" or "avx2".
const char* SimdFeaturesName(uint32_t features);

// The features the forms in use are chosen from: the processor's, less those
// masked off by TXW2_CPU_MASK (read once) or by the test hook below.
uint32_t ActiveSimdFeatures();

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

// The table in use. Cheap enough to call per span or row.
const SimdForms& Simd();

// The processor's features (kSimd* bits); 0 when the vector forms are not built.
uint32_t ProcessorSimdFeatures();

// TXW2_CPU_MASK: a number (decimal, or hexadecimal with 0x) of kSimd* bits to
// keep, or the name of the widest set to keep: "model" (none), "sse2",
// "ssse3", "avx2". Anything else keeps every feature.
uint32_t ParseSimdMask(const char* text);

// Test hook: chooses the table again from the processor's features and this
// mask, and returns the mask in force before. Tests and fuzz targets call it
// between decodes; it must not race a decode on another thread.
uint32_t SetSimdMaskForTesting(uint32_t mask);

}  // namespace txw2
