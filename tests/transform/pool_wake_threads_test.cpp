// SPDX-License-Identifier: BSD-2-Clause
// The worker pool kept awake for a frame: tasks submitted while a decode
// keeps the workers watching run exactly once, holds nest, the workers go
// back to sleep and are woken again for later tasks, and a pool dropped while
// still held joins its threads instead of watching forever. Also run under
// ThreadSanitizer (label "tsan").
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/thread_pool.h"

namespace txw2 {
namespace {

struct Counter {
  std::atomic<int32_t> runs{0};
  std::atomic<int32_t> onCaller{0};
};

void Count(void* context, int32_t worker) {
  auto* counter = static_cast<Counter*>(context);
  counter->runs.fetch_add(1);
  if (worker == 0) counter->onCaller.fetch_add(1);
}

void AwaitRuns(const Counter& counter, int32_t runs) {
  while (counter.runs.load() < runs) std::this_thread::yield();
}

TEST(PoolWake, TasksRunOnceWhileHeldAndAfter) {
  ThreadPool pool(4);
  Counter counter;
  pool.KeepWorkersAwake();
  pool.KeepWorkersAwake();  // a second decode on the same pool
  for (int32_t i = 0; i < 1000; ++i) pool.Submit(Count, &counter);
  AwaitRuns(counter, 1000);
  pool.LetWorkersSleep();
  for (int32_t i = 0; i < 100; ++i) pool.Submit(Count, &counter);  // one hold left
  AwaitRuns(counter, 1100);
  pool.LetWorkersSleep();
  // Long enough for every worker to stop watching and sleep: the next tasks wake them.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int32_t i = 0; i < 100; ++i) pool.Submit(Count, &counter);
  AwaitRuns(counter, 1200);
  EXPECT_EQ(counter.runs.load(), 1200);
  EXPECT_EQ(counter.onCaller.load(), 0) << "a queued task ran on the submitting thread";
}

TEST(PoolWake, APoolDroppedWhileHeldJoins) {
  Counter counter;
  {
    ThreadPool pool(3);
    pool.KeepWorkersAwake();
    for (int32_t i = 0; i < 10; ++i) pool.Submit(Count, &counter);
  }  // the destructor runs what is queued and joins
  EXPECT_EQ(counter.runs.load(), 10);
}

}  // namespace
}  // namespace txw2
