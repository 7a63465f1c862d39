// SPDX-License-Identifier: BSD-2-Clause
// Heap meter for one test executable: replaces the global operator new and
// delete, counts live bytes, live blocks and the peak, and can make the n-th
// allocation from now fail with std::bad_alloc. Include it from exactly one
// source file of the executable.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace txw2::test::heap {

inline std::atomic<int64_t> g_bytes{0};
inline std::atomic<int64_t> g_peak{0};
inline std::atomic<int64_t> g_blocks{0};
inline std::atomic<int64_t> g_allocations{0};  // allocations made since the start
inline std::atomic<int64_t> g_failAt{0};       // allocation number that fails; 0 for none

inline int64_t LiveBytes() { return g_bytes; }
inline int64_t LiveBlocks() { return g_blocks; }
inline int64_t Allocations() { return g_allocations; }
inline int64_t Peak() { return g_peak; }
// Peak measured from now on, counted above the bytes live now.
inline void ResetPeak() { g_peak = g_bytes.load(); }
// The n-th allocation from now fails (n >= 1); 0 lets every allocation through.
inline void FailAllocation(int64_t n) { g_failAt = n == 0 ? 0 : g_allocations + n; }

inline void* Counted(void* block) {
  if (block == nullptr) return nullptr;
  const int64_t now = g_bytes += static_cast<int64_t>(malloc_usable_size(block));
  ++g_blocks;
  int64_t peak = g_peak;
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return block;
}

inline void Uncounted(void* block) {
  if (block == nullptr) return;
  g_bytes -= static_cast<int64_t>(malloc_usable_size(block));
  --g_blocks;
  std::free(block);
}

// False when this allocation is the one chosen to fail.
inline bool Admit() {
  const int64_t number = ++g_allocations;
  const int64_t failAt = g_failAt;
  return failAt == 0 || number != failAt;
}

inline void* Allocate(size_t size) {
  void* block = Admit() ? Counted(std::malloc(size == 0 ? 1 : size)) : nullptr;
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

inline void* AllocateNothrow(size_t size) noexcept {
  return Admit() ? Counted(std::malloc(size == 0 ? 1 : size)) : nullptr;
}

inline void* AllocateAligned(size_t size, std::align_val_t align) {
  const size_t a = static_cast<size_t>(align);
  void* block = Admit() ? Counted(std::aligned_alloc(a, (size + a - 1) / a * a)) : nullptr;
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace txw2::test::heap

void* operator new(size_t size) { return txw2::test::heap::Allocate(size); }
void* operator new[](size_t size) { return txw2::test::heap::Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return txw2::test::heap::AllocateNothrow(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return txw2::test::heap::AllocateNothrow(size); }
void* operator new(size_t size, std::align_val_t align) { return txw2::test::heap::AllocateAligned(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return txw2::test::heap::AllocateAligned(size, align); }
void operator delete(void* block) noexcept { txw2::test::heap::Uncounted(block); }
void operator delete[](void* block) noexcept { txw2::test::heap::Uncounted(block); }
void operator delete(void* block, size_t) noexcept { txw2::test::heap::Uncounted(block); }
void operator delete[](void* block, size_t) noexcept { txw2::test::heap::Uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { txw2::test::heap::Uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { txw2::test::heap::Uncounted(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { txw2::test::heap::Uncounted(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { txw2::test::heap::Uncounted(block); }
