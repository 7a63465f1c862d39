// An output file that is never left half-written: a regular file is written
// under a temporary name beside it and renamed over the name when complete,
// and removed when the write fails. A name that is a device or a FIFO (such as
// /dev/null) is written in place; standard output is "-".
#pragma once

#include <cstdio>
#include <string>

namespace txw2::media {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Abandon(); }

  // False with "cannot write NAME: why" when it cannot be created.
  bool Open(const std::string& path, std::string* error);
  std::FILE* file() const { return file_; }
  // Where the bytes go until Commit: the temporary file, or the name itself
  // for a device (for writers that open the file by name themselves).
  const std::string& writtenPath() const { return temporary_.empty() ? path_ : temporary_; }
  // Records a failed write (errno at the time) so that Commit reports it.
  void WriteFailed(int error) {
    if (writeErrno_ == 0) writeErrno_ = error != 0 ? error : EIO;
  }
  bool Write(const void* data, size_t size);
  // Flushes and closes, then gives the file its name; false with a message
  // (and nothing left behind) when any write failed.
  bool Commit(std::string* error);
  // Closes and removes what was written (nothing for a device or standard output).
  void Abandon();

  // Whether a file of this name could be written: its folder exists and takes
  // new files, and the name is not a folder; false with a message.
  static bool CanWrite(const std::string& path, std::string* error);

  // How messages name a path.
  static std::string Name(const std::string& path) { return path == "-" ? "standard output" : path; }

 private:
  std::string path_, temporary_;  // temporary_ empty: written in place
  std::FILE* file_ = nullptr;
  int writeErrno_ = 0;
};

}  // namespace txw2::media
