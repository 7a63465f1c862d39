// The transform's worker pool when the process cannot start all its threads:
// the constructor throws (the transform then decodes on one thread) after
// joining the threads it did start, instead of terminating the process.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

#include "support/thread_pool.h"

namespace txw2 {
namespace {

TEST(ThreadPool, ThreadsThatCannotStartThrowInsteadOfTerminating) {
#if defined(TXW2_SANITIZED)
  GTEST_SKIP() << "an address-space limit cannot be set under the sanitizers' shadow memory";
#else
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 256 MiB of address space: a few 8 MiB thread stacks fit, 400 do not.
    const rlimit limit{rlim_t{256} << 20, rlim_t{256} << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    try {
      ThreadPool pool(400);
      _exit(pool.WorkerCount() == 400 ? 4 : 5);  // the limit did not bite
    } catch (const std::system_error&) {
      _exit(0);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status) << " (std::terminate aborts)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: another exception; 3: no limit; 4/5: every thread started";
#endif
}

}  // namespace
}  // namespace txw2
