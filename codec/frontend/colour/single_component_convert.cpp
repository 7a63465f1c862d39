#include "codec/frontend/colour/single_component_convert.h"

#include <cmath>

#if defined(TXW2_SIMD_X86)
#include <emmintrin.h>
#endif

#include "codec/common/simd_dispatch.h"
#include "codec/frontend/colour/colour_convert_simd.h"
#include "codec/frontend/colour/colour_weights.h"

namespace txw2 {
namespace {

// Clamps v to [low, high]; written so that a NaN sample takes the lower bound.
inline float Clamp(float v, float low, float high) {
  const float above = v > low ? v : low;
  return above < high ? above : high;
}

// Upper clamps stop one output step short of 0.5, so that 0.5 maps to the
// largest code instead of wrapping.
constexpr float kHigh16 = 0.4999847412109375f;  // 0.5 - 2^-16
constexpr float kHigh12 = 0.499755859375f;      // 0.5 - 2^-12

inline uint32_t Code16(float v) {
  return static_cast<uint32_t>(std::floor(Clamp(v, -0.5f, kHigh16) * 65536.0f + 32768.5f));
}

inline uint32_t Code12(float v) {
  return static_cast<uint32_t>(std::floor(Clamp(v, -0.5f, kHigh12) * 4096.0f + 2048.5f)) & 0xFFFu;
}

}  // namespace

void GreyRowScalar(const int16_t* samples, int32_t count, uint8_t* out) {
  for (int32_t x = 0; x < count; ++x) {
    const int32_t value = ((samples[x] + 16) >> 5) + 128;
    out[x] = ClipToByte(value);
  }
}

void Float16RowScalar(const float* samples, int32_t count, uint8_t* out) {
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t code = Code16(samples[x]);
    out[2 * x] = static_cast<uint8_t>(code);
    out[2 * x + 1] = static_cast<uint8_t>(code >> 8);
  }
}

#if defined(TXW2_SIMD_X86)
// Code16 four samples at a time, twice per group. The clamp's max and min take
// their second operand when the first is NaN, as Clamp does; the scaled sample
// is at least 0.5, so truncation is the floor; codes (0..65535) are packed as
// signed words less 32768 and flipped back.
void Float16RowSse2(const float* samples, int32_t count, uint8_t* out) {
  const __m128 low = _mm_set1_ps(-0.5f), high = _mm_set1_ps(kHigh16);
  const __m128 scale = _mm_set1_ps(65536.0f), offset = _mm_set1_ps(32768.5f);
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  auto codes = [&](const float* at) {
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(at), low), high);
    return _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), offset)), bias);
  };
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m128i words = _mm_xor_si128(_mm_packs_epi32(codes(samples + x), codes(samples + x + 4)), flip);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), words);
  }
  Float16RowScalar(samples + x, count - x, out + 2 * x);
}
#endif

void Float16Row(const float* samples, int32_t count, uint8_t* out) { Simd().float16Row(samples, count, out); }

void Float12RowScalar(const float* samples, int32_t count, uint8_t* out) {
  int32_t x = 0;
  for (; x + 2 <= count; x += 2, out += 3) {
    const uint32_t p0 = Code12(samples[x]);
    const uint32_t p1 = Code12(samples[x + 1]);
    out[0] = static_cast<uint8_t>(p0);
    out[1] = static_cast<uint8_t>((p0 >> 8) | (p1 << 4));
    out[2] = static_cast<uint8_t>(p1 >> 4);
  }
  if (x < count) {
    const uint32_t p = Code12(samples[x]);
    out[0] = static_cast<uint8_t>(p);
    out[1] = static_cast<uint8_t>(p >> 8);
  }
}

void ConvertSingleComponent(const OutputView& view, const LineSource& source, LineRecord* record,
                            int32_t rowCount) {
  const int32_t width = record->width;
  for (int32_t r = 0; r < rowCount; ++r) {
    source.Pull(record);
    uint8_t* out = view.output + static_cast<int64_t>(r) * view.stride;
    if (record->sixteenBit) {
      const int16_t* samples = record->Samples16();
      if (view.simdLevel != 0) {
        // The whole picture's 8-pixel groups by the vector form, its last
        // pixels by the scalar equation, wherever the row starts.
        const int32_t grouped = VectorColumns(view, width, 8);
        if (grouped > 0) GreyRowVector(samples, grouped, out);
        GreyRowScalar(samples + grouped, width - grouped, out + grouped);
      } else {
        GreyRowExact(samples, width, out);
      }
    } else if (view.bitsPerPixel == 16) {
      Float16Row(record->SamplesFloat(), width, out);
    } else if (view.bitsPerPixel == 12) {
      Float12RowScalar(record->SamplesFloat(), width, out);
    }
  }
}

}  // namespace txw2
