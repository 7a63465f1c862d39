// SPDX-License-Identifier: BSD-2-Clause
// The transform's worker pool when the process cannot start all its threads:
// the pool keeps the threads it started (the decode uses those), and the
// keeper of the pool does not try again for every frame. The ceiling of the
// thread-count setting.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "support/processor_count.h"
#include "support/thread_pool.h"

namespace txw2 {
namespace {

// Runs `body` in a child process under a 256 MiB address-space limit (a few
// 8 MiB thread stacks fit, 400 do not); the child's exit status, or -1 when
// it ended by a signal.
template <typename Body>
int UnderAddressSpaceLimit(Body body) {
  const pid_t child = fork();
  if (child < 0) return -2;
  if (child == 0) {
    const rlimit limit{rlim_t{256} << 20, rlim_t{256} << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ThreadPool, ThreadsThatCannotStartLeaveThePoolWithThoseThatDid) {
#if defined(TXW2_SANITIZED) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit cannot be set under the sanitizers' shadow memory";
#else
  const int status = UnderAddressSpaceLimit([] {
    try {
      ThreadPool pool(400);
      if (pool.WorkerCount() == 400) return 4;  // the limit did not bite
      if (pool.WorkerCount() < 1 || pool.WorkersAsked() != 400) return 5;
      // The workers started run the tasks: each once.
      std::atomic<int> runs{0};
      for (int i = 0; i < 100; ++i) {
        pool.Submit([](void* context, int32_t) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }, &runs);
      }
      while (runs.load() < 100) sched_yield();
      return 0;
    } catch (...) {
      return 2;
    }
  });
  EXPECT_EQ(status, 0) << "-1: ended by a signal; 2: an exception; 3: no limit; 4: every thread started; "
                          "5: no worker or the wrong count";
#endif
}

TEST(ThreadPool, PoolThatCouldNotStartEveryThreadIsKeptAcrossFrames) {
#if defined(TXW2_SANITIZED) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space limit cannot be set under the sanitizers' shadow memory";
#else
  const int status = UnderAddressSpaceLimit([] {
    std::unique_ptr<ThreadPool> pool;
    TaskRunner* first = PoolFor(&pool, 401);
    if (first == nullptr) return 6;
    const ThreadPool* made = pool.get();
    const int32_t workers = first->WorkerCount();
    if (workers == 400) return 4;
    for (int frame = 0; frame < 20; ++frame) {
      if (PoolFor(&pool, 401) != first || pool.get() != made || first->WorkerCount() != workers) return 7;
    }
    // Another count makes another pool.
    TaskRunner* small = PoolFor(&pool, 3);
    return small != nullptr && small->WorkerCount() == 2 ? 0 : 8;
  });
  EXPECT_EQ(status, 0) << "-1: ended by a signal; 4: every thread started; 6: no pool; 7: made again; "
                          "8: another count kept the old pool";
#endif
}

TEST(ThreadPool, SettingCeilingIsFourThreadsPerAvailableProcessor) {
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  const int32_t quota = ProcessorsInCpuQuota();
  const int32_t available = quota > 0 ? std::min(quota, CPU_COUNT(&mask)) : CPU_COUNT(&mask);
  EXPECT_EQ(ProcessorsAvailable(), available);
  const int32_t ceiling = MaxThreadSetting();
  EXPECT_EQ(ceiling, std::min(256, 4 * available));
  const struct {
    int32_t setting, threads;
  } cases[] = {{-1, ProcessorsAvailable()},
               {1, 1},
               {ceiling, ceiling},
               {ceiling + 1, 0},
               {100000, 0},
               {0x7FFFFFFF, 0},
               {0, 0},
               {-2, 0}};
  for (const auto& c : cases) EXPECT_EQ(ThreadsForSetting(c.setting), c.threads) << c.setting;
}

// The control group's CPU quota as a processor count: quota over period,
// rounded up; no quota, or a file that says nothing usable, is no limit (0).
TEST(ThreadPool, CpuQuotaInProcessors) {
  const struct {
    const char* quota;
    const char* period;
    int32_t processors;
  } cases[] = {{"max 100000", "", 0},
               {"200000 100000", "", 2},
               {"250000 100000", "", 3},
               {"50000 100000", "", 1},
               {"", "", 0},
               {"abc 100000", "", 0},
               {"100000 0", "", 0},
               {"-1", "100000", 0},
               {"400000", "100000", 4},
               {"150000", "", 0}};
  for (const auto& c : cases) EXPECT_EQ(ProcessorsOfQuota(c.quota, c.period), c.processors) << c.quota;
}

}  // namespace
}  // namespace txw2
