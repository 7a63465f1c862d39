// SPDX-License-Identifier: BSD-2-Clause
#include "support/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace txw2::media {
namespace {

#ifndef O_CLOEXEC
// Zero adds nothing when combined with other open flags, so the calls below compile unchanged
// where the flag does not exist.
#define O_CLOEXEC 0
#endif

// What a path that is not a regular file is, for messages.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// read(2) past interruptions: the count, 0 at the end, -1 on a failure.
ssize_t ReadSome(int fd, uint8_t* into, size_t count) {
  for (;;) {
    const ssize_t got = ::read(fd, into, count);
    // Only an interrupted call is repeated. A count of 0 is returned at once, as it means the end
    // of the input.
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

InputFile::InputFile(int fd, bool own, std::string name, int64_t size)
    : fd_(fd), own_(own), name_(std::move(name)), size_(size) {}

InputFile::~InputFile() {
  if (own_) ::close(fd_);
}

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::string* error, bool* directory) {
  if (directory != nullptr) *directory = false;
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // Type and size are taken from the open descriptor, not from the path, so they describe the very
  // input that will be read.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    *error = "cannot read " + InputName(path) + ": " + std::strerror(errno);
    if (!standardInput) ::close(fd);
    return nullptr;
  }
  if (S_ISDIR(info.st_mode)) {
    *error = InputName(path) + " is a directory";
    if (directory != nullptr) *directory = true;
    if (!standardInput) ::close(fd);
    return nullptr;
  }
  // Standard input redirected from a file is read from where it stands.
  int64_t size = -1;
  if (S_ISREG(info.st_mode)) {
    // A size is recorded only at offset 0, because position_ starts at 0 and Seek uses it as a
    // file offset. Standard input standing at byte 512 of a 2000-byte file keeps size -1: it
    // counts as not seekable and delivers the remaining 1488 bytes.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at == 0) size = static_cast<int64_t>(info.st_size);
  }
  return std::unique_ptr<InputFile>(new InputFile(fd, !standardInput, InputName(path), size));
}

const std::vector<uint8_t>& InputFile::Peek(size_t count) {
  // A larger request extends the kept bytes: after Peek(4), Peek(16) reads 12 more. Once the
  // position has moved, the descriptor no longer stands at the end of head_, so nothing is added
  // and the result may be shorter than asked.
  if (position_ != 0 || head_.size() >= count) return head_;
  size_t have = head_.size();
  head_.resize(count);
  while (have < count) {
    const ssize_t got = ReadSome(fd_, head_.data() + have, count - have);
    if (got <= 0) break;  // the end, or a failure the first Read meets again
    have += static_cast<size_t>(got);
  }
  // Drops the zero bytes that the resize added beyond what was really read, so the size of head_
  // stays a true count.
  head_.resize(have);
  return head_;
}

int64_t InputFile::Read(uint8_t* into, size_t count, std::string* error) {
  if (count == 0) return 0;
  // Peeked bytes are served first and never joined with fresh ones in one call: with 16 kept
  // bytes, position 10 and a count of 100, this returns 6. A short count is therefore not the end;
  // only 0 is.
  if (position_ < static_cast<int64_t>(head_.size())) {
    const size_t n = std::min(count, head_.size() - static_cast<size_t>(position_));
    std::memcpy(into, head_.data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }
  const ssize_t got = ReadSome(fd_, into, count);
  if (got < 0) {
    *error = "cannot read " + name_ + ": " + std::strerror(errno);
    return -1;
  }
  position_ += got;
  return got;
}

bool InputFile::Seek(int64_t position) {
  // The offset is absolute, so it does not matter that Peek left the descriptor ahead of
  // position_. A refused seek changes neither the position nor the kept bytes.
  if (!seekable() || position < 0 || ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return false;
  head_.clear();  // the file itself serves those bytes again
  position_ = position;
  return true;
}

ReadOutcome ReadBounded(InputFile* input, size_t limit, bool (*worthReading)(const std::vector<uint8_t>&),
                        std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  std::vector<uint8_t> chunk(1 << 16);
  // Equality continues the loop, since an input of exactly the limit is told from a longer one
  // only by reading on. With a limit of 65536, a full first chunk leads to a second: 0 bytes there
  // give kRead, one byte or more gives kTooLong.
  while (bytes->size() <= limit) {
    // A chunk is filled whole unless the input ends, as a pipe gives less.
    size_t got = 0;
    bool failed = false;
    while (got < chunk.size()) {
      const int64_t n = input->Read(chunk.data() + got, chunk.size() - got, error);
      if (n <= 0) {
        failed = n < 0;
        break;
      }
      got += static_cast<size_t>(n);
    }
    // What arrived before a failure is appended first, so the caller has those bytes even with
    // kFailed.
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (failed) return ReadOutcome::kFailed;
    if (worthReading != nullptr && !worthReading(*bytes)) break;
    // A chunk that is not full means Read returned 0, so the input has ended.
    if (got < chunk.size()) break;
  }
  return bytes->size() > limit ? ReadOutcome::kTooLong : ReadOutcome::kRead;
}

ReadOutcome ReadBounded(const std::string& path, size_t limit, bool (*worthReading)(const std::vector<uint8_t>&),
                        std::vector<uint8_t>* bytes, std::string* error) {
  bool directory = false;
  std::unique_ptr<InputFile> input = InputFile::Open(path, error, &directory);
  if (!input) return directory ? ReadOutcome::kDirectory : ReadOutcome::kFailed;
  return ReadBounded(input.get(), limit, worthReading, bytes, error);
}

bool ReadDescriptorFile(const std::string& path, std::array<uint8_t, 64>* block, std::string* error) {
  const std::string wanted = ": a descriptor block file is a regular file of 64 bytes";
  struct stat named {};
  if (path == "-") {
    *error = "the descriptor block comes from a file, not standard input";
    return false;
  }
  // stat follows symbolic links, so a link to a regular file of 64 bytes is accepted.
  if (::stat(path.c_str(), &named) != 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(named.st_mode)) {
    *error = path + wanted + "; this is " + KindOf(named.st_mode);
    return false;
  }
  if (named.st_size != static_cast<off_t>(block->size())) {
    *error = path + wanted + "; this one has " + std::to_string(named.st_size);
    return false;
  }
  // Put in the path's place between the look and the open, a FIFO would make
  // a plain open wait for a writer; opened without waiting, what was opened
  // is checked to be the file looked at.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // Device and inode number together identify a file, so a replacement under the same path is
  // noticed even when it too is a regular file of 64 bytes.
  struct stat opened {};
  bool ok = ::fstat(fd, &opened) == 0;
  if (!ok) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
  } else if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino ||
             opened.st_size != static_cast<off_t>(block->size())) {
    *error = path + " changed while it was opened" + wanted;
    ok = false;
  }
  size_t have = 0;
  // The loop gathers short reads and is skipped when the check above failed. A file cut short
  // after the size check ends it through a count of 0.
  while (ok && have < block->size()) {
    const ssize_t got = ReadSome(fd, block->data() + have, block->size() - have);
    if (got < 0) {
      *error = "cannot read " + path + ": " + std::strerror(errno);
      ok = false;
    } else if (got == 0) {
      *error = path + wanted + "; it ended after " + std::to_string(have);
      ok = false;
    } else {
      have += static_cast<size_t>(got);
    }
  }
  ::close(fd);
  // After a false return the block may be partly overwritten, so its contents count only on true.
  return ok;
}

}  // namespace txw2::media
