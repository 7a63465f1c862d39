// SPDX-License-Identifier: BSD-2-Clause
#include "tools/dec/picture_queue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace txw2::dec {

PictureQueue::PictureQueue(int32_t workers, const PictureLayout& layout, bool png)
    : layout_(layout), png_(png), limit_(static_cast<size_t>(2 * std::max(1, workers))) {
  for (int32_t i = 0; i < std::max(1, workers); ++i) workers_.emplace_back([this] { Work(); });
}

PictureQueue::~PictureQueue() {
  std::string ignored;
  Finish(&ignored);
}

bool PictureQueue::Submit(const std::string& path, int64_t index, const uint8_t* buffer, size_t size) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return jobs_.size() < limit_ || !error_.empty(); });
  if (!error_.empty()) return false;
  Job job;
  job.path = path;
  job.index = index;
  job.order = submitted_++;
  if (!spare_.empty()) {
    job.buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  job.buffer.assign(buffer, buffer + size);
  lock.lock();
  jobs_.push_back(std::move(job));
  changed_.notify_all();
  return true;
}

void PictureQueue::Work() {
  std::vector<uint8_t> encoded;  // this worker's picture file bytes, reused
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !jobs_.empty() || closing_; });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    const bool stopped = !error_.empty();  // after a failure nothing more is written
    lock.unlock();
    const bool encodedWhole = !stopped && EncodePicture(job.buffer.data(), layout_, png_, &encoded);

    // Room for the files is set aside in frame order, so that a full file
    // system stops the run at the first picture it cannot hold, never at one
    // whose later frames took its room. The bytes are then written side by
    // side, and the files named in frame order.
    std::string error;
    media::OutputFile file;
    bool opened = false;
    lock.lock();
    changed_.wait(lock, [&] { return reserved_ == job.order; });
    if (error_.empty()) {
      lock.unlock();
      opened = file.Open(job.path, &error);
      if (opened && !encodedWhole) file.WriteFailed(ENOMEM);  // libpng ran out of memory
      const bool room = opened && encodedWhole && file.Reserve(encoded.size());
      lock.lock();
      ++reserved_;
      changed_.notify_all();
      lock.unlock();
      if (room) file.Write(encoded.data(), encoded.size());  // a failure is kept for Commit
      lock.lock();
    } else {
      ++reserved_;
      changed_.notify_all();
    }

    changed_.wait(lock, [&] { return settled_ == job.order; });
    if (opened && error_.empty()) {
      lock.unlock();
      const bool named = file.Commit(&error);  // says why a write failed and drops the file
      lock.lock();
      if (named) {
        if (written_.count++ == 0) {
          written_.firstIndex = job.index;
          written_.firstPath = job.path;
        }
        written_.lastIndex = job.index;
        written_.lastPath = job.path;
      }
    }
    if (!error.empty() && error_.empty()) error_ = error;
    file.Abandon();  // after an earlier failure nothing later is named
    ++settled_;
    spare_.push_back(std::move(job.buffer));
    changed_.notify_all();
  }
}

bool PictureQueue::Finish(std::string* error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  if (!error_.empty()) *error = error_;
  return error_.empty();
}

PictureQueue::Written PictureQueue::written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

}  // namespace txw2::dec
