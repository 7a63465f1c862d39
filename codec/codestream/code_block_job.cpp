#include "codec/codestream/code_block_job.h"

#include <algorithm>

namespace txw2 {

// The buffers are allocated with new[] by the routines that grow them.
CodeBlockJob::~CodeBlockJob() {
  delete[] passLengths;
  delete[] data;
  delete[] coefficients;
  delete[] states;
}

void ReserveJobData(CodeBlockJob* job, int32_t bytes, int32_t passes) {
  if (job->dataCapacity < bytes + 2) {
    delete[] job->data;
    job->dataCapacity = bytes + 4096;
    job->data = new uint8_t[job->dataCapacity];
  }
  if (job->passCapacity < passes) {
    delete[] job->passLengths;
    job->passCapacity = passes + 32;
    job->passLengths = new int32_t[job->passCapacity];
  }
}

void ReserveJobCoefficients(CodeBlockJob* job, int32_t words) {
  if (job->coefficientCapacity >= words) return;
  delete[] job->coefficients;
  job->coefficientCapacity = std::max(words, 4096);
  job->coefficients = new uint32_t[job->coefficientCapacity];
}

void ReserveJobStates(CodeBlockJob* job, int32_t words) {
  if (job->stateCapacity >= words) return;
  delete[] job->states;
  job->stateCapacity = std::max(words, 1600);
  job->states = new uint32_t[job->stateCapacity];
}

}  // namespace txw2
