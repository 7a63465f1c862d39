// SPDX-License-Identifier: BSD-2-Clause
// The record in which tier-2 hands one code-block at a time to tier-1: geometry,
// delivered window, style bits, bit-plane counts, gathered pass lengths and coded
// bytes, and the coefficient and state buffers. The job owns its buffers
// (CodeBlockBuffers); the pointers beside them are views into them. What a job
// lends to the conversion is a DecodedBlock, which owns nothing. Buffers only
// grow and their contents do not survive from one code-block to the next.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/common/code_block_style.h"

namespace txw2 {

struct CodeBlock;
struct Precinct;

// The storage behind a job's buffer views; only the Reserve routines below change it.
struct CodeBlockBuffers {
  std::unique_ptr<int32_t[]> passLengths;
  std::unique_ptr<uint8_t[]> data;
  std::unique_ptr<uint32_t[]> coefficients;
  std::unique_ptr<uint32_t[]> states;
};

struct CodeBlockJob {
  int32_t height = 0;              // rows of the code-block
  int32_t width = 0;               // columns of the code-block
  int32_t windowRow = 0;           // first row inside the decoded region
  int32_t windowColumn = 0;        // first column inside the decoded region
  int32_t windowRows = 0;          // rows to deliver
  int32_t windowColumns = 0;       // columns to deliver
  uint32_t style = 0;              // code-block style bits
  int32_t band = 0;                // 0 LL, 1 HL, 2 LH, 3 HH
  int32_t codedPlanes = 0;         // K: magnitude bit-planes Mb plus the ROI shift
  int32_t missingPlanes = 0;       // P: missing most significant bit-planes
  int32_t passCount = 0;           // coding passes whose bytes are present
  int32_t* passLengths = nullptr;  // per pass, bytes that the pass starts
  uint8_t* data = nullptr;         // the block's coded bytes, in order
  int32_t passCapacity = 0;
  int32_t dataCapacity = 0;
  uint32_t* coefficients = nullptr;  // sign-magnitude, row-major, 4 * ceil(height / 4) rows
  uint32_t* states = nullptr;        // one word per stripe column, with guard words
  int32_t coefficientCapacity = 0;
  int32_t stateCapacity = 0;
  CodeBlockBuffers buffers;  // what the views above point into

  // Hand-over links set by tier-2 for the block being decoded (not part of
  // the tier-1 input proper).
  CodeBlock* block = nullptr;
  Precinct* precinct = nullptr;
  int32_t level = 0;

  CodeBlockJob() = default;
  CodeBlockJob(const CodeBlockJob&) = delete;
  CodeBlockJob& operator=(const CodeBlockJob&) = delete;
};

// The decoded window of a block as the conversion reads it: a view of the
// job's coefficients, which it does not own.
struct DecodedBlock {
  const uint32_t* coefficients = nullptr;
  int32_t width = 0;  // words per coefficient row
  int32_t windowRow = 0;
  int32_t windowColumn = 0;
  int32_t windowRows = 0;
  int32_t windowColumns = 0;
  int32_t passCount = 0;  // 0: the block holds no coded data and delivers zeros
};

inline DecodedBlock DecodedBlockOf(const CodeBlockJob& job) {
  return DecodedBlock{job.coefficients, job.width,         job.windowRow, job.windowColumn,
                      job.windowRows,   job.windowColumns, job.passCount};
}

// Copies the tier-1 input of `from` (geometry, style, planes, passes) into
// `to`, whose data and pass-length views then lend from's buffers. `to` keeps
// its own coefficient and state buffers.
void BorrowJobInput(const CodeBlockJob& from, CodeBlockJob* to);

// Bytes a job's data keeps behind its coded bytes for the block decoder.
inline constexpr int32_t kJobDataSlack = 8;

// Buffer growth. Buffers only grow; a replaced buffer's contents are not kept.
// Data: at least bytes + kJobDataSlack (room behind the last segment for the
// block decoder's 0xFF fill and look-ahead), grown to bytes + 4096; pass lengths grown to passes + 32 entries.
void ReserveJobData(CodeBlockJob* job, int32_t bytes, int32_t passes);
// Coefficients: at least words, grown to max(words, 4096); states likewise
// with a minimum of 1600.
void ReserveJobCoefficients(CodeBlockJob* job, int32_t words);
void ReserveJobStates(CodeBlockJob* job, int32_t words);

}  // namespace txw2
