// SPDX-License-Identifier: BSD-2-Clause
// DllRegisterServer and DllUnregisterServer: the COM class keys, the transform
// registration and the type library; and the per-user settings read.
#include "transform/registration.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/com_ref.h"
#include "transform/guids.h"
#include "transform/module.h"

namespace txw2 {
namespace {

// Closes a registry key on every path out of a scope.
class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY* Receive() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

HRESULT SetText(HKEY key, const char* name, const char* text) {
  LSTATUS status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                  static_cast<DWORD>(std::strlen(text) + 1));
  return HRESULT_FROM_WIN32(status);
}

HRESULT CreateKey(HKEY parent, const char* path, ScopedKey* key) {
  return HRESULT_FROM_WIN32(RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                            key->Receive(), nullptr));
}

// "CLSID\{...}" with the class id in registry form.
void ClassKeyPath(char (&path)[1024]) {
  wchar_t clsid[40];
  StringFromGUID2(CLSID_TMFDecXWAV, clsid, 40);
  std::snprintf(path, sizeof path, "CLSID\\%ls", clsid);
}

HRESULT RegisterClassKeys() {
  char path[1024];
  ClassKeyPath(path);
  ScopedKey classKey, serverKey;
  HRESULT hr = CreateKey(HKEY_CLASSES_ROOT, path, &classKey);
  if (SUCCEEDED(hr)) hr = SetText(classKey.Get(), nullptr, kFriendlyName);
  if (SUCCEEDED(hr)) hr = CreateKey(classKey.Get(), "InprocServer32", &serverKey);
  if (FAILED(hr)) return hr;
  char module[MAX_PATH];
  DWORD length = GetModuleFileNameA(ModuleHandle(), module, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return E_FAIL;  // unknown, or cut off by the buffer
  hr = SetText(serverKey.Get(), nullptr, module);
  if (SUCCEEDED(hr)) hr = SetText(serverKey.Get(), "ThreadingModel", "Both");
  return hr;
}

HRESULT RegisterTransform() {
  MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, MFVideoFormat_TXW2};
  MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, MFVideoFormat_RGB24};
  wchar_t name[64];
  std::swprintf(name, 64, L"%ls", kFriendlyNameWide);
  return MFTRegister(CLSID_TMFDecXWAV, MFT_CATEGORY_VIDEO_DECODER, name, 0, 1, &input, 1, &output, nullptr);
}

// The type library's outcome is shown, not returned.
void RegisterTypeLibrary() {
  constexpr int kPathLimit = 520;
  char module[kPathLimit] = {};
  GetModuleFileNameA(ModuleHandle(), module, kPathLimit);
  wchar_t widePath[kPathLimit] = {};
  MultiByteToWideChar(CP_ACP, 0, module, -1, widePath, kPathLimit);
  ComRef<ITypeLib> library;
  HRESULT hr = LoadTypeLib(widePath, library.Receive());
  if (SUCCEEDED(hr)) hr = RegisterTypeLib(library.Get(), widePath, nullptr);
  if (FAILED(hr)) {
    char message[kPathLimit + 64];
    std::snprintf(message, sizeof message, "Failed to register type library: %s", module);
    MessageBoxA(nullptr, message, "Error", MB_OK);
  }
}

}  // namespace

std::vector<UINT8> ReadSettingsBlob() {
  ScopedKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return {};
  DWORD type = REG_NONE, size = 0;
  if (RegQueryValueExA(key.Get(), kSettingsValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_BINARY || size == 0) {
    return {};
  }
  std::vector<UINT8> blob(size);
  if (RegQueryValueExA(key.Get(), kSettingsValue, nullptr, &type, blob.data(), &size) != ERROR_SUCCESS ||
      type != REG_BINARY) {
    return {};
  }
  blob.resize(size);
  return blob;
}

}  // namespace txw2

STDAPI DllRegisterServer() {
  HRESULT hr = txw2::RegisterClassKeys();
  if (FAILED(hr)) return hr;
  hr = txw2::RegisterTransform();
  if (FAILED(hr)) return hr;
  txw2::RegisterTypeLibrary();
  return hr;
}

STDAPI DllUnregisterServer() {
  MFTUnregister(txw2::CLSID_TMFDecXWAV);
  char path[1024];
  txw2::ClassKeyPath(path);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, path);
  // A type library is registered under the system kind of the process that
  // registered it ("win32" or "win64"); unregistering under another kind fails
  // and leaves the key behind.
#ifdef _WIN64
  constexpr SYSKIND kSystemKind = SYS_WIN64;
#else
  constexpr SYSKIND kSystemKind = SYS_WIN32;
#endif
  UnRegisterTypeLib(txw2::LIBID_TMFDecXWAVLib, txw2::kTypeLibMajor, txw2::kTypeLibMinor, 0, kSystemKind);
  return S_OK;
}
