#include "codec/blockdec/code_block_job.h"

namespace txw2 {

// The buffers are allocated with new[] by the routines that grow them.
CodeBlockJob::~CodeBlockJob() {
  delete[] passLengths;
  delete[] data;
  delete[] coefficients;
  delete[] states;
}

}  // namespace txw2
