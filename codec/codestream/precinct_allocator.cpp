// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/precinct_allocator.h"

#include <cstring>
#include <new>

#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/precinct.h"
#include "codec/codestream/tile_component.h"

namespace txw2 {

namespace {

// The nodes follow the record in the same allocation.
constexpr size_t kRecordBytes = (sizeof(Precinct) + alignof(CodeBlock) - 1) / alignof(CodeBlock) * alignof(CodeBlock);

// Placement new builds only the record; the nodes behind it stay raw memory until ClearRecord
// zeroes them, so a new record must pass through there before use.
Precinct* NewRecord(int32_t nodeCount) {
  void* memory = ::operator new(kRecordBytes + sizeof(CodeBlock) * static_cast<size_t>(nodeCount));
  auto* precinct = new (memory) Precinct;
  precinct->nodeCount = nodeCount;
  precinct->nodes = reinterpret_cast<CodeBlock*>(static_cast<uint8_t*>(memory) + kRecordBytes);
  return precinct;
}

// Serves new and recycled records alike. The size class and node pointer are saved around the
// reset, since they describe the allocation itself and assigning Precinct{} would wipe them.
void ClearRecord(Precinct* precinct) {
  const int32_t nodeCount = precinct->nodeCount;
  CodeBlock* nodes = precinct->nodes;
  *precinct = Precinct{};
  precinct->nodeCount = nodeCount;
  precinct->nodes = nodes;
  std::memset(static_cast<void*>(nodes), 0, sizeof(CodeBlock) * static_cast<size_t>(nodeCount));
}

// Linear search by exact node count. A push_back may move the vector, so a returned pointer holds
// only until the next call that adds a size class.
PrecinctAllocator::FreeList* ListFor(PrecinctAllocator* allocator, int32_t nodeCount) {
  for (auto& list : allocator->freeLists) {
    if (list.nodeCount == nodeCount) return &list;
  }
  allocator->freeLists.push_back({nodeCount, nullptr});
  return &allocator->freeLists.back();
}

}  // namespace

PrecinctAllocator::~PrecinctAllocator() { ReleaseAllocator(this); }

// Cached empty precincts kept while the chunk pool holds no chunks in use.
// Without this bound a frame whose packets store nothing keeps a record for
// every precinct of the tile (with 2 x 2 precincts, hundreds of bytes for every
// four samples).
constexpr int32_t kCachedBudget = 64;

Precinct* TakePrecinct(PrecinctAllocator* allocator, int32_t nodeCount, ChunkPool* chunks) {
  // Each release must take the head off the cached list or this loop would not end; GivePrecinct
  // does that. With no chunks in use, 65 cached records lose one and 64 stay.
  while (allocator->cached != nullptr && chunks != nullptr &&
         (chunks->inUse > 0 || allocator->cachedCount > kCachedBudget)) {
    ReleasePrecinct(chunks, allocator, allocator->cached);
  }
  // Looked up after the loop, because records released there may land on this same list and be
  // reused at once.
  PrecinctAllocator::FreeList* list = ListFor(allocator, nodeCount);
  Precinct* precinct = list->head;
  if (precinct != nullptr) {
    list->head = precinct->link;
  } else {
    precinct = NewRecord(nodeCount);
  }
  ClearRecord(precinct);
  ++allocator->inUse;
  return precinct;
}

void GivePrecinct(PrecinctAllocator* allocator, Precinct* precinct) {
  // Both lists thread through the same link field, so the record has to leave the cached list
  // before link is overwritten below.
  if (precinct->cached) RemoveCached(allocator, precinct);
  PrecinctAllocator::FreeList* list = ListFor(allocator, precinct->nodeCount);
  precinct->link = list->head;
  list->head = precinct;
  --allocator->inUse;
}

void AddCached(PrecinctAllocator* allocator, Precinct* precinct) {
  if (precinct->cached) return;
  precinct->cached = 1;
  precinct->cachedPrev = nullptr;
  precinct->link = allocator->cached;
  if (allocator->cached != nullptr) allocator->cached->cachedPrev = precinct;
  allocator->cached = precinct;
  ++allocator->cachedCount;
}

// A null cachedPrev marks the head, in which case the allocator's own pointer moves on.
void RemoveCached(PrecinctAllocator* allocator, Precinct* precinct) {
  if (!precinct->cached) return;
  if (precinct->cachedPrev != nullptr) {
    precinct->cachedPrev->link = precinct->link;
  } else {
    allocator->cached = precinct->link;
  }
  if (precinct->link != nullptr) precinct->link->cachedPrev = precinct->cachedPrev;
  precinct->cached = 0;
  precinct->link = nullptr;
  precinct->cachedPrev = nullptr;
  --allocator->cachedCount;
}

void ReleaseAllocator(PrecinctAllocator* allocator) {
  for (auto& list : allocator->freeLists) {
    while (list.head != nullptr) {
      // Read before the delete, as the link lives inside the freed memory.
      Precinct* next = list.head->link;
      list.head->~Precinct();
      ::operator delete(static_cast<void*>(list.head));
      list.head = next;
    }
  }
  allocator->freeLists.clear();
}

}  // namespace txw2
