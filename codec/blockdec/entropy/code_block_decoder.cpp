// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/entropy/code_block_decoder.h"

#include <algorithm>
#include <cstring>

#include "codec/blockdec/entropy/code_block_passes.h"
#include "codec/blockdec/entropy/code_block_state.h"
#include "codec/common/code_block_style.h"

namespace txw2 {
namespace {

// Pass 0 is a cleanup; then significance, refinement, cleanup per bit-plane.
int32_t TypeOf(int32_t pass) { return pass == 0 ? kPassCleanup : (pass - 1) % 3; }

// Initial context states (Annex D Table D.7), all with MPS 0.
void ResetContexts(MqDecoder* decoder) {
  for (int32_t i = 0; i < kMqContextCount; ++i) SetContext(&decoder->contexts[i], 0, 0);
  SetContext(&decoder->contexts[0], 4, 0);
  SetContext(&decoder->contexts[kRunLengthContext], 3, 0);
}

int32_t MaskWords(int32_t width) { return (width + 31) / 32; }

// Zeroes the coefficients, state words and masks, then marks what lies
// outside the block: rows below the last row of a partial last stripe, and
// the right guard of every stripe row.
void PrepareBuffers(CodeBlockJob* job, int32_t stripes) {
  const int32_t width = job->width;
  const int32_t stride = width + 3;
  const int32_t coefficientWords = 4 * stripes * width;
  const int32_t stateWords = CodeBlockStateWords(width, stripes);
  ReserveJobCoefficients(job, coefficientWords);
  ReserveJobStates(job, stateWords);
  std::memset(job->coefficients, 0, sizeof(uint32_t) * static_cast<size_t>(coefficientWords));
  std::memset(job->states, 0, sizeof(uint32_t) * static_cast<size_t>(stateWords));
  const uint32_t partial = kPartialStripe[job->height & 3];
  uint32_t* last = job->states + stripes * stride + 1;
  for (int32_t x = 0; x < width; ++x) last[x] |= partial;
  for (int32_t s = 1; s <= stripes; ++s) {
    uint32_t* row = job->states + s * stride;
    row[width + 1] = kGuardWord;
    row[width + 2] = kGuardWord;
    row[stride] = kGuardWord;
  }
}

// The codeword segment that starts at pass `first` (SegmentEnd and
// SegmentIsRaw): its end (exclusive, at most `passes`) and whether it is raw.
struct Segment {
  int32_t end;
  bool raw;
};

Segment PlanSegment(uint32_t style, int32_t first, int32_t passes) {
  return Segment{std::min(SegmentEnd(style, first), passes), SegmentIsRaw(style, first)};
}

static_assert(kJobDataSlack >= kMqSegmentSlack, "a job's data holds the MQ decoder's slack");

// Bytes of passes [first, end): the sum of their lengths, kept inside the
// data buffer with room for the 0xFF fill behind the segment (a job that is not consistent
// yields a shorter segment, never a read or write outside the buffer).
int32_t SegmentBytes(const CodeBlockJob* job, int32_t first, int32_t end, int32_t offset) {
  int64_t bytes = 0;
  for (int32_t i = first; i < end; ++i) bytes += std::max(job->passLengths[i], 0);
  const int64_t room = static_cast<int64_t>(job->dataCapacity) - kMqSegmentSlack - offset;
  return static_cast<int32_t>(std::max<int64_t>(0, std::min(bytes, room)));
}

}  // namespace

int32_t CodeBlockStateWords(int32_t width, int32_t stripes) {
  return (stripes + 2) * (width + 3) + 1 + stripes * MaskWords(width);
}

void DecodeCodeBlock(CodeBlockJob* job, MqDecoder* decoder, const PassProbe* probe) {
  BuildStateTable();
  if (job->width <= 0 || job->height <= 0) return;
  const int32_t stripes = (job->height + 3) / 4;
  PrepareBuffers(job, stripes);

  // p = 30 - P is the bit position of the first coded bit-plane; the lowest
  // decoded position is 1, which limits the passes to 3 x (30 - P) - 2.
  const int32_t missing = std::max(job->missingPlanes, 0);
  if (missing >= 30 || job->data == nullptr || job->dataCapacity < kMqSegmentSlack || job->passLengths == nullptr) {
    return;
  }
  const int32_t passes = std::min({job->passCount, 3 * (30 - missing) - 2, job->passCapacity});
  if (passes <= 0) return;

  PassFrame frame;
  frame.width = job->width;
  frame.stride = job->width + 3;
  frame.states = job->states + frame.stride + 1;
  frame.coefficients = job->coefficients;
  frame.stripes = stripes;
  frame.position = 30 - missing;
  frame.zeroContexts = &ZeroContextsOf(job->band);
  frame.vcausal = (job->style & kStyleVCausal) != 0;
  frame.refineColumns = job->states + (stripes + 2) * frame.stride + 1;
  frame.maskWords = MaskWords(job->width);
  const bool reset = (job->style & kStyleReset) != 0;
  const bool segmentMark = (job->style & kStyleSegMark) != 0;

  const DecisionTrace* trace = probe != nullptr ? probe->trace : nullptr;
  void (*mark)(void*, int32_t, bool) = probe != nullptr ? probe->mark : nullptr;
  int32_t offset = 0;
  Segment open{0, false};
  for (int32_t pass = 0; pass < passes; ++pass) {
    const int32_t type = TypeOf(pass);
    if (type == kPassSignificance) --frame.position;
    if (pass == open.end) {
      open = PlanSegment(job->style, pass, passes);
      const int32_t bytes = SegmentBytes(job, pass, open.end, offset);
      StartSegment(decoder, job->data + offset, bytes, !open.raw);
      offset += bytes;
    }
    if (pass == 0 || reset) ResetContexts(decoder);
    if (mark != nullptr) mark(probe->arg, type, false);
    switch (type) {
      case kPassSignificance:
        open.raw ? RawSignificancePass(frame, decoder, trace) : SignificancePass(frame, decoder, trace);
        break;
      case kPassRefinement:
        open.raw ? RawRefinementPass(frame, decoder, trace) : RefinementPass(frame, decoder, trace);
        break;
      default:
        CleanupPass(frame, decoder, segmentMark, trace);
        break;
    }
    if (mark != nullptr) mark(probe->arg, type, true);
    if (pass + 1 == open.end) FinishSegment(decoder);
  }
}

}  // namespace txw2
