// SPDX-License-Identifier: BSD-2-Clause
// The registry for builds without Windows: an in-process store of keys and
// values with the platform's calls, and an inspection interface for tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/com_base.h"

struct RegistryKeyTag;
using HKEY = RegistryKeyTag*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

WINAPI_EXPORT(LSTATUS)
RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access, void* security,
                PHKEY result, DWORD* disposition);
WINAPI_EXPORT(LSTATUS) RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// A null or empty name sets the key's default value.
WINAPI_EXPORT(LSTATUS) RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// With a null `data` only the type and size are returned; a buffer below the
// value's size gives ERROR_MORE_DATA with the needed size.
WINAPI_EXPORT(LSTATUS) RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
WINAPI_EXPORT(LSTATUS) RegDeleteTreeA(HKEY key, LPCSTR subKey);
WINAPI_EXPORT(LSTATUS) RegCloseKey(HKEY key);

namespace txw2::platform {

struct TXW2_PLATFORM_EXPORT RegistryValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  // The value as text (REG_SZ without its terminator).
  std::string Text() const;
};

// Key paths are "HKCR\\CLSID\\{...}" style, with the root abbreviated
// (HKCR, HKCU, HKLM); value names "" for the default value.
TXW2_PLATFORM_EXPORT std::vector<std::string> RegistryKeys();
TXW2_PLATFORM_EXPORT bool RegistryHasKey(const std::string& path);
TXW2_PLATFORM_EXPORT bool RegistryGetValue(const std::string& path, const std::string& name, RegistryValue* out);
// Number of key handles opened and not yet closed.
TXW2_PLATFORM_EXPORT int RegistryOpenHandles();
TXW2_PLATFORM_EXPORT void RegistryClear();

}  // namespace txw2::platform
