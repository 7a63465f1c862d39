// SPDX-License-Identifier: BSD-2-Clause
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

// A job and its coded bytes, held in a buffer of exactly the bytes and the
// slack the block decoder uses behind them, so that under the sanitizers a
// read past it is caught.
struct ReplayJob {
  CodeBlockJob job;
  std::unique_ptr<uint8_t[]> data;
  CodeBlockJob* get() { return &job; }
};

using ReplayJobs = std::vector<std::unique_ptr<ReplayJob>>;

// Jobs with coded passes of the frame (descriptor's inputLength bytes) in
// tile, component, resolution, band and raster order; false with `error`
// set when the frame does not open.
bool CollectCodeBlockJobs(const uint8_t* frame, const FrameDescriptor& descriptor, ReplayJobs* jobs,
                          std::string* error);

// The same for a codestream file (.j2k) put into a frame by txw2mux.
bool CollectCodestreamJobs(const std::string& path, ReplayJobs* jobs, std::string* error);

}  // namespace txw2::bench
