// SPDX-License-Identifier: BSD-2-Clause
#include "tools/media/file_pattern.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

namespace txw2::media {
namespace {

// Parses a pattern into conversion offsets with FindConversions, which both the pattern check and
// the name builder use, then probes the disk with the names built. ExpandPattern and PatternGap
// pick their first number by the same test for file 0, so the count from one fits the other as
// long as the files do not change between the calls.
struct Conversion {
  size_t start = 0;   // offset of the '%'
  size_t length = 0;  // up to and including the 'd'
  int width = 0;
  bool zeroPad = false;
};

// Finds the conversions of `name`; false when one is not of the form %[0][width]d.
bool FindConversions(const std::string& name, std::vector<Conversion>* found) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') continue;
    if (i + 1 < name.size() && name[i + 1] == '%') {
      ++i;
      continue;
    }
    Conversion c;
    c.start = i;
    size_t j = i + 1;
    if (j < name.size() && name[j] == '0') {
      c.zeroPad = true;
      ++j;
    }
    while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && c.width < 100) {
      c.width = c.width * 10 + (name[j] - '0');
      ++j;
    }
    // "%s", "%-5d" and a '%' at the end of the name fail here; conversions found earlier stay in
    // *found.
    if (j >= name.size() || name[j] != 'd') return false;
    c.length = j + 1 - i;
    found->push_back(c);
    i = j;
  }
  return true;
}

bool FileExists(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file counts and a folder does not.
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool IsFramePattern(const std::string& name) {
  std::vector<Conversion> found;
  return FindConversions(name, &found) && found.size() == 1;
}

std::string FrameFileName(const std::string& pattern, int64_t number) {
  std::vector<Conversion> found;
  FindConversions(pattern, &found);
  std::string result;
  size_t from = 0;
  for (const Conversion& c : found) {
    result += pattern.substr(from, c.start - from);
    char digits[128];
    std::snprintf(digits, sizeof digits, c.zeroPad ? "%0*lld" : "%*lld", c.width, static_cast<long long>(number));
    result += digits;
    // For "out%04d.png" and 7, start 3 plus length 4 resumes at ".png", giving "out0007.png".
    from = c.start + c.length;
  }
  result += pattern.substr(from);
  // "%%" stands for '%'.
  std::string unescaped;
  // Unescaping comes last because start and length are offsets into the raw pattern: "50%%_%d"
  // with 3 becomes "50%%_3", then "50%_3".
  for (size_t i = 0; i < result.size(); ++i) {
    unescaped += result[i];
    if (result[i] == '%' && i + 1 < result.size() && result[i + 1] == '%') ++i;
  }
  return unescaped;
}

std::vector<std::string> ExpandPattern(const std::string& pattern) {
  std::vector<std::string> names;
  int64_t number = FileExists(FrameFileName(pattern, 0)) ? 0 : 1;
  // Needs a pattern with a conversion: without one the name would not change with the number, and
  // an existing file would keep the loop running.
  for (;; ++number) {
    std::string name = FrameFileName(pattern, number);
    if (!FileExists(name)) break;
    names.push_back(name);
  }
  return names;
}

bool PatternGap(const std::string& pattern, size_t count, std::string* beyond) {
  const int64_t first = FileExists(FrameFileName(pattern, 0)) ? 0 : 1;
  // Files 1 to 3 give count 3 and missing 4, so numbers 5 to 1004 are probed.
  const int64_t missing = first + static_cast<int64_t>(count);
  for (int64_t number = missing + 1; number <= missing + 1000; ++number) {
    std::string name = FrameFileName(pattern, number);
    if (FileExists(name)) {
      *beyond = name;
      return true;
    }
  }
  return false;
}

std::string Extension(const std::string& name) {
  size_t slash = name.find_last_of('/');
  size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/clip" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace txw2::media
