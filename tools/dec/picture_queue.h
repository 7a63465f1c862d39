// SPDX-License-Identifier: BSD-2-Clause
// Pictures encoded and written by worker threads while decoding goes on: the
// delivering thread hands each frame's buffer over (copied, since the output
// sample goes back to the decoders) and moves on. The workers encode and
// write the pictures side by side, but set aside each file's room and name
// the files in the order the frames were handed over, so that the files on
// disk are always a run of whole pictures from the first without gaps: after
// a failure nothing later is named, and a full file system (one that can set
// room aside) stops the run at the first picture it cannot hold.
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

  // Queues the picture in `buffer` (an output buffer of the layout) of frame
  // `index` for `path`; waits while the queue is full. False once a write has
  // failed.
  bool Submit(const std::string& path, int64_t index, const uint8_t* buffer, size_t size);
  // Waits for every queued picture; false with the first failure's message.
  bool Finish(std::string* error);

  // The pictures named so far: how many, and the first and the last.
  struct Written {
    int64_t count = 0;
    int64_t firstIndex = -1, lastIndex = -1;
    std::string firstPath, lastPath;
  };
  Written written() const;

 private:
  struct Job {
    std::string path;
    int64_t index = 0;
    int64_t order = 0;  // place in the order of Submit
    std::vector<uint8_t> buffer;
  };
  void Work();

  PictureLayout layout_;
  bool png_;
  size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  std::vector<std::vector<uint8_t>> spare_;  // buffers back from written jobs
  int64_t submitted_ = 0;
  int64_t reserved_ = 0;  // jobs whose file has its room set aside (or none), in order
  int64_t settled_ = 0;   // jobs named or dropped, in order
  bool closing_ = false;
  std::string error_;
  Written written_;
  std::vector<std::thread> workers_;
};

}  // namespace txw2::dec
