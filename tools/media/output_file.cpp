// SPDX-License-Identifier: BSD-2-Clause
#include "tools/media/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace txw2::media {
namespace {

std::atomic<Overwrite> gOverwrite{Overwrite::kWritable};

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

// The temporary names on disk, for the signal handler to remove: fixed slots,
// since a handler may neither allocate nor take a lock. A slot is claimed
// (1), filled, then published (2); the handler removes published names only.
constexpr size_t kSlots = 256;
constexpr size_t kPathBytes = 4096;
struct Slot {
  std::atomic<int> state{0};
  char path[kPathBytes];
};
std::array<Slot, kSlots> gSlots;

void RemoveTemporaries(int signal) {
  for (Slot& slot : gSlots) {
    if (slot.state.load() == 2) unlink(slot.path);
  }
  // Ends the process as the signal would have.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

// Installs the handler once, for the signals that end a run from outside; a
// signal the process was started ignoring (nohup) stays ignored.
void WatchSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTemporaries;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
  });
}

// A slot for `path`, or -1 when all are taken or the path is too long (the
// name is then still removed on every other way out).
int Register(const std::string& path) {
  WatchSignals();
  if (path.size() >= kPathBytes) return -1;
  for (size_t i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!gSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].state.store(2);
    return static_cast<int>(i);
  }
  return -1;
}

void Unregister(const std::string& path) {
  for (Slot& slot : gSlots) {
    if (slot.state.load() == 2 && path == slot.path) {
      slot.state.store(0);
      return;
    }
  }
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A hidden name beside `path` that no file has: ".NAME.XXXXXX".
std::string HiddenName(const std::string& path) {
  static std::mutex lock;
  static std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(6, 'x');
  std::lock_guard<std::mutex> hold(lock);
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return dir + "." + base + "." + suffix;
}

// Whether unnamed files are to be tried: TXW2_TMPFILE=0 takes the temporary
// name path (file systems that misreport O_TMPFILE, and the tests of that path).
bool UnnamedFilesWanted() {
  static const bool wanted = [] {
    const char* setting = std::getenv("TXW2_TMPFILE");
    return !(setting != nullptr && std::strcmp(setting, "0") == 0) && access("/proc/self/fd", X_OK) == 0;
  }();
  return wanted;
}

// Why an existing regular file at `path` may not be replaced; empty when it may.
std::string ReplaceRefusal(const std::string& path) {
  if (gOverwrite.load() == Overwrite::kNever) return path + " exists; not overwritten (-n)";
  if (access(path.c_str(), W_OK) != 0) {
    return "cannot write " + path + ": " + std::strerror(errno) + "; the file is kept (as cp would keep it)";
  }
  return "";
}

}  // namespace

void OutputFile::SetOverwrite(Overwrite policy) { gOverwrite.store(policy); }

int OutputFile::fd() const { return file_ != nullptr ? fileno(file_) : -1; }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Abandon();
  path_ = path;
  writeErrno_ = 0;
  replaces_ = false;
  unnamed_ = false;
  inPlace_ = false;
  if (path == "-") {
    file_ = stdout;
    inPlace_ = true;
    writtenPath_ = "/dev/stdout";
    return true;
  }
  if (!CanWrite(path, error)) return false;
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    file_ = std::fopen(path.c_str(), "wb");
    inPlace_ = file_ != nullptr;
    writtenPath_ = path;
  } else {
    replaces_ = exists;
    keptMode_ = info.st_mode & 07777;
    int fd = -1;
    if (UnnamedFilesWanted()) {
      fd = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      // A file system without unnamed files says so in one of these ways.
      if (fd < 0 && errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
      }
      unnamed_ = fd >= 0;
      if (unnamed_) writtenPath_ = "/proc/self/fd/" + std::to_string(fd);
    }
    if (fd < 0) {
      for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const std::string name = HiddenName(path);
        fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
          temporary_ = name;
          Register(temporary_);
        } else if (errno != EEXIST) {
          break;
        }
      }
      if (fd >= 0) fchmod(fd, 0666 & ~CreationMask());  // as an ordinary fopen would create it
      writtenPath_ = temporary_;
    }
    if (fd >= 0) {
      file_ = fdopen(fd, "wb");
      if (file_ == nullptr) {
        const int saved = errno;
        close(fd);
        Abandon();
        errno = saved;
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
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      *error = "cannot write " + path + ": it is a directory";
      return false;
    }
    if (!S_ISREG(info.st_mode)) return true;  // a device or FIFO, written in place
    const std::string refusal = ReplaceRefusal(path);
    if (!refusal.empty()) {
      *error = refusal;
      return false;
    }
  }
  const std::string dir = FolderOf(path);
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

bool OutputFile::Reserve(size_t size) {
  if (inPlace_ || size == 0) return true;
  // The file system sets the blocks aside, or says it has no room now. One
  // that cannot set blocks aside is written without (writing them out to
  // reserve them would double the writes).
  if (fallocate(fd(), 0, 0, static_cast<off_t>(size)) == 0) return true;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return true;
  WriteFailed(errno);
  return false;
}

// Gives the complete file its name: an unnamed file is linked in (straight
// to the name when it is free, else to a hidden name renamed over it, so the
// name always holds a whole file); a temporary name is renamed.
bool OutputFile::LinkIntoPlace() {
  if (replaces_) fchmod(fd(), keptMode_);
  if (!unnamed_) {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
    Unregister(temporary_);
    temporary_.clear();
    return true;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd());
  if (!replaces_) {
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
    // Made meanwhile by someone else: replaced only as the policy allows.
    struct stat info {};
    std::string refusal;
    if (stat(path_.c_str(), &info) == 0) refusal = ReplaceRefusal(path_);
    if (!refusal.empty()) {
      errno = EEXIST;
      return false;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(path_);
    Register(name);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      Unregister(name);
      if (errno == EEXIST) continue;
      return false;
    }
    const bool renamed = std::rename(name.c_str(), path_.c_str()) == 0;
    const int saved = errno;
    if (!renamed) unlink(name.c_str());
    Unregister(name);
    errno = saved;
    return renamed;
  }
  errno = EEXIST;
  return false;
}

bool OutputFile::Commit(std::string* error) {
  if (file_ == nullptr) return false;
  if (std::fflush(file_) != 0) WriteFailed(errno);
  if (!inPlace_ && writeErrno_ == 0 && !LinkIntoPlace()) WriteFailed(errno);
  std::FILE* file = file_;
  file_ = nullptr;
  if (file != stdout && std::fclose(file) != 0) WriteFailed(errno);
  if (writeErrno_ != 0) {
    *error = "cannot write " + Name(path_) + ": " + std::strerror(writeErrno_);
    Abandon();
    return false;
  }
  return true;
}

void OutputFile::Abandon() {
  if (file_ != nullptr) {
    if (file_ == stdout)
      std::fflush(file_);
    else
      std::fclose(file_);  // an unnamed file goes with its last descriptor
  }
  file_ = nullptr;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    Unregister(temporary_);
  }
  temporary_.clear();
  unnamed_ = false;
}

}  // namespace txw2::media
