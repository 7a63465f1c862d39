// SPDX-License-Identifier: BSD-2-Clause
// The forward reader through which every byte of a compressed frame reaches the
// codec, bounded by the frame length.
#pragma once

#include <cstdint>

namespace txw2 {

// Reads never pass `end`. A read at the end sets the sticky endOfData flag and
// yields 0 (never taken for 0xFF); it still counts in `consumed` and in
// `overrun`, so that a later PushBack undoes exactly the reads made. The
// position in the frame is always consumed - overrun bytes from the start.
struct ByteSource {
  uint8_t endOfData = 0;            // nonzero once a read found no more data
  const uint8_t* cursor = nullptr;  // next byte to read; never beyond end
  const uint8_t* end = nullptr;     // one past the last byte of the frame
  int64_t consumed = 0;             // bytes taken since opening, reads at the end included
  int64_t overrun = 0;              // reads made at the end not yet pushed back
};

// A source over `length` bytes at `data`. Every count is 64-bit: a frame may
// be up to 2^32 - 1 bytes long.
void InitByteSource(ByteSource* source, const uint8_t* data, uint32_t length);

inline uint8_t ReadByte(ByteSource* source) {
  ++source->consumed;
  if (source->cursor < source->end) return *source->cursor++;
  source->endOfData = 1;
  ++source->overrun;
  return 0;
}

// Undoes the last read that has not been undone yet.
inline void PushBack(ByteSource* source) {
  --source->consumed;
  if (source->overrun > 0) {
    --source->overrun;
  } else {
    --source->cursor;
  }
}

// Takes `count` bytes into `out`; bytes beyond the end are written as 0 and set
// endOfData. Returns the number of bytes that came from the frame.
int64_t Copy(ByteSource* source, uint8_t* out, int64_t count);

// Passes over `count` bytes as Copy would, without storing them.
int64_t Skip(ByteSource* source, int64_t count);

// Bytes left between the cursor and the end.
inline int64_t BytesLeft(const ByteSource* source) {
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(source->end) - reinterpret_cast<uintptr_t>(source->cursor));
}

}  // namespace txw2
