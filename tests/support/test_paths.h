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

// Whole file contents; empty vector when the file cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A fresh, empty scratch folder for one test under the build tree.
std::string ScratchDir(const std::string& name);

}  // namespace txw2::test
