// SPDX-License-Identifier: BSD-2-Clause
#include "support/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "support/processor_count.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#include <immintrin.h>
#define TXW2_SPIN_PAUSE() _mm_pause()
#else
#define TXW2_SPIN_PAUSE() ((void)0)
#endif

namespace txw2 {
namespace {

// How long a worker that has run out of tasks keeps watching the queue
// before it sleeps. A decode hands out tasks a few microseconds apart; a
// worker still awake takes the next one without the submitter paying for a
// wake-up (a system call and often an idle core's exit from a sleep state).
constexpr auto kSpinTime = std::chrono::microseconds(50);

}  // namespace

ThreadPool::ThreadPool(int32_t workers) : asked_(std::max(0, workers)) {
  try {
    threads_.reserve(static_cast<size_t>(asked_));
    for (int32_t i = 1; i <= asked_; ++i) threads_.emplace_back([this, i] { Work(i); });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started serve, numbered 1 to
    // WorkerCount() as the interface wants.
  } catch (const std::bad_alloc&) {
  }
}

ThreadPool::~ThreadPool() { StopAndJoin(); }

void ThreadPool::StopAndJoin() {
  awake_.store(0, std::memory_order_relaxed);  // no worker watches on for a decode
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void ThreadPool::Submit(Task task, void* context) {
  bool wake = false;
  try {
    std::lock_guard guard(lock_);
    queue_.push_back(Entry{task, context});
    const auto queued = static_cast<int32_t>(queue_.size());
    queued_.store(queued, std::memory_order_relaxed);
    // A worker still watching takes it; a sleeping one is woken only for
    // tasks beyond those. One that stops watching checks the queue under
    // the lock before it sleeps, so no task is left without a worker.
    wake = queued > spinning_.load(std::memory_order_relaxed);
  } catch (...) {
    task(context, 0);  // no room in the queue: run it here, as the interface allows
    return;
  }
  if (wake) ready_.notify_one();
}

void ThreadPool::KeepWorkersAwake() {
  if (awake_.fetch_add(1, std::memory_order_relaxed) > 0) return;
  {
    // Under the lock: a worker about to sleep sees the count first, or is
    // asleep when the notification comes.
    std::lock_guard guard(lock_);
  }
  ready_.notify_all();
}

void ThreadPool::LetWorkersSleep() { awake_.fetch_sub(1, std::memory_order_relaxed); }

void ThreadPool::Watch() {
  spinning_.fetch_add(1, std::memory_order_relaxed);
  auto until = std::chrono::steady_clock::now() + kSpinTime;
  bool seen = false;
  for (;;) {
    for (int32_t i = 0; i < 64 && !seen; ++i) {
      seen = queued_.load(std::memory_order_relaxed) > 0;
      TXW2_SPIN_PAUSE();
    }
    if (seen) break;
    const auto now = std::chrono::steady_clock::now();
    if (awake_.load(std::memory_order_relaxed) > 0) {
      // Kept awake: watch on, but let another thread of this processor run
      // now and then (on a busy machine it may be the decoding thread).
      std::this_thread::yield();
      until = now + kSpinTime;
    } else if (now >= until) {
      break;
    }
  }
  spinning_.fetch_sub(1, std::memory_order_relaxed);
}

void ThreadPool::Work(int32_t worker) {
  std::unique_lock guard(lock_);
  for (;;) {
    if (queue_.empty() && !stopping_) {
      guard.unlock();
      Watch();
      guard.lock();
    }
    ready_.wait(guard, [this] { return stopping_ || !queue_.empty() || awake_.load(std::memory_order_relaxed) > 0; });
    if (queue_.empty()) {
      if (stopping_) return;  // nothing left to run
      continue;               // woken to watch the queue for a decode
    }
    const Entry entry = queue_.front();
    queue_.pop_front();
    queued_.store(static_cast<int32_t>(queue_.size()), std::memory_order_relaxed);
    guard.unlock();
    entry.task(entry.context, worker);
    guard.lock();
  }
}

TaskRunner* PoolFor(std::unique_ptr<ThreadPool>* pool, int32_t threads) {
  const int32_t workers = threads - 1;
  if (workers < 1) {
    pool->reset();
    return nullptr;
  }
  if (!*pool || (*pool)->WorkersAsked() != workers) {
    pool->reset();
    try {
      *pool = std::make_unique<ThreadPool>(workers);
    } catch (...) {
      return nullptr;  // no memory for the pool itself: the next frame tries again
    }
  }
  return (*pool)->WorkerCount() > 0 ? pool->get() : nullptr;
}

int32_t MaxThreadSetting() { return std::min(256, 4 * ProcessorsAvailable()); }

int32_t ThreadsForSetting(int32_t setting) {
  if (setting == -1) return std::min(ProcessorsAvailable(), MaxThreadSetting());
  return setting >= 1 && setting <= MaxThreadSetting() ? setting : 0;
}

}  // namespace txw2
