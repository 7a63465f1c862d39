// SPDX-License-Identifier: BSD-2-Clause
// Gathering a code-block's coded bytes and pass lengths from its code-block
// stream (the chunk chain that the packet reader fills) into the job.
#pragma once

#include <cstdint>

#include "codec/codestream/code_block.h"
#include "codec/codestream/code_block_job.h"

namespace txw2 {

// Fills job->missingPlanes, passCount, passLengths and data from the block's
// stream, taking the contributions of layers below layerLimit. Never fails: a
// stream that ends early or announces more bytes than it holds stops at the
// last complete pass.
void GatherSegments(CodeBlockJob* job, CodeBlock* block, int32_t layerLimit);

}  // namespace txw2
