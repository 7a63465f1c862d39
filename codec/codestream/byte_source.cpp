#include "codec/codestream/byte_source.h"

#include <cstring>

namespace txw2 {

void InitByteSource(ByteSource* source, const uint8_t* data, uint32_t length) {
  *source = ByteSource{};
  source->cursor = data;
  source->end = data == nullptr ? data : data + length;
}

int32_t Copy(ByteSource* source, uint8_t* out, int32_t count) {
  if (count <= 0) return 0;
  int32_t available = BytesLeft(source);
  int32_t taken = count < available ? count : available;
  std::memcpy(out, source->cursor, static_cast<size_t>(taken));
  if (taken < count) std::memset(out + taken, 0, static_cast<size_t>(count - taken));
  source->cursor += taken;
  source->consumed += count;
  if (taken < count) {
    source->endOfData = 1;
    source->overrun += count - taken;
  }
  return taken;
}

int32_t Skip(ByteSource* source, int32_t count) {
  if (count <= 0) return 0;
  int32_t available = BytesLeft(source);
  int32_t taken = count < available ? count : available;
  source->cursor += taken;
  source->consumed += count;
  if (taken < count) {
    source->endOfData = 1;
    source->overrun += count - taken;
  }
  return taken;
}

}  // namespace txw2
