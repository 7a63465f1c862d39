// SPDX-License-Identifier: BSD-2-Clause
// Running the built tools from tests: argument lists quoted for the shell,
// standard output kept as bytes and standard error as text, and PNG files read
// back with libpng.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_paths.h"

namespace txw2::test {

inline std::string DecTool() { return BinaryDir() + "/bin/txw2dec"; }
inline std::string MuxToolPath() { return BinaryDir() + "/bin/txw2mux"; }
inline std::string InfoTool() { return BinaryDir() + "/bin/txw2info"; }

struct ToolRun {
  int exitCode = -1;
  std::vector<uint8_t> out;  // standard output
  std::string err;           // standard error
};

inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs `args` (program first) with its output captured in files of `dir`,
// standard input from `input`, after the shell commands `setup` (such as a
// ulimit).
inline ToolRun RunTool(const std::vector<std::string>& args, const std::string& dir,
                       const std::string& input = "/dev/null", const std::string& setup = "") {
  std::string command;
  for (const std::string& arg : args) command += Quote(arg) + " ";
  const std::string outPath = dir + "/stdout.bin", errPath = dir + "/stderr.txt";
  command += ">" + Quote(outPath) + " 2>" + Quote(errPath) + " <" + Quote(input);
  if (!setup.empty()) command = "sh -c " + Quote(setup + "; exec " + command);
  ToolRun run;
  int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(outPath);
  std::vector<uint8_t> err = ReadFile(errPath);
  run.err.assign(err.begin(), err.end());
  return run;
}

// A FIFO at `path`, made anew, that a thread of the test feeds `bytes` once a
// reader opens it; it gives up after `seconds` without one (so a tool that
// never opens it, or one refusing it, leaves no thread waiting). The
// destructor waits for the thread and removes the FIFO.
class FifoFeeder {
 public:
  FifoFeeder(const std::string& path, std::vector<uint8_t> bytes, int seconds = 20) : path_(path) {
    std::remove(path.c_str());
    made_ = mkfifo(path.c_str(), 0600) == 0;
    if (!made_) return;
    thread_ = std::thread([this, bytes = std::move(bytes), seconds] {
      // A reader that stops early gives EPIPE here, not a SIGPIPE that ends the test.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      int fd = -1;
      // Opening for writing without waiting fails (ENXIO) until a reader is there.
      while ((fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (fd < 0) return;
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;  // the reader went away
        done += static_cast<size_t>(n);
      }
      close(fd);
    });
  }
  ~FifoFeeder() {
    if (thread_.joinable()) thread_.join();
    std::remove(path_.c_str());
  }
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;
  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  std::thread thread_;
};

struct PngPicture {
  int32_t width = 0, height = 0, channels = 0, bitDepth = 0, significantBits = 0;
  std::vector<uint16_t> samples;  // rows top to bottom, channels interleaved
};

// Reads an 8- or 16-bit grey or RGB PNG as written; false when it cannot.
inline bool ReadPng(const std::string& path, PngPicture* picture) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_bytepp rows = png_get_rows(png, info);
  picture->width = static_cast<int32_t>(png_get_image_width(png, info));
  picture->height = static_cast<int32_t>(png_get_image_height(png, info));
  picture->channels = png_get_channels(png, info);
  picture->bitDepth = png_get_bit_depth(png, info);
  png_color_8p bits = nullptr;
  picture->significantBits = png_get_sBIT(png, info, &bits) && bits ? bits->gray : picture->bitDepth;
  picture->samples.clear();
  const int32_t perRow = picture->width * picture->channels;
  for (int32_t y = 0; y < picture->height; ++y) {
    for (int32_t i = 0; i < perRow; ++i) {
      picture->samples.push_back(
          picture->bitDepth == 16 ? static_cast<uint16_t>((rows[y][2 * i] << 8) | rows[y][2 * i + 1]) : rows[y][i]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

}  // namespace txw2::test
