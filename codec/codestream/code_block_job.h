// The record in which tier-2 hands one code-block at a time to tier-1: geometry,
// delivered window, style bits, bit-plane counts, gathered pass lengths and coded
// bytes, and the coefficient and state buffers. One per codestream; its buffers
// only grow and their contents do not survive from one code-block to the next.
#pragma once

#include <cstdint>

namespace txw2 {

struct CodeBlock;
struct Precinct;
struct Band;

// Code-block style bits (COD/COC code-block style byte).
enum : uint32_t {
  kStyleBypass = 0x01,
  kStyleReset = 0x02,
  kStyleTermAll = 0x04,
  kStyleVCausal = 0x08,
  kStylePTerm = 0x10,
  kStyleSegMark = 0x20,
};

struct CodeBlockJob {
  int32_t height = 0;         // rows of the code-block
  int32_t width = 0;          // columns of the code-block
  int32_t windowRow = 0;      // first row inside the decoded region
  int32_t windowColumn = 0;   // first column inside the decoded region
  int32_t windowRows = 0;     // rows to deliver
  int32_t windowColumns = 0;  // columns to deliver
  uint32_t style = 0;         // code-block style bits
  int32_t band = 0;           // 0 LL, 1 HL, 2 LH, 3 HH
  int32_t codedPlanes = 0;    // K: magnitude bit-planes Mb plus the ROI shift
  int32_t missingPlanes = 0;  // P: missing most significant bit-planes
  int32_t passCount = 0;      // coding passes whose bytes are present
  int32_t* passLengths = nullptr;  // per pass, bytes that the pass starts
  uint8_t* data = nullptr;         // the block's coded bytes, in order
  int32_t passCapacity = 0;
  int32_t dataCapacity = 0;
  uint32_t* coefficients = nullptr;  // sign-magnitude, row-major, 4 * ceil(height / 4) rows
  uint32_t* states = nullptr;        // one word per stripe column, with guard words
  int32_t coefficientCapacity = 0;
  int32_t stateCapacity = 0;

  // Hand-over links set by tier-2 for the block being decoded (not part of
  // the tier-1 input proper).
  CodeBlock* block = nullptr;
  Precinct* precinct = nullptr;
  Band* bandRecord = nullptr;
  int32_t level = 0;

  CodeBlockJob() = default;
  CodeBlockJob(const CodeBlockJob&) = delete;
  CodeBlockJob& operator=(const CodeBlockJob&) = delete;
  ~CodeBlockJob();
};

// Buffer growth. Buffers only grow; a replaced buffer's contents are not kept.
// Data: at least bytes + 2 (room for the segment terminator), grown to
// bytes + 4096; pass lengths grown to passes + 32 entries.
void ReserveJobData(CodeBlockJob* job, int32_t bytes, int32_t passes);
// Coefficients: at least words, grown to max(words, 4096); states likewise
// with a minimum of 1600.
void ReserveJobCoefficients(CodeBlockJob* job, int32_t words);
void ReserveJobStates(CodeBlockJob* job, int32_t words);

}  // namespace txw2
