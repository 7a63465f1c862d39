#include "support/thread_pool.h"

namespace txw2 {

ThreadPool::ThreadPool(int32_t workers) {
  for (int32_t i = 1; i <= workers; ++i) threads_.emplace_back([this, i] { Work(i); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ThreadPool::Submit(Task task, void* context) {
  try {
    std::lock_guard guard(lock_);
    queue_.push_back(Entry{task, context});
  } catch (...) {
    task(context, 0);  // no room in the queue: run it here, as the interface allows
    return;
  }
  ready_.notify_one();
}

void ThreadPool::Work(int32_t worker) {
  std::unique_lock guard(lock_);
  for (;;) {
    ready_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to run
    const Entry entry = queue_.front();
    queue_.pop_front();
    guard.unlock();
    entry.task(entry.context, worker);
    guard.lock();
  }
}

int32_t ThreadsForSetting(int32_t setting) {
  if (setting == -1) {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? 1 : static_cast<int32_t>(processors);
  }
  return setting >= 1 ? setting : 0;
}

}  // namespace txw2
