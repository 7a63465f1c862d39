// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/conform_run.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "codec/frontend/api/decode_frame.h"
#include "tests/support/test_paths.h"

namespace txw2::test {
namespace {

// With a count of 0 the incoming `hash` comes back unchanged, and passing one call's result as the
// next call's `hash` digests two buffers as if they were joined.
uint64_t Fnv1a(const uint8_t* bytes, size_t count, uint64_t hash = 14695981039346656037ull) {
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// TXW2_DIGEST_LOG=FILE appends one line per decode: the hash of the frame and
// descriptor, the SIMD level, the result and the hash of the picture. Two runs
// (before and after a change, or under two processor masks) compare with
// sort | diff: every decode of the suites goes through DecodeOnce.
void LogDigest(const std::vector<uint8_t>& frame, const FrameDescriptor& descriptor, const DecodeOutcome& outcome) {
  const char* path = std::getenv("TXW2_DIGEST_LOG");
  if (path == nullptr || *path == '\0') return;
  // The level is zeroed in a copy so that decodes of one frame at different SIMD levels share the
  // same input hash; the real level is printed in its own column.
  FrameDescriptor key = descriptor;
  key.simdLevel = 0;
  // The inner call hashes the frame and its result seeds the hash of the descriptor. The
  // descriptor is taken as raw object bytes, so a change to the struct's layout changes every key.
  const uint64_t input = Fnv1a(reinterpret_cast<const uint8_t*>(&key), sizeof(key), Fnv1a(frame.data(), frame.size()));
  // Opening in append mode for each decode lets successive test programs add to one log. A file
  // that cannot be opened drops the line without failing the test.
  FILE* log = std::fopen(path, "a");
  if (log == nullptr) return;
  std::fprintf(log, "%016llx simd %d result %d picture %016llx\n", static_cast<unsigned long long>(input),
               descriptor.simdLevel, outcome.result,
               static_cast<unsigned long long>(Fnv1a(outcome.output.data(), outcome.output.size())));
  std::fclose(log);
}

// Single quotes stop the shell from interpreting anything inside them. An embedded quote has to
// close the string, add an escaped quote and reopen it: a'b becomes 'a'\''b'. An empty argument
// becomes '' and so still counts as an argument.
std::string ShellQuote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

#ifdef TXW2_SANITIZED
constexpr size_t kGuardBytes = 0;
#else
constexpr size_t kGuardBytes = 256;
#endif
// Any byte behind the picture that no longer holds this value after a decode counts as a write
// beyond it.
constexpr uint8_t kGuardValue = 0x5A;

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += ShellQuote(arg) + " ";
  // The redirection is appended unquoted so that the shell acts on it; popen captures only stdout,
  // and without this the tools' error messages would be missing from `output`.
  line += "2>&1";
  CommandResult result;
  FILE* pipe = popen(line.c_str(), "r");
  // The result still holds its default exit code of -1 here, so callers see a failed start as a
  // failed command.
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  // The pipe has been read to its end by now, so the child cannot be stuck on a full pipe while
  // pclose waits for it.
  const int status = pclose(pipe);
  // The status is the shell's: a program it cannot find gives 127, and an end by signal instead of
  // a normal exit gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    // The error_code overload reports an unreadable or missing directory as "not a file" instead
    // of throwing, so the search goes on to the next entry. Directories are tried in PATH order
    // and the first match wins.
    std::error_code ec;
    if (!dir.empty() && std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

std::string Txw2MuxPath() {
  const std::filesystem::path tool = std::filesystem::path(BinaryDir()) / "bin" / "txw2mux";
  std::error_code ec;
  return std::filesystem::is_regular_file(tool, ec) ? tool.string() : std::string();
}

bool ReferenceDecode(const std::string& codestream, const std::string& dir, int32_t components, bool colourInverted,
                     std::vector<Plane>* planes, std::string* error, const std::vector<std::string>& extra) {
  // After a failure `planes` may hold the components read before it, so callers must go by the
  // return value.
  planes->clear();
  if (OpjDecompress().empty()) {
    *error = "opj_decompress not found";
    return false;
  }
  // opj_decompress names the planes <stem>_<k>.pgx.
  auto decode = [&](const std::string& stem, const std::vector<std::string>& more) {
    std::vector<std::string> args = {OpjDecompress(), "-quiet", "-i", codestream, "-o", dir + "/" + stem + ".pgx"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), more.begin(), more.end());
    const CommandResult run = RunCommand(args);
    if (run.exitCode != 0) *error = "opj_decompress failed: " + run.output;
    return run.exitCode == 0;
  };
  if (colourInverted) {
    // A single run writes every component, and the loop collects reference_0.pgx, reference_1.pgx
    // and so on.
    if (!decode("reference", {})) return false;
    for (int32_t c = 0; c < components; ++c) {
      Plane plane;
      if (!ReadPgx(dir + "/reference_" + std::to_string(c) + ".pgx", &plane, error)) return false;
      planes->push_back(plane);
    }
    return true;
  }
  for (int32_t c = 0; c < components; ++c) {
    // Each component gets a run and a stem of its own. The run holds one component, so its file
    // index is 0: component 2 is read from reference2_0.pgx.
    const std::string stem = "reference" + std::to_string(c);
    if (!decode(stem, {"-c", std::to_string(c)})) return false;
    Plane plane;
    if (!ReadPgx(dir + "/" + stem + "_0.pgx", &plane, error)) return false;
    planes->push_back(plane);
  }
  return true;
}

bool MuxCodestream(const std::string& codestream, const std::string& dir, int32_t quantSelector, MuxedFrame* muxed,
                   std::string* error) {
  const std::string tool = Txw2MuxPath();
  if (tool.empty()) {
    *error = "txw2mux not built";
    return false;
  }
  const std::string framePath = dir + "/frame.txw2";
  const std::string descriptorPath = dir + "/descriptor.bin";
  // Every codestream is muxed as it is: the suites compare with reference
  // decodes of the same codestream, and their YCbCr sources are full range.
  const CommandResult run = RunCommand({tool, "--ycbcr", "--qsel", std::to_string(quantSelector), "-o", framePath,
                                        "--descriptor-out", descriptorPath, codestream});
  if (run.exitCode != 0) {
    *error = "txw2mux failed (exit " + std::to_string(run.exitCode) + "): " + run.output;
    return false;
  }
  muxed->report = run.output;
  muxed->frame = ReadFile(framePath);
  const std::vector<uint8_t> block = ReadFile(descriptorPath);
  // This must come before the memcpy below, which reads sizeof(FrameDescriptor) bytes from the
  // block whatever its length.
  if (block.size() != 64 || muxed->frame.empty()) {
    *error = "txw2mux wrote a frame of " + std::to_string(muxed->frame.size()) + " bytes and a descriptor block of " +
             std::to_string(block.size()) + " bytes (64 expected)";
    return false;
  }
  std::memcpy(&muxed->descriptor, block.data(), sizeof(FrameDescriptor));
  // These two fields are overwritten whatever the block held: the length with the size of the
  // frame read back, the stride with the RGB stride of the width.
  muxed->descriptor.inputLength = static_cast<uint32_t>(muxed->frame.size());
  muxed->descriptor.stride = static_cast<int32_t>(RgbStride(muxed->descriptor.width));
  return true;
}

namespace {

// Decodes into a picture of `pictureBytes` and a guard zone behind it.
template <typename Decode>
DecodeOutcome GuardedDecode(const std::vector<uint8_t>& frame, size_t pictureBytes, uint8_t fill, Decode decode) {
  DecodeOutcome outcome;
  // An exactly sized input copy: ASan reports any read past the frame.
  const std::unique_ptr<uint8_t[]> input(new uint8_t[frame.empty() ? 1 : frame.size()]);
  if (!frame.empty()) std::memcpy(input.get(), frame.data(), frame.size());
  // The extra byte leaves one guard byte even where kGuardBytes is 0, and keeps the allocation
  // from being empty for a picture of no bytes.
  const std::unique_ptr<uint8_t[]> output(new uint8_t[pictureBytes + kGuardBytes + 1]);
  // Bytes the decode leaves untouched keep `fill`, so decoding the same frame with two different
  // fills shows them up.
  std::memset(output.get(), fill, pictureBytes);
  std::memset(output.get() + pictureBytes, kGuardValue, kGuardBytes + 1);
  outcome.result = decode(input.get(), output.get());
  for (size_t i = 0; i < kGuardBytes + 1; ++i) {
    if (output[pictureBytes + i] != kGuardValue) outcome.wroteBeyondPicture = true;
  }
  // Only the picture is copied out; the guard zone is reported through the flag alone.
  outcome.output.assign(output.get(), output.get() + pictureBytes);
  return outcome;
}

}  // namespace

DecodeOutcome DecodeOnce(const std::vector<uint8_t>& frame, const FrameDescriptor& descriptor, uint8_t fill) {
  // Negative values are held to 0 before the cast, since a height of -1 would otherwise become a
  // huge size_t. The decode still runs, over an empty picture, and its result code is what the
  // caller gets.
  const size_t pictureBytes =
      static_cast<size_t>(std::max(descriptor.stride, 0)) * static_cast<size_t>(std::max(descriptor.height, 0));
  DecodeOutcome outcome = GuardedDecode(frame, pictureBytes, fill, [&](const uint8_t* input, uint8_t* output) {
    return DecodeFrame(input, output, &descriptor);
  });
  LogDigest(frame, descriptor, outcome);  // whole frames only: the key holds no scope
  return outcome;
}

DecodeOutcome DecodeScoped(const std::vector<uint8_t>& frame, const FrameDescriptor& descriptor,
                           const DecodeScope& scope, uint8_t fill, ScopedPicture* picture, TaskRunner* runner) {
  *picture = ScopedPicture{};
  const int32_t geometry = ScopedPictureOf(descriptor, scope, picture);
  // The stride and height are used only once the scope was accepted. After a refusal the decode
  // still runs, with no picture bytes, so the result comes from DecodeFrameWith itself.
  const size_t pictureBytes =
      geometry == DEC_OK ? static_cast<size_t>(picture->stride) * static_cast<size_t>(picture->height) : 0;
  DecodeOptions options;
  options.scope = scope;
  options.taskRunner = runner;
  return GuardedDecode(frame, pictureBytes, fill, [&](const uint8_t* input, uint8_t* output) {
    return DecodeFrameWith(input, output, &descriptor, options);
  });
}

}  // namespace txw2::test
