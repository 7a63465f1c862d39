// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/engine/block_scheduler.h"

#include <algorithm>

#include "codec/blockdec/entropy/code_block_decoder.h"

namespace txw2 {
namespace {

// Decodes the task's block and writes its window into the slot's lines.
void RunTask(BlockScheduler* scheduler, BlockTask* task, int32_t thread) {
  BlockScheduler::Scratch& scratch = *scheduler->scratch[static_cast<size_t>(thread)];
  BorrowJobInput(task->job, &scratch.job);
  // A block without coding passes converts to zeros whatever its coefficients.
  if (scratch.job.passCount > 0) DecodeCodeBlock(&scratch.job, &scratch.decoder);
  DecodedBlock view = DecodedBlockOf(scratch.job);
  view.windowRows = std::min(view.windowRows, task->rows);
  view.windowColumns = std::max(0, std::min(view.windowColumns, task->width - task->column));
  ConvertBlockLines(task->conversion, view, task->slot->lines, task->column);
}

// With the lock held: the first queued task (into `slot` when one is
// given), taken off the queue, or none.
BlockTask* PopQueued(BlockScheduler* scheduler, const BandRowSlot* slot = nullptr) {
  BlockTask* before = nullptr;
  BlockTask* task = scheduler->queueHead;
  while (task != nullptr && slot != nullptr && task->slot != slot) {
    before = task;
    task = task->next;
  }
  if (task == nullptr) return nullptr;
  --scheduler->queued;
  (before != nullptr ? before->next : scheduler->queueHead) = task->next;
  if (scheduler->queueTail == task) scheduler->queueTail = before;
  task->next = nullptr;
  return task;
}

// With the lock held: the task has run; its slot counts one fewer and the task is idle again.
void Finished(BlockScheduler* scheduler, BlockTask* task) {
  --task->slot->pending;
  task->slot = nullptr;
  task->next = scheduler->idle;
  scheduler->idle = task;
}

// With the lock held: wakes the decoding thread when what it waits for has
// come (one wake per wait instead of one per finished block).
void WakeIfDue(BlockScheduler* scheduler) {
  using Awaiting = BlockScheduler::Awaiting;
  const bool due = (scheduler->awaiting == Awaiting::kSlot && scheduler->awaitedSlot->pending == 0) ||
                   (scheduler->awaiting == Awaiting::kTask && scheduler->idle != nullptr) ||
                   (scheduler->awaiting == Awaiting::kTickets && scheduler->ticketsOut == 0);
  if (due) scheduler->changed.notify_all();
}

// The decoding thread sleeps until WakeIfDue finds `what` has come.
void Await(BlockScheduler* scheduler, std::unique_lock<SchedulerMutex>& guard, BlockScheduler::Awaiting what,
           const BandRowSlot* slot = nullptr) {
  scheduler->awaiting = what;
  scheduler->awaitedSlot = slot;
  scheduler->changed.wait(guard);
  scheduler->awaiting = BlockScheduler::Awaiting::kNothing;
  scheduler->awaitedSlot = nullptr;
}

// Runs one queued task (into `slot` when one is given) on this thread,
// dropping and retaking `guard`; false when there was none.
bool RunOneQueued(BlockScheduler* scheduler, std::unique_lock<SchedulerMutex>& guard, int32_t thread,
                  const BandRowSlot* slot = nullptr) {
  BlockTask* task = PopQueued(scheduler, slot);
  if (task == nullptr) return false;
  guard.unlock();
  RunTask(scheduler, task, thread);
  guard.lock();
  Finished(scheduler, task);
  WakeIfDue(scheduler);
  return true;
}

// With the lock held: the runner tasks to ask for now, at most `most`. One
// per queued block, up to one per worker, counting those not yet started.
int32_t TicketsWanted(BlockScheduler* scheduler, int32_t most) {
  const int32_t started = scheduler->ticketsOut - scheduler->ticketsPending;
  const int32_t wanted = std::min(scheduler->workers - started, scheduler->queued) - scheduler->ticketsPending;
  const int32_t count = std::clamp(wanted, 0, most);
  scheduler->ticketsOut += count;
  scheduler->ticketsPending += count;
  return count;
}

void Ticket(void* context, int32_t worker);

// Asks the runner for `count` runner tasks, without the lock.
void SubmitTickets(BlockScheduler* scheduler, int32_t count) {
  for (int32_t i = 0; i < count; ++i) scheduler->runner->Submit(Ticket, scheduler);
}

// A runner task: queued blocks until there are none. Between blocks it asks
// for the runner tasks the queue still calls for, so the workers wake one
// another. One run on number 0 (a
// runner that could not queue it ran it at once, perhaps on a worker whose
// scratch is not number 0's) runs nothing: the blocks stay queued for the
// runner tasks still out, or for the decoding thread when it waits.
void Ticket(void* context, int32_t worker) {
  auto* scheduler = static_cast<BlockScheduler*>(context);
  std::unique_lock guard(scheduler->lock);
  --scheduler->ticketsPending;
  if (worker >= 1) {
    for (;;) {
      if (const int32_t more = TicketsWanted(scheduler, scheduler->workers); more > 0) {
        guard.unlock();
        SubmitTickets(scheduler, more);
        guard.lock();
      }
      BlockTask* task = PopQueued(scheduler);
      if (task == nullptr) break;
      guard.unlock();
      RunTask(scheduler, task, worker);
      guard.lock();
      Finished(scheduler, task);
      WakeIfDue(scheduler);
    }
  }
  --scheduler->ticketsOut;
  WakeIfDue(scheduler);
}

}  // namespace

BlockScheduler::~BlockScheduler() {
  DrainBlockScheduler(this);
  if (runner != nullptr) runner->LetWorkersSleep();
}

void ReserveBlockScratch(BlockScheduler* scheduler, int32_t height, int32_t width) {
  if (height < 1 || width < 1) return;
  const int32_t stripes = (height + 3) / 4;
  for (auto& scratch : scheduler->scratch) {
    // What DecodeCodeBlock prepares for a block of this size.
    ReserveJobCoefficients(&scratch->job, 4 * stripes * width);
    ReserveJobStates(&scratch->job, CodeBlockStateWords(width, stripes));
  }
}

std::unique_ptr<BlockScheduler> CreateBlockScheduler(TaskRunner* runner) {
  if (runner == nullptr || runner->WorkerCount() < 1) return nullptr;
  auto scheduler = std::make_unique<BlockScheduler>();
  // The frame's blocks come a few microseconds apart: the workers watch for
  // them until the frame is done instead of each paying for a wake-up.
  runner->KeepWorkersAwake();
  scheduler->runner = runner;
  const int32_t threads = runner->WorkerCount() + 1;
  // Tasks for the two rows each band takes ahead (and the one read out).
  scheduler->taskLimit = std::max(32, 16 * threads);
  scheduler->workers = runner->WorkerCount();
  for (int32_t t = 0; t < threads; ++t) scheduler->scratch.push_back(std::make_unique<BlockScheduler::Scratch>());
  return scheduler;
}

namespace {

// With the lock held: a recycled or new task, or none at the cap.
BlockTask* TakeFree(BlockScheduler* scheduler) {
  if (BlockTask* task = scheduler->idle; task != nullptr) {
    scheduler->idle = task->next;
    task->next = nullptr;
    return task;
  }
  if (static_cast<int32_t>(scheduler->tasks.size()) < scheduler->taskLimit) {
    scheduler->tasks.push_back(std::make_unique<BlockTask>());
    return scheduler->tasks.back().get();
  }
  return nullptr;
}

}  // namespace

BlockTask* TakeBlockTasks(BlockScheduler* scheduler, int32_t most) {
  std::lock_guard guard(scheduler->lock);
  BlockTask* first = nullptr;
  BlockTask** link = &first;
  for (int32_t i = 0; i < most; ++i) {
    BlockTask* task = TakeFree(scheduler);
    if (task == nullptr) break;
    *link = task;
    link = &task->next;
  }
  return first;
}

BlockTask* TakeBlockTask(BlockScheduler* scheduler, bool wait) {
  std::unique_lock guard(scheduler->lock);
  for (;;) {
    if (BlockTask* task = TakeFree(scheduler); task != nullptr) return task;
    if (!wait) return nullptr;
    if (!RunOneQueued(scheduler, guard, 0)) Await(scheduler, guard, BlockScheduler::Awaiting::kTask);
  }
}

void ReturnBlockTask(BlockScheduler* scheduler, BlockTask* task) {
  std::lock_guard guard(scheduler->lock);
  task->slot = nullptr;
  task->next = scheduler->idle;
  scheduler->idle = task;
}

void SubmitBlockTasks(BlockScheduler* scheduler, BlockTask* first) {
  if (first == nullptr) return;
  int32_t tickets = 0;
  {
    std::lock_guard guard(scheduler->lock);
    BlockTask* last = first;
    for (BlockTask* task = first; task != nullptr; task = task->next) {
      ++task->slot->pending;
      ++scheduler->queued;
      last = task;
    }
    // After every queued task due no later than the run's first.
    BlockTask* before = nullptr;
    if (scheduler->queueTail == nullptr || scheduler->queueTail->due <= first->due) {
      before = scheduler->queueTail;
    } else {
      for (BlockTask* task = scheduler->queueHead; task != nullptr && task->due <= first->due; task = task->next) {
        before = task;
      }
    }
    BlockTask*& link = before != nullptr ? before->next : scheduler->queueHead;
    last->next = link;
    link = first;
    if (before == scheduler->queueTail) scheduler->queueTail = last;
    // At most one more runner task per call: the workers it wakes ask for
    // the rest, so the decoding thread pays for few wake-ups.
    tickets = TicketsWanted(scheduler, 1);
  }
  SubmitTickets(scheduler, tickets);
}

void SubmitBlockTask(BlockScheduler* scheduler, BlockTask* task) {
  task->next = nullptr;
  SubmitBlockTasks(scheduler, task);
}

void WaitForSlot(BlockScheduler* scheduler, BandRowSlot* slot) {
  std::unique_lock guard(scheduler->lock);
  // Only the slot's own tasks: the decoding thread goes on as soon as it can.
  while (slot->pending > 0) {
    if (!RunOneQueued(scheduler, guard, 0, slot)) Await(scheduler, guard, BlockScheduler::Awaiting::kSlot, slot);
  }
}

void DrainBlockScheduler(BlockScheduler* scheduler) {
  if (scheduler == nullptr) return;
  std::unique_lock guard(scheduler->lock);
  while (scheduler->queueHead != nullptr || scheduler->ticketsOut > 0) {
    if (!RunOneQueued(scheduler, guard, 0)) Await(scheduler, guard, BlockScheduler::Awaiting::kTickets);
  }
}

}  // namespace txw2
