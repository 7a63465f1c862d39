// SPDX-License-Identifier: BSD-2-Clause
// Strings, type libraries read from a module's exported resource, and their
// registration in the registry.
#include "platform/ole_automation.h"

#include <dlfcn.h>
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/ref_counted.h"
#include "platform/registry.h"
#include "platform/win_base.h"

// Provides length-prefixed strings, and type libraries that are read from a loaded module and
// recorded in the registry. LoadTypeLib copies a module's exported description into a TypeLib,
// which owns one TypeInfo per described type; all of them share the library's reference count.
// RegisterTypeLib writes the library's path and interfaces under HKEY_CLASSES_ROOT, LoadRegTypeLib
// finds that path again and passes it to LoadTypeLib, and UnRegisterTypeLib removes the keys.
// GuidText and VersionKey spell the key names for all three, so they have to agree on any change.
STDAPI_(BSTR) SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::wcslen(text);
  // One block holds the 4-byte length, the characters and a terminator. With a 4-byte wchar_t,
  // "abc" takes 4 + 4 * 4 = 20 bytes and the prefix says 12.
  auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (length + 1) * sizeof(wchar_t)));
  if (block == nullptr) return nullptr;
  block[0] = static_cast<uint32_t>(length * sizeof(wchar_t));  // byte length, as on Windows
  auto* chars = reinterpret_cast<wchar_t*>(block + 1);
  std::wmemcpy(chars, text, length + 1);
  // The caller gets the address after the prefix, so the string reads as an ordinary wide string
  // but must be freed with SysFreeString.
  return chars;
}

STDAPI_(void) SysFreeString(BSTR text) {
  // Steps back over the prefix to the address that malloc returned.
  if (text != nullptr) std::free(reinterpret_cast<uint32_t*>(text) - 1);
}

STDAPI_(UINT) SysStringLen(BSTR text) {
  // Turns the stored byte length into characters: 12 / 4 = 3 for "abc". A null string counts as
  // empty.
  return text == nullptr ? 0 : (reinterpret_cast<uint32_t*>(text) - 1)[0] / sizeof(wchar_t);
}

namespace {

// Encodes wide text as UTF-8, taking each wchar_t as a whole code point. A null pointer gives an
// empty string, which RegisterTypeLib relies on for a null helpDir.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    auto c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes, with the upper bits in the first: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes: U+1F600 becomes F0 9F 98 80.
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string GuidText(REFGUID guid) {
  // The braced form is 38 characters plus a terminator, so 40 are enough.
  wchar_t wide[40];
  StringFromGUID2(guid, wide, 40);
  return Narrow(wide);
}

// Both numbers are written in hexadecimal, so version 1.10 becomes "1.a". The longest result,
// "ffff.ffff", fits the buffer.
std::string VersionKey(WORD major, WORD minor) {
  char text[16];
  std::snprintf(text, sizeof text, "%x.%x", major, minor);
  return text;
}

// Creates the key, with any parents it lacks, and stores one string in it. A null name sets the
// key's default value.
HRESULT SetKeyText(HKEY root, const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
  // Closed before the status is examined, so the handle is released even when setting the value
  // failed.
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// Gives a caller its own string, to be freed with SysFreeString.
BSTR Copy(const std::wstring& text) { return SysAllocString(text.c_str()); }

class TypeLib;

// Describes one type of a library. It has no reference count of its own: a reference to it is a
// reference to the library, which keeps every sibling alive too.
class TypeInfo final : public ITypeInfo {
 public:
  TypeInfo(TypeLib* owner, const TypeInfoResource& resource, UINT index)
      : owner_(owner),
        kind_(resource.kind),
        guid_(resource.guid),
        name_(resource.name ? resource.name : L""),
        help_(resource.helpString ? resource.helpString : L""),
        flags_(resource.typeFlags),
        index_(index) {}
  // Needed because the library deletes its types through unique_ptr, while the destructor of
  // ITypeInfo is protected and not virtual.
  virtual ~TypeInfo() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
      *ppv = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // A type information lives as long as its library and counts in it.
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attributes) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (names == nullptr || ids == nullptr) return E_INVALIDARG;
    // Every id gets a defined value, even though the call reports failure.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;  // the interfaces described here have no members of their own
  }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, DWORD* helpContext,
                                             BSTR* helpFile) override {
    // Types have no members here, so only MEMBERID_NIL, the type itself, can be documented.
    if (member != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
    // Each output is optional; the two texts are fresh copies that belong to the caller.
    if (name) *name = Copy(name_);
    if (docString) *docString = Copy(help_);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** library, UINT* index) override;
  // Matches the new in GetTypeAttr, so it must be given only attributes obtained there.
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attributes) override { delete attributes; }

  TYPEKIND Kind() const { return kind_; }
  REFGUID Guid() const { return guid_; }
  const std::wstring& Name() const { return name_; }

 private:
  // A plain pointer on purpose: the library owns this object and outlives it, and a counted
  // reference back would keep both alive forever.
  TypeLib* owner_;
  TYPEKIND kind_;
  GUID guid_;
  std::wstring name_;
  std::wstring help_;
  WORD flags_;
  UINT index_;
};

// Owns copies of all the texts and types of a TypeLibResource, so it does not depend on the module
// it came from. The count starts at 1, and that first reference belongs to whoever created the
// object.
class TypeLib final : public txw2::platform::RefCounted<ITypeLib> {
 public:
  explicit TypeLib(const TypeLibResource& resource)
      : libId_(resource.libId),
        major_(resource.majorVersion),
        minor_(resource.minorVersion),
        name_(resource.name ? resource.name : L""),
        help_(resource.helpString ? resource.helpString : L"") {
    for (UINT i = 0; i < resource.typeCount; ++i) {
      // The type receives its position, which GetContainingTypeLib later reports as its index.
      types_.push_back(std::make_unique<TypeInfo>(this, resource.types[i], i));
    }
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeLib) {
      *ppv = static_cast<ITypeLib*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return static_cast<UINT>(types_.size()); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (info == nullptr) return E_INVALIDARG;
    if (index >= types_.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = types_[index].get();
    // Counts the reference handed out for the type, whose own AddRef would arrive at this same
    // counter.
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (info == nullptr) return E_INVALIDARG;
    // A linear search; if two types share a GUID, the first in resource order is returned.
    for (auto& type : types_) {
      if (type->Guid() == guid) {
        *info = type.get();
        AddRef();
        return S_OK;
      }
    }
    *info = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(int index, BSTR* name, BSTR* docString, DWORD* helpContext,
                                             BSTR* helpFile) override {
    if (index != MEMBERID_NIL) {
      // The sign is tested before the cast, which would turn a negative index into a huge one.
      if (index < 0 || static_cast<size_t>(index) >= types_.size()) return TYPE_E_ELEMENTNOTFOUND;
      return types_[index]->GetDocumentation(MEMBERID_NIL, name, docString, helpContext, helpFile);
    }
    if (name) *name = Copy(name_);
    if (docString) *docString = Copy(help_);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }

  REFGUID LibId() const { return libId_; }
  WORD Major() const { return major_; }
  WORD Minor() const { return minor_; }
  const std::wstring& Help() const { return help_; }
  const std::vector<std::unique_ptr<TypeInfo>>& Types() const { return types_; }

 private:
  // Private, so a library can only be destroyed by its final Release and not by a stray delete or
  // a local variable.
  ~TypeLib() override = default;

  GUID libId_;
  WORD major_;
  WORD minor_;
  std::wstring name_;
  std::wstring help_;
  std::vector<std::unique_ptr<TypeInfo>> types_;
};

// Defined here because the class TypeLib has to be complete before its methods can be called.
ULONG TypeInfo::AddRef() { return owner_->AddRef(); }
ULONG TypeInfo::Release() { return owner_->Release(); }

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** attributes) {
  if (attributes == nullptr) return E_INVALIDARG;
  // The braces zero the structure, so lcid, cFuncs and cVars are reported as 0.
  auto* result = new (std::nothrow) TYPEATTR{};
  if (result == nullptr) return E_OUTOFMEMORY;
  result->guid = guid_;
  result->typekind = kind_;
  result->cImplTypes = kind_ == TKIND_COCLASS || kind_ == TKIND_DISPATCH ? 1 : 0;
  result->wTypeFlags = flags_;
  result->wMajorVerNum = owner_->Major();
  result->wMinorVerNum = owner_->Minor();
  *attributes = result;
  return S_OK;
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** library, UINT* index) {
  if (library == nullptr) return E_INVALIDARG;
  *library = owner_;
  owner_->AddRef();
  if (index) *index = index_;
  return S_OK;
}

}  // namespace

STDAPI LoadTypeLib(LPCOLESTR file, ITypeLib** library) {
  if (file == nullptr || library == nullptr) return E_INVALIDARG;
  *library = nullptr;
  std::string path = Narrow(file);
  // First asks for a module that is already loaded, and only loads it if there is none. Either way
  // a successful dlopen takes a reference, which the one dlclose below gives back.
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (module == nullptr) module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (module == nullptr) return TYPE_E_CANTLOADLIBRARY;
  auto* resource = static_cast<const TypeLibResource*>(dlsym(module, kTypeLibResourceSymbol));
  HRESULT hr = TYPE_E_CANTLOADLIBRARY;
  // A module without the symbol is reported like one that cannot be loaded, and is still closed.
  if (resource != nullptr) {
    // The description is copied: the module may go when it is closed below.
    *library = new (std::nothrow) TypeLib(*resource);
    hr = *library ? S_OK : E_OUTOFMEMORY;
  }
  dlclose(module);
  return hr;
}

STDAPI LoadRegTypeLib(REFGUID libId, WORD major, WORD minor, LCID lcid, ITypeLib** library) {
  if (library == nullptr) return E_INVALIDARG;
  *library = nullptr;
  char locale[16];
  // An lcid of 0 gives "0", the locale under which RegisterTypeLib records the path; the number is
  // hexadecimal, so 1033 gives "409".
  std::snprintf(locale, sizeof locale, "%x", static_cast<unsigned>(lcid));
  std::string path = "HKCR\\TypeLib\\" + GuidText(libId) + "\\" + VersionKey(major, minor) + "\\" + locale + "\\win32";
  txw2::platform::RegistryValue value;
  if (!txw2::platform::RegistryGetValue(path, "", &value)) return TYPE_E_LIBNOTREGISTERED;
  std::string file = value.Text();
  // One wide character per byte plus a terminator is enough, as decoding does not yield more
  // characters than bytes.
  std::vector<wchar_t> wide(file.size() + 1);
  // The length of -1 converts the terminator too, so even an empty text returns 1 and a result of
  // 0 means failure.
  if (MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide.data(), static_cast<int>(wide.size())) == 0) {
    return TYPE_E_LIBNOTREGISTERED;
  }
  return LoadTypeLib(wide.data(), library);
}

STDAPI RegisterTypeLib(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  auto* lib = dynamic_cast<TypeLib*>(library);
  if (lib == nullptr || fullPath == nullptr) return E_INVALIDARG;
  const std::string libKey = "TypeLib\\" + GuidText(lib->LibId());
  const std::string versionKey = libKey + "\\" + VersionKey(lib->Major(), lib->Minor());
  HRESULT hr = SetKeyText(HKEY_CLASSES_ROOT, versionKey, nullptr, Narrow(lib->Help().c_str()));
  if (SUCCEEDED(hr)) hr = SetKeyText(HKEY_CLASSES_ROOT, versionKey + "\\0\\win32", nullptr, Narrow(fullPath));
  if (SUCCEEDED(hr)) hr = SetKeyText(HKEY_CLASSES_ROOT, versionKey + "\\FLAGS", nullptr, "0");
  if (SUCCEEDED(hr)) hr = SetKeyText(HKEY_CLASSES_ROOT, versionKey + "\\HELPDIR", nullptr, Narrow(helpDir));
  for (const auto& type : lib->Types()) {
    if (FAILED(hr)) break;
    if (type->Kind() != TKIND_DISPATCH && type->Kind() != TKIND_INTERFACE) continue;
    const std::string interfaceKey = "Interface\\" + GuidText(type->Guid());
    hr = SetKeyText(HKEY_CLASSES_ROOT, interfaceKey, nullptr, Narrow(type->Name().c_str()));
    if (SUCCEEDED(hr)) {
      hr = SetKeyText(HKEY_CLASSES_ROOT, interfaceKey + "\\ProxyStubClsid32", nullptr,
                      "{00020424-0000-0000-C000-000000000046}");
    }
    if (SUCCEEDED(hr)) hr = SetKeyText(HKEY_CLASSES_ROOT, interfaceKey + "\\TypeLib", nullptr, GuidText(lib->LibId()));
    if (SUCCEEDED(hr)) {
      hr = SetKeyText(HKEY_CLASSES_ROOT, interfaceKey + "\\TypeLib", "Version", VersionKey(lib->Major(), lib->Minor()));
    }
  }
  return hr;
}

STDAPI UnRegisterTypeLib(REFGUID libId, WORD major, WORD minor, LCID, SYSKIND) {
  const std::string libText = GuidText(libId);
  const std::string versionKey = "TypeLib\\" + libText + "\\" + VersionKey(major, minor);
  // Leaves everything alone, interfaces included, unless this very version is registered.
  if (!txw2::platform::RegistryHasKey("HKCR\\" + versionKey)) return TYPE_E_REGISTRYACCESS;
  // Interfaces whose TypeLib key names this library go with it.
  for (const std::string& path : txw2::platform::RegistryKeys()) {
    const std::string prefix = "HKCR\\Interface\\";
    const std::string suffix = "\\TypeLib";
    // The length test stops prefix and suffix from sharing a backslash. "HKCR\Interface\TypeLib"
    // has 22 characters, fewer than 15 + 8, yet passes both comparisons; cutting it would leave
    // "Interface", the parent of all interfaces.
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    txw2::platform::RegistryValue value;
    if (txw2::platform::RegistryGetValue(path, "", &value) && value.Text() == libText) {
      // Drops "HKCR\" (5 characters) and the suffix, leaving "Interface\{guid}", so the whole
      // interface key goes. Deleting inside the loop is possible because RegistryKeys returned a
      // copy of the paths.
      RegDeleteTreeA(HKEY_CLASSES_ROOT, path.substr(5, path.size() - 5 - suffix.size()).c_str());
    }
  }
  RegDeleteTreeA(HKEY_CLASSES_ROOT, versionKey.c_str());
  bool othersLeft = false;
  const std::string libPrefix = "HKCR\\TypeLib\\" + libText + "\\";
  // The list is fetched anew, since the earlier one still names the version just deleted.
  for (const std::string& path : txw2::platform::RegistryKeys()) {
    if (path.size() > libPrefix.size() && strncasecmp(path.c_str(), libPrefix.c_str(), libPrefix.size()) == 0) {
      othersLeft = true;
    }
  }
  // The library's own key goes only with its last version; while 1.1 is registered, removing 1.0
  // leaves it in place.
  if (!othersLeft) RegDeleteTreeA(HKEY_CLASSES_ROOT, ("TypeLib\\" + libText).c_str());
  return S_OK;
}
