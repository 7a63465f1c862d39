// SPDX-License-Identifier: BSD-2-Clause
// Precinct records (the record, its code-block array and its tag trees in one
// allocation) recycled through one free list per node count, and the list of
// cached empty precincts, which are released before a record is handed out
// while the chunk pool has chunks in use (a budget of 0).
#pragma once

#include <cstdint>
#include <vector>

namespace txw2 {

struct Precinct;
struct ChunkPool;

struct PrecinctAllocator {
  struct FreeList {
    int32_t nodeCount;
    Precinct* head;
  };
  std::vector<FreeList> freeLists;
  Precinct* cached = nullptr;  // cached empty precincts, doubly linked
  int32_t inUse = 0;           // records handed out and not yet given back
  int32_t cachedCount = 0;

  PrecinctAllocator() = default;
  PrecinctAllocator(const PrecinctAllocator&) = delete;
  PrecinctAllocator& operator=(const PrecinctAllocator&) = delete;
  ~PrecinctAllocator();
};

// A record of `nodeCount` nodes, cleared (all fields and nodes 0). Cached empty
// precincts are released first while `chunks` has chunks in use.
Precinct* TakePrecinct(PrecinctAllocator* allocator, int32_t nodeCount, ChunkPool* chunks);
// Puts a record back on its free list.
void GivePrecinct(PrecinctAllocator* allocator, Precinct* precinct);
void AddCached(PrecinctAllocator* allocator, Precinct* precinct);
void RemoveCached(PrecinctAllocator* allocator, Precinct* precinct);
// Frees every record on the free lists (records in use are not touched).
void ReleaseAllocator(PrecinctAllocator* allocator);

}  // namespace txw2
