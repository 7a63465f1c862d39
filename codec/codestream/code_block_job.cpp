// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/code_block_job.h"

#include <algorithm>
#include <memory>

namespace txw2 {
namespace {

// Replaces `owned` with a fresh buffer of `capacity` elements and points the view at it.
template <class T>
void Regrow(std::unique_ptr<T[]>& owned, T** view, int32_t* viewCapacity, int32_t capacity) {
  owned = std::make_unique_for_overwrite<T[]>(static_cast<size_t>(capacity));  // not cleared
  *view = owned.get();
  *viewCapacity = capacity;
}

}  // namespace

// The views are copied without `buffers`, so `from` must stay alive and must not regrow its data
// or pass lengths while `to` uses them. The block, precinct and level links are not carried over.
void BorrowJobInput(const CodeBlockJob& from, CodeBlockJob* to) {
  to->height = from.height;
  to->width = from.width;
  to->windowRow = from.windowRow;
  to->windowColumn = from.windowColumn;
  to->windowRows = from.windowRows;
  to->windowColumns = from.windowColumns;
  to->style = from.style;
  to->band = from.band;
  to->codedPlanes = from.codedPlanes;
  to->missingPlanes = from.missingPlanes;
  to->passCount = from.passCount;
  to->passLengths = from.passLengths;
  to->passCapacity = from.passCapacity;
  to->data = from.data;
  to->dataCapacity = from.dataCapacity;
}

void ReserveJobData(CodeBlockJob* job, int32_t bytes, int32_t passes) {
  // The pointer test catches a view borrowed through BorrowJobInput: its capacity may suffice, but
  // it describes another job's storage, so this job returns to a buffer of its own.
  if (job->dataCapacity < bytes + kJobDataSlack || job->data != job->buffers.data.get()) {
    // For 100 bytes the capacity becomes 4196, enough for later blocks of up to 4188 bytes plus
    // the slack.
    Regrow(job->buffers.data, &job->data, &job->dataCapacity, std::max(bytes, 0) + 4096);
  }
  if (job->passCapacity < passes || job->passLengths != job->buffers.passLengths.get()) {
    Regrow(job->buffers.passLengths, &job->passLengths, &job->passCapacity, std::max(passes, 0) + 32);
  }
}

void ReserveJobCoefficients(CodeBlockJob* job, int32_t words) {
  if (job->coefficientCapacity >= words && job->coefficients == job->buffers.coefficients.get()) return;
  Regrow(job->buffers.coefficients, &job->coefficients, &job->coefficientCapacity, std::max(words, 4096));
}

// The minimum spares small blocks repeated growth: requests for 500 and then 1500 words share one
// buffer.
void ReserveJobStates(CodeBlockJob* job, int32_t words) {
  if (job->stateCapacity >= words && job->states == job->buffers.states.get()) return;
  Regrow(job->buffers.states, &job->states, &job->stateCapacity, std::max(words, 1600));
}

}  // namespace txw2
