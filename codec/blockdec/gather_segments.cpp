/*
 * Copies the block's zeroPlanes into the job and sets its passCount to zero.
 */
#include "codec/blockdec/gather_segments.h"

namespace txw2 {

void GatherSegments(CodeBlockJob* job, CodeBlock* block, int32_t layerLimit) {
  (void)layerLimit;
  job->missingPlanes = block->zeroPlanes;
  job->passCount = 0;
}

}  // namespace txw2
