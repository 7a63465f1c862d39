// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace txw2::test {

std::string SourceDir() { return TXW2_SOURCE_DIR; }
std::string BinaryDir() { return TXW2_BINARY_DIR; }

std::string ConformanceDir() {
  // A variable that is set but empty still overrides the built-in folder.
  if (const char* dir = std::getenv("TXW2_CONFORMANCE_DIR")) return dir;
  return TXW2_CONFORMANCE_DIR;
}

bool InputsRequired() {
  const char* ci = std::getenv("CI");
  // Only the exact text "true" counts, not "1" or "TRUE"; the null test must come first because
  // std::string cannot be built from a null pointer.
  return ci != nullptr && std::string(ci) == "true";
}

std::string OpjCompress() { return TXW2_OPJ_COMPRESS; }
std::string OpjDecompress() { return TXW2_OPJ_DECOMPRESS; }
std::string OpjDump() { return TXW2_OPJ_DUMP; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Callers cannot tell an unreadable file from an empty one by the result.
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  // If the open failed, this write does nothing and the stream stays failed, so the result is
  // false.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ScratchDir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(BinaryDir()) / "scratch" / name;
  // Deletes what an earlier call with the same name left, so tests sharing a name would wipe each
  // other's files.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace txw2::test
