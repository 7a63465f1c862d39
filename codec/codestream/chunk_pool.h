// SPDX-License-Identifier: BSD-2-Clause
// The pool of 28-byte chunks that holds every code-block stream of a frame.
// Chunks come from a free list; when it is empty a block of 200 chunks is
// allocated and all of them join the list. Blocks stay allocated until the
// pool is released with the codestream, so reading a packet never calls the
// general allocator for small pieces.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/codestream/code_block.h"

namespace txw2 {

inline constexpr int32_t kChunksPerBlock = 200;

struct ChunkBlock;

struct ChunkPool {
  std::unique_ptr<ChunkBlock> blocks;  // every block allocated so far, the newest first
  Chunk* freeList = nullptr;
  int32_t inUse = 0;  // chunks handed out and not yet returned
  int32_t peak = 0;   // largest inUse seen
  int32_t blockCount = 0;

  ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;
  ~ChunkPool();
};

// A chunk with its link cleared (its data bytes are not cleared).
Chunk* TakeChunk(ChunkPool* pool);
// Gives back a whole chain, `first` and every chunk linked after it; none is allowed.
void ReturnChain(ChunkPool* pool, Chunk* first);
// Frees every block; the pool is empty and usable again afterwards.
void ReleaseChunkPool(ChunkPool* pool);

}  // namespace txw2
