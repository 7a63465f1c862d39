// SPDX-License-Identifier: BSD-2-Clause
// A TXW2 stream read from an AVI file, as a host's splitter would hand it on:
// the first video stream's bitmap header with the 64-byte descriptor block as
// its extra data, its frame rate, and its compressed frames ('NNdc' chunks of
// the movie list) in file order.
#pragma once

#include <string>
#include <vector>

#include "tests/windows/host_checks.h"

namespace txw2::wintest {

struct AviStream {
  LONG width = 0;
  LONG height = 0;
  DescriptorBlock descriptor{};
  REFERENCE_TIME frameDuration = 0;  // 100-nanosecond units
  std::vector<std::vector<BYTE>> frames;
};

// False with a reason in *error when the file cannot be read or holds no video
// stream whose format is a bitmap header followed by a descriptor block.
bool ReadAviStream(const std::wstring& path, AviStream* stream, std::string* error);

}  // namespace txw2::wintest
