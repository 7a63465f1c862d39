// Pictures encoded and written by worker threads while decoding goes on: the
// delivering thread hands each frame's buffer over (copied, since the output
// sample goes back to the decoders) and moves on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/dec/picture_writer.h"

namespace txw2::dec {

class PictureQueue {
 public:
  // `png`: PNG files, else netpbm. At most twice `workers` pictures wait.
  PictureQueue(int32_t workers, const PictureLayout& layout, bool png);
  ~PictureQueue();
  PictureQueue(const PictureQueue&) = delete;
  PictureQueue& operator=(const PictureQueue&) = delete;

  // Queues the picture in `buffer` (an output buffer of the layout) for
  // `path`; waits while the queue is full. False once a write has failed.
  bool Submit(const std::string& path, const uint8_t* buffer, size_t size);
  // Waits for every queued picture; false with the first failure's message.
  bool Finish(std::string* error);

 private:
  struct Job {
    std::string path;
    std::vector<uint8_t> buffer;
  };
  void Work();

  PictureLayout layout_;
  bool png_;
  size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::vector<std::vector<uint8_t>> spare_;  // buffers back from written jobs
  int32_t busy_ = 0;
  bool closing_ = false;
  std::string error_;
  std::vector<std::thread> workers_;
};

}  // namespace txw2::dec
