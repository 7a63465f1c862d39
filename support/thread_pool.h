// A fixed set of worker threads that runs the codec's tasks: the task runner
// a host object makes once (for its thread-count setting) and lends to every
// decode after that.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/common/task_runner.h"

namespace txw2 {

class ThreadPool final : public TaskRunner {
 public:
  // Starts `workers` threads (none for 0 or less). Throws when a thread cannot
  // be started, after joining those that were.
  explicit ThreadPool(int32_t workers);
  // Runs what is still queued, then joins the threads.
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int32_t WorkerCount() const override { return static_cast<int32_t>(threads_.size()); }
  void Submit(Task task, void* context) override;
  // Wakes every sleeping worker with one call; until the matching
  // LetWorkersSleep they watch the queue instead of sleeping.
  void KeepWorkersAwake() override;
  void LetWorkersSleep() override;

 private:
  struct Entry {
    Task task;
    void* context;
  };
  void Work(int32_t worker);
  // Lets the workers finish what is queued and joins them.
  void StopAndJoin();

  // Returns once a task is queued, or after a short while: a worker that has
  // run out of tasks watches the queue for a moment before it sleeps, and for
  // as long as a decode keeps the workers awake.
  void Watch();

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Entry> queue_;
  std::atomic<int32_t> queued_{0};    // queue_.size(), readable without the lock
  std::atomic<int32_t> spinning_{0};  // workers watching the queue, not asleep
  std::atomic<int32_t> awake_{0};     // decodes keeping the workers awake
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The task runner that lends a decode of `threads` threads (the caller's
// among them) the others: `pool`, made, or made again when the count changes,
// and kept across frames. None for one thread, or when no thread can be
// started (the decode then runs on the caller's thread alone).
TaskRunner* PoolFor(std::unique_ptr<ThreadPool>* pool, int32_t threads);

// The threads a thread-count setting asks for: -1 one per processor, N >= 1
// N; anything else (0, other negatives) is not a valid setting and gives 0.
int32_t ThreadsForSetting(int32_t setting);

}  // namespace txw2
