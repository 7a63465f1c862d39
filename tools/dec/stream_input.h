// SPDX-License-Identifier: BSD-2-Clause
// txw2dec's inputs: an AVI file with a TXW2 stream, or one raw frame whose
// descriptor block comes from a file and/or the command line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/dec/decode_run.h"
#include "tools/dec/options.h"
#include "tools/media/avi_stream.h"

namespace txw2::dec {

struct StreamInput {
  std::unique_ptr<FrameSource> source;
  media::StreamFormat format;
  std::vector<uint8_t> rawFrame;  // the raw frame's bytes (a raw-frame input only)
};

// False with a one-line message when the input cannot be read or the
// descriptor flags do not make a descriptor.
bool OpenInput(const Options& options, StreamInput* input, std::string* error);

// The 64-byte block of the flags, on top of `base` (a block read from a file, or zeros).
media::DescriptorBlock BuildDescriptorBlock(const Options& options, const media::DescriptorBlock& base);

}  // namespace txw2::dec
