// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/gather_segments.h"

namespace txw2 {
namespace {

// Reads a code-block stream from its first chunk up to the writer's position
// (the cursor chunk and offset at hand-over) or the end of the chain.
class StreamReader {
 public:
  explicit StreamReader(const CodeBlock* block)
      : chunk_(block->firstChunk),
        endChunk_(block->cursorChunk),
        endOffset_(block->cursorChunk != nullptr ? block->cursorOffset : kChunkDataBytes) {}

  // The next byte, or -1 at the end of the stream.
  int32_t Byte() {
    if (!Ready()) return -1;
    return chunk_->data[offset_++];
  }

  // Copies up to count bytes; returns how many there were.
  int32_t Copy(uint8_t* out, int32_t count) {
    int32_t done = 0;
    while (done < count && Ready()) {
      const int32_t limit = chunk_ == endChunk_ ? endOffset_ : kChunkDataBytes;
      int32_t take = limit - offset_;
      if (take > count - done) take = count - done;
      for (int32_t i = 0; i < take; ++i) out[done + i] = chunk_->data[offset_ + i];
      offset_ += take;
      done += take;
    }
    return done;
  }

 private:
  // Moves to the next chunk when the current one is used up; false at the end.
  bool Ready() {
    while (chunk_ != nullptr) {
      const int32_t limit = chunk_ == endChunk_ ? endOffset_ : kChunkDataBytes;
      if (offset_ < limit) return true;
      if (chunk_ == endChunk_) return false;
      chunk_ = chunk_->next;
      offset_ = 0;
    }
    return false;
  }

  const Chunk* chunk_;
  const Chunk* endChunk_;
  int32_t endOffset_;
  int32_t offset_ = 0;
};

// Reads the segment records of one packet contribution into passLengths from
// pass `first`: each record's first pass gets its length, further passes 0.
// Returns the pass after the last one recorded, or -1 when the stream ends
// inside the records or holds a record without passes.
int32_t ReadRecords(StreamReader* reader, CodeBlockJob* job, int32_t first, int32_t totalPasses) {
  int32_t pass = first;
  bool more = true;
  while (more) {
    const int32_t high = reader->Byte();
    const int32_t low = reader->Byte();
    const int32_t count = reader->Byte();
    if (high < 0 || low < 0 || count <= 0) return -1;
    more = (high & 0x80) != 0;
    const int32_t length = ((high & 0x7F) << 8) | low;
    for (int32_t k = 0; k < count && pass < totalPasses; ++k) {
      job->passLengths[pass++] = k == 0 ? length : 0;
    }
  }
  return pass;
}

}  // namespace

void GatherSegments(CodeBlockJob* job, CodeBlock* block, int32_t layerLimit) {
  job->missingPlanes = block->zeroPlanes;
  job->passCount = 0;
  if (!EverIncluded(block) || block->passes == kPassesDropped || block->firstChunk == nullptr) return;
  const int32_t totalBytes = block->dataLength;
  const int32_t totalPasses = block->passes;
  ReserveJobData(job, totalBytes, totalPasses);

  StreamReader reader(block);
  int32_t copied = 0;
  int32_t pass = 0;
  while (pass < totalPasses) {
    const int32_t high = reader.Byte();
    const int32_t low = reader.Byte();
    if (low < 0 || ((high << 8) | low) >= layerLimit) return;
    const int32_t end = ReadRecords(&reader, job, pass, totalPasses);
    if (end < 0) return;
    for (; pass < end; ++pass) {
      const int32_t length = job->passLengths[pass];
      if (length > totalBytes - copied) return;
      if (reader.Copy(job->data + copied, length) < length) return;
      copied += length;
      job->passCount = pass + 1;
    }
  }
}

}  // namespace txw2
