// SPDX-License-Identifier: BSD-2-Clause
// Reading the tools' inputs: each opened once, so that a pipe or a FIFO, which
// can be neither opened again nor rewound, serves as well as a file. Whole
// files are read with a bound: a device or a pipe that never ends costs at
// most one chunk past the limit, and an input whose first bytes already show
// it is not what the tool reads is not read further. Descriptor block files
// are read without an open that can wait.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// An input opened once: a file, a FIFO, a pipe or a device by its path, or
// "-" for standard input (left open). Its first bytes can be looked at before
// it is read through; they are kept, and the reads begin with them.
class InputFile {
 public:
  // Null with "NAME is a directory" or "cannot read NAME: why" in *error
  // (*directory, when given, says which). Opening a FIFO waits for its writer.
  static std::unique_ptr<InputFile> Open(const std::string& path, std::string* error, bool* directory = nullptr);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& name() const { return name_; }
  // The first `count` bytes, fewer when the input ends (or fails) before;
  // only before the first Read or Seek.
  const std::vector<uint8_t>& Peek(size_t count);
  // Up to `count` bytes from the position: 0 at the end, -1 on a failure
  // ("cannot read NAME: why" in *error).
  int64_t Read(uint8_t* into, size_t count, std::string* error);
  // A regular file can be read anywhere; a pipe, a FIFO or a device only on.
  bool seekable() const { return size_ >= 0; }
  // The size of a regular file, -1 for the others.
  int64_t size() const { return size_; }
  int64_t position() const { return position_; }
  // Moves the position of a seekable input; false for the others.
  bool Seek(int64_t position);

 private:
  InputFile(int fd, bool own, std::string name, int64_t size);
  int fd_;
  bool own_;
  std::string name_;
  int64_t size_;
  int64_t position_ = 0;
  std::vector<uint8_t> head_;  // bytes 0 .. head_.size() - 1 once peeked, until a seek
};

// Reads `input` from its position to the end into `bytes` in 64 KiB chunks.
// After each chunk `worthReading` (when given) sees what has been read; when
// it returns false reading stops there and the outcome is kRead with the
// bytes so far (the caller refuses them).
ReadOutcome ReadBounded(InputFile* input, size_t limit, bool (*worthReading)(const std::vector<uint8_t>&),
                        std::vector<uint8_t>* bytes, std::string* error);

// The same for `path` ("-": standard input), opened for it.
ReadOutcome ReadBounded(const std::string& path, size_t limit, bool (*worthReading)(const std::vector<uint8_t>&),
                        std::vector<uint8_t>* bytes, std::string* error);

// Reads a descriptor block file: a regular file of exactly 64 bytes. Anything
// else (a FIFO, a device, a folder, a file of another size) is refused at
// once with a message naming what it is; no open of it can wait for a
// writer (the path is looked at before it is opened, and the file opened
// without waiting is checked to be the one looked at).
bool ReadDescriptorFile(const std::string& path, std::array<uint8_t, 64>* block, std::string* error);

}  // namespace txw2::media
