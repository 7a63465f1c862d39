// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/chunk_pool.h"

namespace txw2 {

struct ChunkBlock {
  ChunkBlock* next;
  Chunk chunks[kChunksPerBlock];
};

ChunkPool::~ChunkPool() { ReleaseChunkPool(this); }

Chunk* TakeChunk(ChunkPool* pool) {
  if (pool->freeList == nullptr) {
    auto* block = new ChunkBlock;
    block->next = pool->blocks;
    pool->blocks = block;
    ++pool->blockCount;
    for (int32_t i = kChunksPerBlock - 1; i >= 0; --i) {
      block->chunks[i].next = pool->freeList;
      pool->freeList = &block->chunks[i];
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
  while (pool->blocks != nullptr) {
    ChunkBlock* next = pool->blocks->next;
    delete pool->blocks;
    pool->blocks = next;
  }
  pool->freeList = nullptr;
  pool->inUse = 0;
  pool->blockCount = 0;
}

}  // namespace txw2
