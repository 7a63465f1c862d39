// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/chunk_pool.h"

#include <memory>
#include <utility>

namespace txw2 {

struct ChunkBlock {
  std::unique_ptr<ChunkBlock> next;
  Chunk chunks[kChunksPerBlock];
};

ChunkPool::ChunkPool() = default;
ChunkPool::~ChunkPool() { ReleaseChunkPool(this); }

Chunk* TakeChunk(ChunkPool* pool) {
  if (pool->freeList == nullptr) {
    auto block = std::make_unique_for_overwrite<ChunkBlock>();  // chunks uninitialised, as handed out
    block->next = std::move(pool->blocks);
    pool->blocks = std::move(block);
    ++pool->blockCount;
    for (int32_t i = kChunksPerBlock - 1; i >= 0; --i) {
      pool->blocks->chunks[i].next = pool->freeList;
      pool->freeList = &pool->blocks->chunks[i];
    }
  }
  Chunk* chunk = pool->freeList;
  pool->freeList = chunk->next;
  chunk->next = nullptr;
  if (++pool->inUse > pool->peak) pool->peak = pool->inUse;
  return chunk;
}

void ReturnChain(ChunkPool* pool, Chunk* first) {
  while (first != nullptr) {
    Chunk* next = first->next;
    first->next = pool->freeList;
    pool->freeList = first;
    --pool->inUse;
    first = next;
  }
}

void ReleaseChunkPool(ChunkPool* pool) {
  // One block at a time: the chain freed by its own links would recurse once a block.
  while (pool->blocks != nullptr) pool->blocks = std::move(pool->blocks->next);
  pool->freeList = nullptr;
  pool->inUse = 0;
  pool->blockCount = 0;
}

}  // namespace txw2
