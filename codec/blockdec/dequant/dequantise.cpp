// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/dequant/dequantise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/blockdec/dequant/dequant_forms.h"

namespace txw2 {
namespace {

// Turns decoded code-block words into line samples of one of four formats. MakeConversion derives
// a band's constants; ConvertBlockLines then picks a path by format and walks the block's window
// row by row. Without a region-of-interest shift, the two 16-bit formats go through the span
// functions and the table of vector forms. Other blocks with passes are converted word by word,
// through RoiRescale first. The span models stay clear of the table because the SSE2 forms finish
// their tails with them.
constexpr uint32_t kMagnitude = 0x7FFFFFFFu;

bool Negative(uint32_t word) { return (word & 0x80000000u) != 0; }

// m >> t for t >= 0, m << -t otherwise, in 64 bits.
int64_t ShiftMagnitude(uint32_t m, int32_t t) {
  const int64_t magnitude = m;
  if (t >= 0) return t >= 63 ? 0 : magnitude >> t;
  // Capping at 32 keeps m, below 2^31, within a signed 64-bit value. Larger shifts would leave the
  // low 32 bits zero just the same.
  return magnitude << std::min(-t, 32);
}

// The first word of row `row` of the job's window.
const uint32_t* WindowRow(const DecodedBlock& job, int32_t row) {
  // The stride is the full block width, not the window's; the cast makes the row offset a
  // pointer-sized product.
  return job.coefficients + static_cast<intptr_t>(job.windowRow + row) * job.width + job.windowColumn;
}

template <typename Sample, typename Convert>
void ConvertRows(const DecodedBlock& job, void* const* lines, int32_t firstColumn, Convert convert) {
  for (int32_t row = 0; row < job.windowRows; ++row) {
    const uint32_t* source =
        job.coefficients + static_cast<intptr_t>(job.windowRow + row) * job.width + job.windowColumn;
    Sample* target = static_cast<Sample*>(lines[row]) + firstColumn;
    for (int32_t column = 0; column < job.windowColumns; ++column) target[column] = convert(source[column]);
  }
}

}  // namespace

int32_t SaturatingTruncate(float value) {
  if (!(value == value)) return 0;
  // The bound is 2^31 because INT32_MAX has no exact float; casting a value outside the int32
  // range would be undefined.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

BlockConversion MakeConversion(int32_t magnitudePlanes, int32_t codedPlanes, LineFormat format, float factor) {
  BlockConversion conversion;
  conversion.format = format;
  conversion.magnitudePlanes = magnitudePlanes;
  conversion.roiShift = std::max(0, codedPlanes - magnitudePlanes);
  const int32_t exponent = std::clamp(magnitudePlanes - 31, -64, 64);
  // Dividing by the float 2^t, or multiplying by 2^(Mb - 31), is exact scaling
  // by a power of two.
  conversion.gain = std::ldexp(factor, exponent);
  // With factor 0.5 and Mb = 10 this gives 4096 x 2^-21 x 2^32 = 8388608. A magnitude of 3 x 2^21
  // then rounds to 96 in ConvertFixed16 and comes out as 12288, which is 3 x 0.5 x 8192.
  const float m = std::ldexp(factor * 8192.0f, exponent) * 4294967296.0f + 0.5f;
  conversion.multiplier = SaturatingTruncate(m);
  return conversion;
}

// The shift acts on the magnitude before the sign, so it truncates toward zero: m = 7, negative,
// with t = 1 gives -3, not -4.
int32_t ConvertReversible(uint32_t word, int32_t t) {
  const int64_t value = ShiftMagnitude(word & kMagnitude, t);
  return static_cast<int32_t>(static_cast<uint32_t>(Negative(word) ? -value : value));
}

float ConvertFloat(uint32_t word, float gain) {
  const int32_t m = static_cast<int32_t>(word & kMagnitude);
  return static_cast<float>(Negative(word) ? -m : m) * gain;
}

int16_t ConvertFixed16(uint32_t word, int32_t multiplier) {
  const int64_t m = word & kMagnitude;
  const int64_t v = Negative(word) ? -m : m;
  // Needs the 64-bit v, as adding 32768 can pass INT32_MAX. Ties go upward: 32768 gives 1, -32768
  // gives 0.
  const int32_t rounded = static_cast<int32_t>((v + 32768) >> 16);
  // Unsigned operands make the wrap well defined and match the low 32 bits the vector forms keep.
  const uint32_t product = static_cast<uint32_t>(rounded) * static_cast<uint32_t>(multiplier);
  const int32_t sum = static_cast<int32_t>(product + 32768u);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(sum >> 16)));
}

void ConvertFixed16SpanModel(const uint32_t* words, int16_t* out, int32_t count, int32_t multiplier) {
  for (int32_t i = 0; i < count; ++i) out[i] = ConvertFixed16(words[i], multiplier);
}

void ConvertReversible16SpanModel(const uint32_t* words, int16_t* out, int32_t count, int32_t t) {
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(ConvertReversible(words[i], t));
}

void ConvertFixed16Span(const uint32_t* words, int16_t* out, int32_t count, int32_t multiplier) {
  DequantFormsInUse().convertFixed16(words, out, count, multiplier);
}

void ConvertReversible16Span(const uint32_t* words, int16_t* out, int32_t count, int32_t t) {
  DequantFormsInUse().convertReversible16(words, out, count, t);
}

// With Mb = 10 and R = 5, t is 21: a background magnitude of 2^18 becomes 2^23 and later converts
// to 4 instead of 0, while 3 x 2^21 is left alone and gives 3.
uint32_t RoiRescale(uint32_t word, int32_t magnitudePlanes, int32_t roiShift) {
  if (roiShift <= 0) return word;
  const uint32_t m = word & kMagnitude;
  const int32_t t = 31 - magnitudePlanes;
  if (m == 0 || t <= 0) return word;
  // For t of 31 or more the threshold exceeds every 31-bit magnitude, so all words are background
  // and the shift is not evaluated.
  if (t < 31 && m >= (1u << t)) return word;
  const uint64_t scaled = roiShift >= 32 ? uint64_t{kMagnitude} : uint64_t{m} << roiShift;
  // The cap stops a large magnitude from spilling into the sign bit.
  return (word & 0x80000000u) | static_cast<uint32_t>(std::min<uint64_t>(scaled, kMagnitude));
}

void ConvertBlockLines(const BlockConversion& conversion, const DecodedBlock& job, void* const* lines,
                       int32_t firstColumn) {
  const int32_t sampleBytes = SampleBytes(conversion.format);
  // Coefficients are not read here: RunTask skips decoding for such blocks, so the buffer may not
  // hold this block's values.
  if (job.passCount == 0) {
    // windowColumns must not be negative, or the unsigned size becomes huge; RunTask clamps it to
    // 0.
    const size_t bytes = static_cast<size_t>(job.windowColumns) * sampleBytes;
    for (int32_t row = 0; row < job.windowRows; ++row)
      std::memset(static_cast<uint8_t*>(lines[row]) + firstColumn * sampleBytes, 0, bytes);
    return;
  }
  const int32_t mb = conversion.magnitudePlanes;
  const int32_t r = conversion.roiShift;
  const int32_t t = 31 - mb;
  switch (conversion.format) {
    case LineFormat::kInt16:
      if (r <= 0) {  // no region of interest: whole rows through the span form
        for (int32_t row = 0; row < job.windowRows; ++row) {
          ConvertReversible16Span(WindowRow(job, row), static_cast<int16_t*>(lines[row]) + firstColumn,
                                  job.windowColumns, t);
        }
        break;
      }
      ConvertRows<int16_t>(job, lines, firstColumn, [=](uint32_t w) {
        return static_cast<int16_t>(ConvertReversible(RoiRescale(w, mb, r), t));
      });
      break;
    case LineFormat::kInt32:
      ConvertRows<int32_t>(job, lines, firstColumn,
                           [=](uint32_t w) { return ConvertReversible(RoiRescale(w, mb, r), t); });
      break;
    case LineFormat::kFloat: {
      const float gain = conversion.gain;
      // No shift by t is needed, since gain already carries 2^(Mb - 31).
      ConvertRows<float>(job, lines, firstColumn, [=](uint32_t w) { return ConvertFloat(RoiRescale(w, mb, r), gain); });
      break;
    }
    case LineFormat::kFixed16: {
      const int32_t multiplier = conversion.multiplier;
      // RoiRescale returns words unchanged when r is 0, so bypassing it gives the same samples.
      if (r <= 0) {  // no region of interest: whole rows through the span form
        for (int32_t row = 0; row < job.windowRows; ++row) {
          ConvertFixed16Span(WindowRow(job, row), static_cast<int16_t*>(lines[row]) + firstColumn, job.windowColumns,
                             multiplier);
        }
        break;
      }
      ConvertRows<int16_t>(job, lines, firstColumn,
                           [=](uint32_t w) { return ConvertFixed16(RoiRescale(w, mb, r), multiplier); });
      break;
    }
  }
}

}  // namespace txw2
