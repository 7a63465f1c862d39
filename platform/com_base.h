// SPDX-License-Identifier: BSD-2-Clause
// COM basics for builds without the Windows headers: base types, HRESULT
// values, GUIDs, IUnknown and IClassFactory, task memory and GUID strings.
// Names and signatures follow the platform so that code written against them
// compiles unchanged on Windows, where the real headers are used instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using BYTE = uint8_t;
using UINT8 = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using UINT32 = uint32_t;
using UINT64 = uint64_t;
using ULONG = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using INT32 = int32_t;
using INT64 = int64_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using LCID = uint32_t;
using WCHAR = wchar_t;
using OLECHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPOLESTR = wchar_t*;
using LPCOLESTR = const wchar_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using PVOID = void*;
using REFERENCE_TIME = int64_t;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define WINAPI
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define TXW2_PLATFORM_EXPORT __attribute__((visibility("default")))
#define EXTERN_C extern "C"
// C linkage keeps the name unmangled, so a host can look the entry point up by name, and the
// default visibility keeps it exported even when the module is built with hidden symbols.
#define STDAPI EXTERN_C TXW2_PLATFORM_EXPORT HRESULT STDAPICALLTYPE
#define STDAPI_(type) EXTERN_C TXW2_PLATFORM_EXPORT type STDAPICALLTYPE
#define WINAPI_EXPORT(type) EXTERN_C TXW2_PLATFORM_EXPORT type WINAPI

// Failure codes have the top bit set and do not fit a positive int32_t, so they are written
// unsigned and converted here: 0x80004005 becomes -2147467259.
constexpr HRESULT MakeHresult(uint32_t value) { return static_cast<HRESULT>(value); }

// Only the sign is tested, so S_FALSE (1) counts as success; code that must tell it from S_OK has
// to compare the value itself.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111u);

// Win32 error codes and their HRESULT form.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
// Zero and negative values pass through, so ERROR_SUCCESS stays S_OK and a value that is already a
// failure HRESULT is not wrapped again. A positive code keeps its low 16 bits under facility 7
// with the failure bit set: ERROR_INVALID_PARAMETER, 87 or 0x57, gives 0x80070057, the same value
// as E_INVALIDARG.
constexpr HRESULT HRESULT_FROM_WIN32(LONG error) {
  return error <= 0 ? static_cast<HRESULT>(error)
                    : MakeHresult((static_cast<uint32_t>(error) & 0xFFFFu) | (7u << 16) | 0x80000000u);
}

// The fields add up to 4 + 2 + 2 + 8 = 16 bytes without padding, which is what lets IsEqualGUID
// compare raw memory.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Callers reach these methods by their position in the vtable, so the three must keep this order;
// derived interfaces add their own methods after them.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;  // objects die through Release only
};

// A class that cannot be created as part of an outer object answers a non-null `outer` with
// CLASS_E_NOAGGREGATION.
struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  // Nonzero adds a lock and zero takes one away, so calls must be paired; a lock left behind keeps
  // the server loaded.
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Memory that one side of an interface allocates and the other frees goes through this pair, so
// neither side depends on the other's allocator.
STDAPI_(void*) CoTaskMemAlloc(size_t bytes);
STDAPI_(void) CoTaskMemFree(void* block);
// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal);
// returns the characters written including the terminator, 0 when `max` is too small.
STDAPI_(int) StringFromGUID2(REFGUID guid, LPOLESTR out, int max);

// The entry points an in-process server exports.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
// S_OK allows the host to unload the module; S_FALSE says that objects or locks still need it.
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();
