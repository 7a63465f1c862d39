// SPDX-License-Identifier: BSD-2-Clause
// Where tests find their inputs and external tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace txw2::test {

// Root of the source tree.
std::string SourceDir();
// The build tree running the tests.
std::string BinaryDir();
// Folder of the ISO conformance codestreams; TXW2_CONFORMANCE_DIR overrides it.
std::string ConformanceDir();
// Full paths of OpenJPEG's command-line tools, empty when they were not found.
std::string OpjCompress();
std::string OpjDecompress();
std::string OpjDump();

// True when the environment has CI=true. There a missing conformance folder
// or encoder fails the test that needs it (TXW2_MISSING_INPUT) instead of
// skipping it, so a run without its inputs never passes.
bool InputsRequired();

// Skips the calling test because an input (conformance codestreams, an
// encoder) is missing; fails it instead under CI=true. `message` may chain <<.
#define TXW2_MISSING_INPUT(message)                          \
  do {                                                       \
    if (::txw2::test::InputsRequired()) {                    \
      GTEST_FAIL() << message << " (required when CI=true)"; \
    } else {                                                 \
      GTEST_SKIP() << message;                               \
    }                                                        \
  } while (false)

// Whole file contents; empty vector when the file cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A fresh, empty scratch folder for one test under the build tree.
std::string ScratchDir(const std::string& name);

}  // namespace txw2::test
