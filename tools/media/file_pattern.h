// SPDX-License-Identifier: BSD-2-Clause
// File names with a frame number: "out%04d.png" style patterns, as FFmpeg's
// image sequences use them. Only one conversion %d (with an optional 0 flag and
// width) is taken; "%%" stands for a percent sign.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace txw2::media {

// True when `name` holds exactly one frame-number conversion and nothing else
// that printf would read as a conversion.
bool IsFramePattern(const std::string& name);

// The name for frame `number`; `pattern` must pass IsFramePattern.
std::string FrameFileName(const std::string& pattern, int64_t number);

// The existing files of a pattern: numbers from 0 (or from 1 when no file 0
// exists) up to the first number without a file.
std::vector<std::string> ExpandPattern(const std::string& pattern);

// Whether files of the pattern exist beyond the `count` that ExpandPattern
// found (within 1000 numbers of the first missing one); the first of them in *beyond.
bool PatternGap(const std::string& pattern, size_t count, std::string* beyond);

// The name's extension in lower case, without the dot ("" when none).
std::string Extension(const std::string& name);

}  // namespace txw2::media
