// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/byte_source.h"

#include <cstring>

namespace txw2 {

// Bounds bulk reads by the frame: Skip alone moves the cursor and books any shortfall, and Copy
// calls it, then fills its output from the cursor position saved beforehand.
void InitByteSource(ByteSource* source, const uint8_t* data, uint32_t length) {
  *source = ByteSource{};
  source->cursor = data;
  source->end = data == nullptr ? data : data + length;
}

int64_t Skip(ByteSource* source, int64_t count) {
  if (count <= 0) return 0;
  const int64_t available = BytesLeft(source);
  const int64_t taken = count < available ? count : available;
  source->cursor += taken;
  // The full count is booked: with 3 bytes left, a Skip of 5 adds 5 to consumed and 2 to overrun,
  // so their difference still gives the position.
  source->consumed += count;
  if (taken < count) {
    source->endOfData = 1;
    source->overrun += count - taken;
  }
  return taken;
}

int64_t Copy(ByteSource* source, uint8_t* out, int64_t count) {
  if (count <= 0) return 0;
  const uint8_t* from = source->cursor;
  const int64_t taken = Skip(source, count);
  if (taken > 0) std::memcpy(out, from, static_cast<size_t>(taken));
  if (taken < count) std::memset(out + taken, 0, static_cast<size_t>(count - taken));
  return taken;
}

}  // namespace txw2
