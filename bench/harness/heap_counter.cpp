// SPDX-License-Identifier: BSD-2-Clause
#include "bench/harness/heap_counter.h"

#include <atomic>

#if !defined(TXW2_SANITIZED)
#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

// glibc's allocator under its internal names; the wrappers below take the
// public names, and symbol interposition routes every caller through them.
extern "C" {
// The wrappers must call these names: a call to malloc from inside the replacement malloc would
// recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
}
#endif

namespace txw2::bench {
namespace {

// Constant initialisation makes both counters valid before any static constructor allocates.
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};

}  // namespace

#if !defined(TXW2_SANITIZED)
namespace {

// Counts the usable size, which may exceed the request. Removed asks the same question of the same
// block, so additions and subtractions cancel.
void Added(void* pointer) {
  if (pointer == nullptr) return;
  const int64_t size = static_cast<int64_t>(malloc_usable_size(pointer));
  const int64_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
  int64_t high = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads high, so the loop ends once this value is stored or another thread
  // has recorded one at least as large.
  while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
}

void Removed(void* pointer) {
  if (pointer != nullptr) live.fetch_sub(static_cast<int64_t>(malloc_usable_size(pointer)), std::memory_order_relaxed);
}

}  // namespace

bool HeapCounting() { return true; }
#else
bool HeapCounting() { return false; }
#endif

int64_t HeapLive() { return live.load(std::memory_order_relaxed); }
int64_t HeapPeak() { return peak.load(std::memory_order_relaxed); }
void ResetHeapPeak() { peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace txw2::bench

#if !defined(TXW2_SANITIZED)
using txw2::bench::Added;
using txw2::bench::Removed;

extern "C" {

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  Added(p);
  return p;
}

void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  Added(p);
  return p;
}

void* realloc(void* pointer, size_t size) {
  // The old block is counted out first, since its size cannot be queried once realloc has released
  // it.
  Removed(pointer);
  void* p = __libc_realloc(pointer, size);
  // A failed realloc keeps the old block.
  Added(p != nullptr || size == 0 ? p : pointer);
  return p;
}

void free(void* pointer) {
  Removed(pointer);
  __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  Added(p);
  return p;
}

// Going through memalign counts the block once; the same holds for the other aligned forms below.
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  // Accepts powers of two no smaller than a pointer: 24 is refused because 24 & 23 is 16. Errors
  // are returned as codes and leave the output pointer untouched.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t size) { return memalign(4096, size); }

// Rounds the size up to whole 4096-byte pages: 5000 becomes 8192.
void* pvalloc(size_t size) { return memalign(4096, (size + 4095) & ~size_t{4095}); }

}  // extern "C"
#endif
