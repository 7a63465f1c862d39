// SPDX-License-Identifier: BSD-2-Clause
#include "codec/common/line_pool.h"

#include <cassert>
#include <cstddef>
#include <memory>

namespace txw2 {
namespace {

// Packs line records and raw areas into one buffer by summing rounded sizes first and handing out
// consecutive offsets afterwards. Reserving only grows a counter, FinalisePool turns the total
// into storage and ends the sizing phase, and binding advances a second counter through the
// buffer.
constexpr int64_t RoundUp8(int64_t n) { return (n + 7) & ~int64_t{7}; }
constexpr int64_t RoundDown4(int64_t n) { return n & ~int64_t{3}; }

}  // namespace

int64_t LineBlockBytes(int32_t width, bool sixteenBit) {
  const int64_t w = width;
  // Reserve and bind amounts are equal for every width, so records bound in
  // reservation order never overlap: 16-bit round_up_8(2w + 16) + 8 equals
  // (round_down_4(w + 11) + 4) * 2, float round_up_8(4w + 32) + 8 equals
  // (((w + 9) | 1) + 1) * 4.
  return sixteenBit ? (RoundDown4(w + 11) + 4) * 2 : (((w + 9) | 1) + 1) * 4;
}

void ReserveLine(LinePool& pool, LineRecord& record, int32_t width, bool sixteenBit) {
  assert(pool.sizing);
  const int64_t w = width;
  // Width 5 takes RoundUp8(26) + 8 = 40 bytes at 16 bits and RoundUp8(52) + 8 = 64 as float.
  pool.reserved += sixteenBit ? RoundUp8(2 * w + 16) + 8 : RoundUp8(4 * w + 32) + 8;
  record.width = width;
  record.sixteenBit = sixteenBit;
  record.pending = true;
  record.ready = false;
  record.storage = &pool;
}

void ReserveBytes(LinePool& pool, int64_t bytes) {
  assert(pool.sizing);
  pool.reserved += RoundUp8(bytes);
}

bool FinalisePool(LinePool& pool) {
  pool.sizing = false;
  if (pool.reserved > pool.capacity) {
    pool.buffer.reset();
    // Cleared before the range check and the allocation, so a failure in either leaves a capacity
    // that matches the absent buffer.
    pool.capacity = 0;
    if (pool.reserved < 0 || static_cast<uint64_t>(pool.reserved) > PTRDIFF_MAX) return false;
    // Zeroed: margins are read by the vector forms before they are written.
    pool.buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(pool.reserved));
    pool.capacity = pool.reserved;
  }
  return true;
}

void BindLine(LinePool& pool, LineRecord& record) {
  assert(!pool.sizing && record.pending);
  const int64_t bytes = LineBlockBytes(record.width, record.sixteenBit);
  assert(pool.handedOut + bytes <= pool.capacity);
  // The 8 bytes skipped here are the margin before the first sample; 16-bit width 5 then has 40 -
  // 8 - 10 = 22 bytes after its last.
  record.storage = pool.buffer.get() + pool.handedOut + 8;
  pool.handedOut += bytes;
  record.pending = false;
  record.ready = true;
}

void* BindBytes(LinePool& pool, int64_t bytes) {
  assert(!pool.sizing);
  const int64_t rounded = RoundUp8(bytes);
  assert(pool.handedOut + rounded <= pool.capacity);
  void* storage = pool.buffer.get() + pool.handedOut;
  pool.handedOut += rounded;
  return storage;
}

void ReleasePool(LinePool& pool) {
  // Pointers bound from the pool dangle after this; both counters and the phase flag keep their
  // values.
  pool.buffer.reset();
  pool.capacity = 0;
}

}  // namespace txw2
