// Reading an input file whole, with a bound: a device or a pipe that never
// ends costs at most one chunk past the limit, and an input whose first bytes
// already show it is not what the tool reads is not read further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace txw2::media {

enum class ReadOutcome {
  kRead,       // the whole file, at most `limit` bytes
  kTooLong,    // more than `limit` bytes
  kDirectory,  // error: "NAME is a directory"
  kFailed,     // error: "cannot read NAME: why"
};

// How messages name `path`: "standard input" for "-", else the path.
std::string InputName(const std::string& path);

// Reads `path` ("-": standard input, left open) into `bytes` in 64 KiB chunks.
// After each chunk `worthReading` (when given) sees what has been read; when
// it returns false reading stops there and the outcome is kRead with the
// bytes so far (the caller refuses them).
ReadOutcome ReadBounded(const std::string& path, size_t limit, bool (*worthReading)(const std::vector<uint8_t>&),
                        std::vector<uint8_t>* bytes, std::string* error);

}  // namespace txw2::media
