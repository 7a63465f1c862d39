#include "support/bounded_read.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace txw2::media {

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

ReadOutcome ReadBounded(const std::string& path, size_t limit, bool (*worthReading)(const std::vector<uint8_t>&),
                        std::vector<uint8_t>* bytes, std::string* error) {
  const bool standardInput = path == "-";
  struct stat info{};
  if (!standardInput && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = path + " is a directory";
    return ReadOutcome::kDirectory;
  }
  std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return ReadOutcome::kFailed;
  }
  bytes->clear();
  std::vector<uint8_t> chunk(1 << 16);
  ReadOutcome outcome = ReadOutcome::kRead;
  while (bytes->size() <= limit) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (worthReading != nullptr && !worthReading(*bytes)) break;
    if (got < chunk.size()) {
      if (std::ferror(file)) {
        *error = "cannot read " + InputName(path) + ": " + std::strerror(errno);
        outcome = ReadOutcome::kFailed;
      }
      break;
    }
  }
  if (!standardInput) std::fclose(file);
  if (outcome == ReadOutcome::kRead && bytes->size() > limit) outcome = ReadOutcome::kTooLong;
  return outcome;
}

}  // namespace txw2::media
