/*
 * Gives a writer a stdio stream whose contents reach a regular file's name only once they are
 * complete. Open chooses between standard output, a special file opened in place, and a hidden
 * temporary beside the target. Write keeps the first errno in writeErrno_, and Commit uses it to
 * choose between renaming the temporary and deleting it. Open must come before Write, and Commit
 * before destruction, because Abandon removes a temporary that was not committed.
 */
#include "tools/media/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace txw2::media {
namespace {

// The process's umask, read once (reading it means setting it; the files
// made meanwhile are temporary files of mode 0600 anyway).
mode_t CreationMask() {
  static const mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

bool OutputFile::Open(const std::string& path, std::string* error) {
  Abandon();
  path_ = path;
  writeErrno_ = 0;
  if (path == "-") {
    file_ = stdout;
    return true;
  }
  struct stat info{};
  const bool special = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
  if (special && S_ISDIR(info.st_mode)) {
    *error = "cannot write " + path + ": it is a directory";
    return false;
  }
  if (special) {
    file_ = std::fopen(path.c_str(), "wb");
  } else {
    // The temporary shares the target's folder because rename cannot cross file systems:
    // "out/a.png" is written as "out/.a.png.XXXXXX", with the X's replaced by mkstemp.
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = dir + "." + base + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      fchmod(fd, 0666 & ~CreationMask());  // as an ordinary fopen would create it
      temporary_ = pattern;
      file_ = fdopen(fd, "wb");
      if (file_ == nullptr) {
        close(fd);
        unlink(temporary_.c_str());
        temporary_.clear();
      }
    }
  }
  if (file_ == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::CanWrite(const std::string& path, std::string* error) {
  if (path == "-") return true;
  struct stat info{};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      *error = "cannot write " + path + ": it is a directory";
      return false;
    }
    if (!S_ISREG(info.st_mode)) return true;  // a device or FIFO, written in place
  }
  const size_t slash = path.find_last_of('/');
  // The folder tested is "." for "a.png", "/" for "/a.png" and "out" for "out/a.png"; creating and
  // renaming a file needs write and search permission there.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    *error = "cannot write " + path + ": " + (errno == ENOENT ? "no folder " + dir : std::string(std::strerror(errno)));
    return false;
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (size == 0) return true;
  if (std::fwrite(data, 1, size, file_) == size) return true;
  WriteFailed(errno);
  return false;
}

bool OutputFile::Commit(std::string* error) {
  if (file_ == nullptr) return false;
  std::FILE* file = file_;
  // Cleared before closing, so that a later Abandon, from the destructor or a new Open, cannot
  // close the stream a second time.
  file_ = nullptr;
  if (std::fflush(file) != 0) WriteFailed(errno);
  if (file != stdout && std::fclose(file) != 0) WriteFailed(errno);
  // The rename comes after fclose and only without an earlier error, so a failed flush leaves an
  // existing file of that name untouched.
  if (writeErrno_ == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    WriteFailed(errno);
  }
  if (writeErrno_ != 0) {
    *error = "cannot write " + Name(path_) + ": " + std::strerror(writeErrno_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (file_ != nullptr) {
    if (file_ == stdout) std::fflush(file_);
    else std::fclose(file_);
  }
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace txw2::media
