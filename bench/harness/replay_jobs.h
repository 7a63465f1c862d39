// The code-block jobs of a frame, taken out of tier-2 once so that tier-1 can
// be replayed on them alone: every tile is opened as DecodeFrame opens it and
// every code-block of every band that the frame decodes is handed over and
// copied (its coded bytes, pass lengths, geometry and style).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codec/codestream/code_block_job.h"
#include "codec/frontend/api/frame_descriptor.h"

namespace txw2::bench {

using ReplayJobs = std::vector<std::unique_ptr<CodeBlockJob>>;

// Jobs with coded passes of the frame (descriptor's inputLength bytes) in
// tile, component, resolution, band and raster order; false with `error`
// set when the frame does not open.
bool CollectCodeBlockJobs(const uint8_t* frame, const FrameDescriptor& descriptor, ReplayJobs* jobs,
                          std::string* error);

// The same for a codestream file (.j2k) put into a frame by txw2mux.
bool CollectCodestreamJobs(const std::string& path, ReplayJobs* jobs, std::string* error);

}  // namespace txw2::bench
