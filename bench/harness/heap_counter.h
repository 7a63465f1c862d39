// SPDX-License-Identifier: BSD-2-Clause
// Live and peak heap bytes of the whole process, counted by replacing the C
// allocator's entry points (malloc, calloc, realloc, free and the aligned
// forms) with thin wrappers over glibc's own. operator new and the decoders'
// shared libraries all end up there, so one counter sees every decoder.
// Sanitised builds keep their sanitiser's allocator and report no counts.
#pragma once

#include <cstdint>

namespace txw2::bench {

// False when the counting allocator is not linked in (sanitised builds).
bool HeapCounting();

// Bytes currently allocated (usable sizes) and the highest value since the
// last ResetHeapPeak.
int64_t HeapLive();
int64_t HeapPeak();

// Starts a new peak measurement from the current live amount.
void ResetHeapPeak();

}  // namespace txw2::bench
