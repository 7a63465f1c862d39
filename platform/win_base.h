// SPDX-License-Identifier: BSD-2-Clause
// Windows base and user services for builds without the Windows headers:
// critical sections, module handles and file names, character conversion,
// MulDiv, the debugger output and the message box.
#pragma once

#include <pthread.h>

#include "platform/com_base.h"

struct ModuleHandleTag;
using HMODULE = ModuleHandleTag*;  // the module's load address, as on Windows
using HINSTANCE = HMODULE;

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT MB_OK = 0;
inline constexpr int IDOK = 1;
inline constexpr DWORD MAX_PATH = 260;

// A recursive lock, as a Windows critical section is.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};

WINAPI_EXPORT(void) InitializeCriticalSection(CRITICAL_SECTION* section);
WINAPI_EXPORT(void) EnterCriticalSection(CRITICAL_SECTION* section);
WINAPI_EXPORT(void) LeaveCriticalSection(CRITICAL_SECTION* section);
WINAPI_EXPORT(void) DeleteCriticalSection(CRITICAL_SECTION* section);

// Full path of the file the module was loaded from (nullptr: the executable).
// Copies at most `size` characters; on truncation the buffer holds size - 1
// characters and a terminator and the result is `size`.
WINAPI_EXPORT(DWORD) GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// ANSI (here: UTF-8) to wide characters. A `length` of -1 converts through the
// terminator; a `capacity` of 0 asks for the needed count. Returns 0 on failure.
WINAPI_EXPORT(int) MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int capacity);
// number * numerator / denominator with a 64-bit intermediate, rounded half away
// from zero; -1 when the denominator is 0 or the result overflows 32 bits.
WINAPI_EXPORT(int) MulDiv(int number, int numerator, int denominator);
// The debugger output; here it goes to standard error.
WINAPI_EXPORT(void) OutputDebugStringA(LPCSTR text);
// No window system here: the caption and the text go to standard error.
WINAPI_EXPORT(int) MessageBoxA(void* owner, LPCSTR text, LPCSTR caption, UINT type);

// The module's entry: called with DLL_PROCESS_ATTACH when the module is loaded
// into a process and with DLL_PROCESS_DETACH when it is unloaded. Each module
// defines its own; platform/dll_entry.cpp, linked into the module, calls it.
EXTERN_C BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
