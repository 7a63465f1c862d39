// SPDX-License-Identifier: BSD-2-Clause
// An output file that is never seen half-written and never replaces what it
// must not. A regular file is written unnamed (O_TMPFILE in its folder) and
// linked into place when complete; where the file system cannot do that, it
// is written under a hidden temporary name beside it that is renamed over the
// name when complete, and removed on every other way out, SIGINT, SIGTERM and
// SIGHUP included. A name that is a device or a FIFO (such as /dev/null) is
// written in place; standard output is "-".
//
// An existing file is replaced by the policy of the command line (-y always,
// -n never, otherwise as a plain write would), never when the user may not
// write it (as cp refuses), and it keeps its mode when replaced.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace txw2::media {

enum class Overwrite {
  kWritable,  // the default: replace a file the user may write
  kAlways,    // -y: the same, said outright
  kNever,     // -n: never replace an existing file
};

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Abandon(); }

  // The policy for every output of the process (set once, from the command line).
  static void SetOverwrite(Overwrite policy);

  // False with "cannot write NAME: why" when it cannot be created, or when
  // NAME exists and may not be replaced.
  bool Open(const std::string& path, std::string* error);
  std::FILE* file() const { return file_; }
  // Where the bytes go until Commit, for writers that open the file by name
  // themselves: the unnamed file through /proc/self/fd, the temporary name,
  // or the name itself for a device.
  const std::string& writtenPath() const { return writtenPath_; }
  // Whether the name held a regular file when Open was called.
  bool replaces() const { return replaces_; }
  // Records a failed write (errno at the time) so that Commit reports it.
  void WriteFailed(int error) {
    if (writeErrno_ == 0) writeErrno_ = error != 0 ? error : EIO;
  }
  bool Write(const void* data, size_t size);
  // Sets aside room for the `size` bytes about to be written, so that a full
  // file system is met here and not part way through them. False (kept for
  // Commit) when there is no room; a device, a FIFO, standard output and a
  // file system that cannot set room aside are written without.
  bool Reserve(size_t size);
  // Flushes and gives the file its name; false with a message (and nothing
  // left behind) when any write failed.
  bool Commit(std::string* error);
  // Closes and drops what was written (nothing for a device or standard output).
  void Abandon();

  // Whether a file of this name could be written before anything is opened:
  // its folder exists and takes new files, the name is not a folder, and an
  // existing file there may be replaced; false with the message Open would give.
  static bool CanWrite(const std::string& path, std::string* error);

  // How messages name a path.
  static std::string Name(const std::string& path) { return path == "-" ? "standard output" : path; }

 private:
  bool LinkIntoPlace();
  int fd() const;

  std::string path_;
  std::string writtenPath_;
  std::string temporary_;  // a hidden name beside path_ while it holds the bytes
  std::FILE* file_ = nullptr;
  bool unnamed_ = false;  // an O_TMPFILE file, linked at Commit
  bool inPlace_ = false;  // a device, a FIFO or standard output
  bool replaces_ = false;
  mode_t keptMode_ = 0;  // the mode of the file replaced
  int writeErrno_ = 0;
};

}  // namespace txw2::media
