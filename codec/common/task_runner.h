// SPDX-License-Identifier: BSD-2-Clause
// The interface through which a caller lends worker threads to a decode. The
// codec creates no threads: a runner is implemented outside it (a thread pool
// made once and kept across frames) and passed in the decode options.
#pragma once

#include <cstdint>

namespace txw2 {

class TaskRunner {
 public:
  // A unit of work; `worker` is the number of the thread running it.
  using Task = void (*)(void* context, int32_t worker);

  virtual ~TaskRunner() = default;

  // The worker threads of the runner, numbered 1 .. WorkerCount(); number 0
  // is the thread that called the decode. No more than one task runs on a
  // number at a time.
  virtual int32_t WorkerCount() const = 0;

  // Has task(context, worker) run exactly once, soon, on one of the worker
  // threads, without waiting for it. May be called from any thread, a
  // running task included. Never throws: a runner that cannot queue the task
  // runs it at once on the calling thread, as number 0. The decode that
  // submits a task waits for it to run before it returns.
  virtual void Submit(Task task, void* context) = 0;

  // A decode calls KeepWorkersAwake when it starts and LetWorkersSleep when
  // it ends (nested decodes count): in between, the runner may keep its
  // workers awake and watching for tasks, so that tasks submitted a few
  // microseconds apart do not each pay for a wake-up. A runner may ignore both.
  virtual void KeepWorkersAwake() {}
  virtual void LetWorkersSleep() {}
};

}  // namespace txw2
