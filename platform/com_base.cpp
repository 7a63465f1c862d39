// SPDX-License-Identifier: BSD-2-Clause
#include "platform/com_base.h"

#include <cstdio>
#include <cstdlib>

// Backs COM task memory with the C heap and formats GUIDs as text, so a block from CoTaskMemAlloc
// must go back through CoTaskMemFree, which accepts null.
STDAPI_(void*) CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes); }
STDAPI_(void) CoTaskMemFree(void* block) { std::free(block); }

STDAPI_(int) StringFromGUID2(REFGUID guid, LPOLESTR out, int max) {
  constexpr int kLength = 39;  // braces, 32 digits, 4 hyphens, terminator
  if (out == nullptr || max < kLength) return 0;
  char text[kLength];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  // The text is plain ASCII, so widening each char keeps its value; the loop copies the terminator
  // too.
  for (int i = 0; i < kLength; ++i) out[i] = static_cast<wchar_t>(text[i]);
  return kLength;
}
