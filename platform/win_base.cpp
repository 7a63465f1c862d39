// SPDX-License-Identifier: BSD-2-Clause
#include "platform/win_base.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

WINAPI_EXPORT(void) InitializeCriticalSection(CRITICAL_SECTION* section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // The default mutex type need not let its owner lock it again; the recursive type does, and
  // needs one unlock for each lock.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

WINAPI_EXPORT(void) EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(&section->mutex); }
WINAPI_EXPORT(void) LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(&section->mutex); }
WINAPI_EXPORT(void) DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(&section->mutex); }

WINAPI_EXPORT(DWORD) GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  std::string path;
  if (module == nullptr) {
    char self[4096];
    // readlink writes no terminator, so the path is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 0;
    path.assign(self, static_cast<size_t>(length));
  } else {
    // dladdr finds the module that contains an address, which works because an HMODULE is the load
    // address.
    Dl_info info{};
    if (dladdr(module, &info) == 0 || info.dli_fname == nullptr) return 0;
    path = info.dli_fname;
  }
  // Equality counts as truncation because the terminator needs a place: a path of 10 characters
  // with `size` 10 yields 9 characters and returns 10, while `size` 11 takes it whole and also
  // returns 10.
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

namespace {

// Decodes one UTF-8 sequence at text[*at]; invalid bytes become U+FFFD.
wchar_t DecodeUtf8(const unsigned char* text, int length, int* at) {
  unsigned lead = text[(*at)++];
  // The lead byte's high bits give the number of bytes that follow: 110 one, 1110 two, 11110
  // three. A continuation byte in lead position gives -1.
  int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  // The shifted mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three extra
  // bytes. E2 82 AC thus becomes 0x2, 0x82 and finally 0x20AC.
  unsigned value = extra == 0 ? lead : lead & (0x3Fu >> extra);
  for (int i = 0; i < extra; ++i) {
    // The offending byte is not consumed, so it starts the next character: C3 41 gives U+FFFD and
    // then "A".
    if (*at >= length || (text[*at] & 0xC0) != 0x80) return 0xFFFD;
    value = (value << 6) | (text[(*at)++] & 0x3Fu);
  }
  return static_cast<wchar_t>(value);
}

}  // namespace

WINAPI_EXPORT(int) MultiByteToWideChar(UINT, DWORD, LPCSTR text, int length, LPWSTR out, int capacity) {
  if (text == nullptr || capacity < 0) return 0;
  // The added 1 converts the terminator as well, so "ab" counts as 3. With an explicit length no
  // terminator is added.
  if (length < 0) length = static_cast<int>(std::strlen(text)) + 1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int written = 0;
  for (int at = 0; at < length;) {
    wchar_t character = DecodeUtf8(bytes, length, &at);
    if (capacity != 0) {
      // Characters that did fit have already been written to `out` by then.
      if (written >= capacity) return 0;  // the buffer is too small
      out[written] = character;
    }
    ++written;
  }
  return written;
}

WINAPI_EXPORT(int) MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  // Widened before the sign change, since negating INT32_MIN would overflow an int.
  int64_t half = (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator) / 2;
  bool negative = (product < 0) != (denominator < 0);
  // Rounding works on magnitudes and the sign is put back afterwards: -7 * 1 / 2 gives (7 + 1) / 2
  // = 4, then -4.
  int64_t magnitude = (product < 0 ? -product : product) + half;
  int64_t quotient = magnitude / (denominator < 0 ? -static_cast<int64_t>(denominator) : denominator);
  int64_t result = negative ? -quotient : quotient;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}

WINAPI_EXPORT(void) OutputDebugStringA(LPCSTR text) {
  if (text != nullptr) std::fputs(text, stderr);
}

WINAPI_EXPORT(int) MessageBoxA(void*, LPCSTR text, LPCSTR caption, UINT) {
  // A null string must not reach %s, so it prints as empty.
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  return IDOK;
}
