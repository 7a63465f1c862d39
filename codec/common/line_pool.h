// SPDX-License-Identifier: BSD-2-Clause
// Line storage of one frame decode: a bump allocator used in two phases.
// Every user first reserves what it will need; the pool then makes one
// allocation, and every user binds its storage in the order it reserved.
#pragma once

#include <cstdint>
#include <memory>

namespace txw2 {

struct LinePool;

// One line of samples of one component.
struct LineRecord {
  int32_t width = 0;        // samples
  bool sixteenBit = false;  // 16-bit signed samples; else 32-bit
  bool pending = false;     // reserved, not yet bound
  bool ready = false;       // bound (or marked filled by the line engine)
  void* storage = nullptr;  // the pool while pending; the first sample once bound

  int16_t* Samples16() const { return static_cast<int16_t*>(storage); }
  float* SamplesFloat() const { return static_cast<float*>(storage); }
  int32_t* Samples32() const { return static_cast<int32_t*>(storage); }
};

// Sizes are 64-bit: a declared picture may ask for more than 32 bits can count,
// and such a pool is refused whole instead of being allocated short.
struct LinePool {
  bool sizing = true;
  int64_t reserved = 0;
  int64_t handedOut = 0;
  int64_t capacity = 0;
  std::unique_ptr<uint8_t[]> buffer;
};

// Bytes a record of `width` samples takes in the pool, for reserve and bind alike:
// 8 bytes before the first sample and at least 16 (16-bit) or 32 (float) after the last.
int64_t LineBlockBytes(int32_t width, bool sixteenBit);

// Reserves a record of `width` samples; the record becomes pending.
void ReserveLine(LinePool& pool, LineRecord& record, int32_t width, bool sixteenBit);
// Reserves `bytes` of raw storage (rounded up to 8) for a user that carves it itself.
void ReserveBytes(LinePool& pool, int64_t bytes);
// Ends the sizing phase: one allocation of everything reserved. False, with no
// storage to bind, when the reservation is more than this process can address.
bool FinalisePool(LinePool& pool);
// Binds a pending record to the next block of the buffer.
void BindLine(LinePool& pool, LineRecord& record);
// Hands out `bytes` (rounded up to 8) of raw storage reserved with ReserveBytes.
void* BindBytes(LinePool& pool, int64_t bytes);
// Frees the buffer.
void ReleasePool(LinePool& pool);

}  // namespace txw2
