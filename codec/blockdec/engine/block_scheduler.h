// SPDX-License-Identifier: BSD-2-Clause
// Tier-1 of a frame spread over worker threads. The decoding thread keeps
// tier-2 and the hand-over to itself, in codestream order; each code-block it
// hands over (or peeks at ahead of its turn) becomes a task: its coded bytes
// and pass lengths, private to it, and where its decoded window goes in the
// band's ring of lines. Workers lent by a TaskRunner decode the block and
// convert it into those lines; they hold no tier-2 record. Tasks are recycled
// and their number is capped, so the memory of a decode stays bounded.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "codec/blockdec/dequant/dequantise.h"
#include "codec/blockdec/entropy/mq_decoder.h"
#include "codec/codestream/code_block_job.h"
#include "codec/common/task_runner.h"

namespace txw2 {

// One code-block row's worth of a band's lines, with the tasks still to run
// into it. `pending` is guarded by the scheduler's lock.
struct BandRowSlot {
  void** lines = nullptr;  // the band's nominal code-block height of lines
  int32_t pending = 0;     // submitted tasks into these lines not yet done
  int32_t blockRow = -1;   // the code-block row whose early tasks it holds
  int32_t peeked = 0;      // leading blocks of that row already submitted
  int32_t peekColumn = 0;  // where the next peeked block's window goes
  int32_t rows = 0;        // the rows that row's blocks deliver (conversions are clipped to it)
};

struct BlockTask {
  CodeBlockJob job;  // the block's tier-1 input; its data and pass lengths are the task's own
  BlockConversion conversion;
  BandRowSlot* slot = nullptr;
  int32_t column = 0;  // first band column of the block's window
  int32_t rows = 0;    // conversion clipped to these rows ...
  int32_t width = 0;   // ... and to this band width
  // When the line engine first needs the block: the top of its code-block
  // row on the component's reference grid. The queue runs the soonest first.
  int64_t due = 0;
  BlockTask* next = nullptr;
};

struct SubbandDecoder;

// The scheduler's lock. It is held for a few list operations at a time, so a
// thread that finds it taken tries again a few times before it sleeps on it:
// a sleeping waiter costs the thread that lets go a wake-up.
class SchedulerMutex {
 public:
  void lock() {
    for (int32_t i = 0; i < kTries; ++i) {
      if (mutex_.try_lock()) return;
    }
    mutex_.lock();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  static constexpr int32_t kTries = 64;
  std::mutex mutex_;
};

struct BlockScheduler {
  BlockScheduler() = default;
  BlockScheduler(const BlockScheduler&) = delete;
  BlockScheduler& operator=(const BlockScheduler&) = delete;
  ~BlockScheduler();  // drains first: no worker outlives it

  TaskRunner* runner = nullptr;
  SchedulerMutex lock;
  std::condition_variable_any changed;  // what the decoding thread waits for has happened
  // What the decoding thread (the only one that waits) waits for: its slot's
  // tasks, a free task, or every ticket back. Workers wake it only then.
  enum class Awaiting { kNothing, kSlot, kTask, kTickets } awaiting = Awaiting::kNothing;
  const BandRowSlot* awaitedSlot = nullptr;
  BlockTask* queueHead = nullptr;  // submitted, not yet started, by `due`
  BlockTask* queueTail = nullptr;
  BlockTask* idle = nullptr;                      // recycled tasks
  std::vector<std::unique_ptr<BlockTask>> tasks;  // every task made, owned
  int32_t taskLimit = 0;
  int32_t queued = 0;   // tasks on the queue
  int32_t workers = 0;  // the runner's worker threads
  // Runner tasks not yet returned, and those of them not yet started. A
  // runner task runs queued blocks until the queue is empty; one that starts
  // asks for more while blocks wait, so wake-ups fan out from the workers
  // instead of costing the decoding thread one per block.
  int32_t ticketsOut = 0;
  int32_t ticketsPending = 0;

  // Tier-1 state of each thread: [0] the decoding thread, [w] worker w.
  struct Scratch {
    MqDecoder decoder;
    CodeBlockJob job;  // coefficient and state buffers; borrows the task's input
  };
  std::vector<std::unique_ptr<Scratch>> scratch;

  // The band decoders that take blocks ahead through this scheduler (owned by
  // their engines; used by the decoding thread only).
  std::vector<SubbandDecoder*> bands;
};

// A scheduler over `runner`'s workers, or none when there is no runner or it
// has no workers (the decode then runs on the calling thread only).
std::unique_ptr<BlockScheduler> CreateBlockScheduler(TaskRunner* runner);

// Grows every thread's tier-1 buffers to hold a code-block of height x width,
// so that a worker never allocates. Called by the decoding thread while it
// sets up the band decoders.
void ReserveBlockScratch(BlockScheduler* scheduler, int32_t height, int32_t width);
// A recycled or new task, or none when the cap is reached (`wait` false), or
// after running queued tasks on this thread until one is free (`wait` true).
BlockTask* TakeBlockTask(BlockScheduler* scheduler, bool wait);
// Up to `most` free tasks, linked through `next`, without waiting: fewer (or
// none) at the cap.
BlockTask* TakeBlockTasks(BlockScheduler* scheduler, int32_t most);
// A task taken and not submitted goes back.
void ReturnBlockTask(BlockScheduler* scheduler, BlockTask* task);
// Queues the task for a worker; its slot counts it as pending until it has run.
void SubmitBlockTask(BlockScheduler* scheduler, BlockTask* task);
// The same for tasks linked through `next`, under one lock.
void SubmitBlockTasks(BlockScheduler* scheduler, BlockTask* first);
// Returns when every task submitted into `slot` has run; the calling thread
// runs queued tasks meanwhile. Its lines may be read afterwards.
void WaitForSlot(BlockScheduler* scheduler, BandRowSlot* slot);
// Returns when no task is queued or running and every runner task has come
// back: after it, nothing the tasks wrote or read is touched by a worker.
void DrainBlockScheduler(BlockScheduler* scheduler);

}  // namespace txw2
