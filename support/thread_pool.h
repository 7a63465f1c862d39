// SPDX-License-Identifier: BSD-2-Clause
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
  // Starts up to `workers` threads (none for 0 or less). When the process
  // cannot start another thread (no memory for its stack, no task left to
  // it) the pool keeps those it started: WorkerCount() says how many.
  explicit ThreadPool(int32_t workers);
  // Runs what is still queued, then joins the threads.
  ~ThreadPool() override;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int32_t WorkerCount() const override { return static_cast<int32_t>(threads_.size()); }
  // The workers the pool was made for, WorkerCount() or more.
  int32_t WorkersAsked() const { return asked_; }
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
  int32_t asked_ = 0;
  std::vector<std::thread> threads_;
};

// The task runner that lends a decode of `threads` threads (the caller's
// among them) the others: `pool`, made, or made again when the count changes,
// and kept across frames. A pool that could start fewer workers than asked
// is kept as it is (the next frame does not try again); none for one thread,
// or when no worker could be started (the decode then runs on the caller's
// thread alone).
TaskRunner* PoolFor(std::unique_ptr<ThreadPool>* pool, int32_t threads);

// The most threads a setting may ask for: four per available processor
// (ProcessorsAvailable), at most 256. More only costs memory and thread
// starts, and a count from a setting beyond it is taken for a mistake.
int32_t MaxThreadSetting();

// The threads a thread-count setting asks for: -1 one per available
// processor, N from 1 to MaxThreadSetting() N; anything else (0, other
// negatives, more than the ceiling) is not a valid setting and gives 0.
int32_t ThreadsForSetting(int32_t setting);

}  // namespace txw2
