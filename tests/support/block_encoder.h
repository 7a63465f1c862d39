// SPDX-License-Identifier: BSD-2-Clause
// Test-only embedded block encoder (ISO/IEC 15444-1 Annex D): the three
// coding passes with their contexts, run-length and sign coding, and the
// modes BYPASS, RESET, TERMALL, VCAUSAL and SEGMARK, over plain per-sample
// arrays. Produces a code-block's segments and pass lengths as tier-2 would
// deliver them, and the coefficient words a decoder must give back. An
// oracle for the decoder and a source of test bands, not part of the product.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/codestream/code_block_job.h"

namespace txw2::test {

struct BlockShape {
  int32_t width = 0;
  int32_t height = 0;
  int32_t band = 0;            // 0 LL, 1 HL, 2 LH, 3 HH
  uint32_t style = 0;          // kStyleBypass ... kStyleSegMark
  int32_t codedPlanes = 0;     // K; at least the bit length of the largest magnitude
  int32_t passLimit = -1;      // passes to code (-1: all); open segments end there
  uint32_t segmentMark = 0xA;  // the SEGMARK symbol (1010 when sound)
};

struct EncodedBlock {
  int32_t missingPlanes = 0;  // P = K - bit length of the largest magnitude
  int32_t passCount = 0;
  std::vector<uint8_t> data;           // all segments back to back
  std::vector<int32_t> passLengths;    // per pass; a segment's bytes on its first pass
  std::vector<int32_t> segmentPasses;  // passes of each codeword segment
  std::vector<int32_t> segmentBytes;   // bytes of each codeword segment
  // The coefficient words a decoder gives for these passes: 4 x ceil(height/4)
  // rows of width words, sign-magnitude, top coded plane at bit 30, midpoint
  // bit below the lowest decoded plane.
  std::vector<uint32_t> expected;
};

// values: height x width signed quantised samples, row-major.
EncodedBlock EncodeCodeBlock(const std::vector<int32_t>& values, const BlockShape& blockShape);

// Loads an encoding into a job as tier-2 and gathering would leave it.
void LoadJob(const EncodedBlock& block, const BlockShape& blockShape, CodeBlockJob* job);

}  // namespace txw2::test
