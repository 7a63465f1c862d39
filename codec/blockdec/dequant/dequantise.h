// SPDX-License-Identifier: BSD-2-Clause
// Conversion of decoded code-block coefficients into band line samples
// (ISO/IEC 15444-1 Annex E, midpoint reconstruction carried by the words), for
// the four line formats, with the max-shift region of interest of Annex H.
#pragma once

#include <cstdint>

#include "codec/blockdec/wavelet/lifting.h"
#include "codec/codestream/code_block_job.h"

namespace txw2 {

// Per-band constants of the conversion of one coefficient word w (bit 31 the
// sign, bits 30..0 the magnitude m, v = +-m), with t = 31 - Mb.
struct BlockConversion {
  LineFormat format = LineFormat::kInt16;
  int32_t magnitudePlanes = 0;  // Mb
  int32_t roiShift = 0;         // R: coded planes - Mb
  float gain = 0.0f;            // float lines: f 2^(Mb - 31)
  int32_t multiplier = 0;       // 16-bit fixed point: M = f 8192 2^(Mb - 31) 2^32 + 0.5
};

// factor is f = delta_b x s (0 for the reversible transform).
BlockConversion MakeConversion(int32_t magnitudePlanes, int32_t codedPlanes, LineFormat format, float factor);

// Float to int32 truncating toward zero, saturating at the ends; NaN gives 0.
int32_t SaturatingTruncate(float value);

// Reversible: the integer bit-planes of m with the sign applied, in 64-bit
// arithmetic for every t (also t < 0 and t > 31); low 32 bits.
int32_t ConvertReversible(uint32_t word, int32_t t);
// Irreversible 32-bit: float(v) x gain.
float ConvertFloat(uint32_t word, float gain);
// Irreversible 16-bit: ((((v + 32768) >> 16) x M + 32768) >> 16), the product
// a wrapping 32-bit product; low 16 bits.
int16_t ConvertFixed16(uint32_t word, int32_t multiplier);
// ConvertFixed16 over count words: the per-sample model, and the form of the
// dequantisation table in use (dequant_forms.h), which gives the same samples.
void ConvertFixed16SpanModel(const uint32_t* words, int16_t* out, int32_t count, int32_t multiplier);
void ConvertFixed16Span(const uint32_t* words, int16_t* out, int32_t count, int32_t multiplier);
// ConvertReversible cut to 16 bits over count words: model and vector form.
void ConvertReversible16SpanModel(const uint32_t* words, int16_t* out, int32_t count, int32_t t);
void ConvertReversible16Span(const uint32_t* words, int16_t* out, int32_t count, int32_t t);
// ISO/IEC 15444-1 H.1 max-shift: with R > 0, a word whose magnitude is below
// 2^t (counted over Mb + R planes: below 2^R) is background and is scaled up
// by 2^R (saturating), so that converting with Mb keeps its value; a region
// word is left alone and so comes out divided by 2^R.
uint32_t RoiRescale(uint32_t word, int32_t magnitudePlanes, int32_t roiShift);

// Writes the window of job's block into lines[0 .. windowRows - 1] from
// column firstColumn, or zeros over the window when the block has no passes.
void ConvertBlockLines(const BlockConversion& conversion, const DecodedBlock& job, void* const* lines,
                       int32_t firstColumn);

}  // namespace txw2
