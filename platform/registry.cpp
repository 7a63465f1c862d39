// SPDX-License-Identifier: BSD-2-Clause
// The in-process registry: keys by full path (case-insensitive, as on Windows),
// each with named values; handles are heap records naming an open key.
#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

// Keys form no tree in memory: each one is a flat record placed only by its full path, so finding
// the keys below it means matching path prefixes.
struct Key {
  std::string path;                                                                     // as first created
  // The first half of the pair keeps the name's spelling as last set; lookups use the lower-case
  // map key.
  std::map<std::string, std::pair<std::string, txw2::platform::RegistryValue>> values;  // by lower-case name
};

// What a non-root HKEY points to. It holds a path and no pointer to a Key, so deleting the key
// leaves nothing dangling here: later calls look the path up again and either fail or reach a key
// created anew under the same path.
struct OpenKey {
  std::string path;
};

// `lock` guards both the map and the count, and the helpers that take a Store expect it to be
// held. The three roots never get an entry in `keys`.
struct Store {
  std::mutex lock;
  std::map<std::string, Key> keys;  // by lower-case path
  int openHandles = 0;
};

Store& TheStore() {
  static Store store;
  return store;
}

std::string Lower(std::string text) {
  // The parameter is unsigned because tolower is undefined for negative values, which a plain char
  // above 0x7F can have.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The path a handle names, or "" for a handle that is not valid.
std::string PathOf(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return "HKCR";
  if (key == HKEY_CURRENT_USER) return "HKCU";
  if (key == HKEY_LOCAL_MACHINE) return "HKLM";
  if (key == nullptr) return "";
  // Any other value is taken to be a record made by NewHandle, so the handle must not have been
  // closed yet.
  return reinterpret_cast<OpenKey*>(key)->path;
}

// An empty path counts as a root too, so callers rule out an empty base before they ask Exists.
bool IsRoot(const std::string& path) { return path.find('\\') == std::string::npos; }

// Backslashes at both ends of the subkey are dropped: "HKCR" and "\CLSID\" give "HKCR\CLSID". A
// null, empty or all-backslash subkey gives the base itself.
std::string Join(const std::string& base, LPCSTR subKey) {
  std::string path = base;
  if (subKey == nullptr) return path;
  std::string rest = subKey;
  while (!rest.empty() && rest.front() == '\\') rest.erase(rest.begin());
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  if (!rest.empty()) path += "\\" + rest;
  return path;
}

bool Exists(Store& store, const std::string& path) { return IsRoot(path) || store.keys.count(Lower(path)) != 0; }

// The record belongs to the caller from here on, until RegCloseKey deletes it and takes the count
// back down.
HKEY NewHandle(Store& store, const std::string& path) {
  ++store.openHandles;
  return reinterpret_cast<HKEY>(new OpenKey{path});
}

}  // namespace

WINAPI_EXPORT(LSTATUS)
RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, PHKEY result, DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  std::string base = PathOf(key);
  // A handle whose key was deleted is refused here, so the loop below never brings its base back.
  if (base.empty() || !Exists(store, base)) return ERROR_INVALID_HANDLE;
  std::string path = Join(base, subKey);
  // Taken before the loop, after which the path exists in every case.
  bool created = !Exists(store, path);
  // Create every missing key on the way down.
  for (size_t at = base.size();;) {
    // With base "HKCR" and path "HKCR\CLSID\{x}", the search starts at 5, finds the separator at
    // 10 and makes "HKCR\CLSID"; the next search finds none, so the whole path is made and the
    // loop ends.
    size_t next = path.find('\\', at + 1);
    std::string partial = path.substr(0, next);
    if (!Exists(store, partial)) store.keys[Lower(partial)].path = partial;
    if (next == std::string::npos) break;
    at = next;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(store, path);
  return ERROR_SUCCESS;
}

WINAPI_EXPORT(LSTATUS) RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  std::string base = PathOf(key);
  if (base.empty()) return ERROR_INVALID_HANDLE;
  std::string path = Join(base, subKey);
  if (!Exists(store, path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(store, path);
  return ERROR_SUCCESS;
}

WINAPI_EXPORT(LSTATUS) RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  std::string path = PathOf(key);
  // A root has no record that could hold values.
  if (path.empty() || IsRoot(path)) return ERROR_INVALID_HANDLE;
  auto found = store.keys.find(Lower(path));
  if (found == store.keys.end()) return ERROR_INVALID_HANDLE;  // deleted while open
  std::string valueName = name ? name : "";
  // Creates the value or reuses the one whose name differs only in case; type and data are then
  // replaced as a whole.
  auto& slot = found->second.values[Lower(valueName)];
  slot.first = valueName;
  slot.second.type = type;
  slot.second.data.assign(data, data + size);
  return ERROR_SUCCESS;
}

WINAPI_EXPORT(LSTATUS) RegQueryValueExA(HKEY key, LPCSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  std::string path = PathOf(key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  auto found = store.keys.find(Lower(path));
  // Reached for a key deleted while open and also for a root, which has no record.
  if (found == store.keys.end()) return ERROR_FILE_NOT_FOUND;
  auto value = found->second.values.find(Lower(name ? name : ""));
  if (value == found->second.values.end()) return ERROR_FILE_NOT_FOUND;
  const auto& stored = value->second.second;
  if (type) *type = stored.type;
  auto needed = static_cast<DWORD>(stored.data.size());
  // With 5 bytes stored and room for 4, `*size` becomes 5 and `data` stays untouched, but the type
  // has already been returned.
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  // An empty value may have a null data pointer, which memcpy must not be given.
  if (data != nullptr && needed != 0) std::memcpy(data, stored.data.data(), needed);
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

WINAPI_EXPORT(LSTATUS) RegDeleteTreeA(HKEY key, LPCSTR subKey) {
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  std::string base = PathOf(key);
  if (base.empty()) return ERROR_INVALID_HANDLE;
  std::string path = Lower(Join(base, subKey));
  if (!Exists(store, path)) return ERROR_FILE_NOT_FOUND;
  std::string prefix = path + "\\";
  // The backslash that ends the prefix spares siblings: deleting "hkcr\a" takes "hkcr\a\b" but not
  // "hkcr\ab". The key itself does not match either and is handled after the loop.
  for (auto it = store.keys.begin(); it != store.keys.end();) {
    it = it->first.compare(0, prefix.size(), prefix) == 0 ? store.keys.erase(it) : std::next(it);
  }
  // Without a subkey the key itself stays, emptied of its values.
  if (subKey == nullptr || Join("", subKey).empty()) {
    // For a root nothing is found, and emptying the tree below it was all there was to do.
    auto self = store.keys.find(path);
    if (self != store.keys.end()) self->second.values.clear();
  } else {
    store.keys.erase(path);
  }
  return ERROR_SUCCESS;
}

WINAPI_EXPORT(LSTATUS) RegCloseKey(HKEY key) {
  // Root handles are constants with no record behind them, so they are neither counted nor
  // deleted.
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  --store.openHandles;
  delete reinterpret_cast<OpenKey*>(key);
  return ERROR_SUCCESS;
}

namespace txw2::platform {

// Only trailing zero bytes are dropped, however many there are; one inside the data stays in the
// text.
std::string RegistryValue::Text() const {
  std::string text(data.begin(), data.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::vector<std::string> RegistryKeys() {
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  std::vector<std::string> paths;
  // The order is that of the lower-case paths, the spelling that of each key's creation.
  for (const auto& [lower, key] : store.keys) paths.push_back(key.path);
  return paths;
}

// Unlike Exists, this answers false for a bare root such as "HKCR", since it looks only for a
// record.
bool RegistryHasKey(const std::string& path) {
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  return store.keys.count(Lower(path)) != 0;
}

bool RegistryGetValue(const std::string& path, const std::string& name, RegistryValue* out) {
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  auto found = store.keys.find(Lower(path));
  if (found == store.keys.end()) return false;
  auto value = found->second.values.find(Lower(name));
  if (value == found->second.values.end()) return false;
  // A copy, so the result stays valid after the lock is released and the value changes.
  if (out) *out = value->second.second;
  return true;
}

int RegistryOpenHandles() {
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  return store.openHandles;
}

// Open handles keep their records and stay counted, as their holders still have to close them.
void RegistryClear() {
  Store& store = TheStore();
  std::lock_guard guard(store.lock);
  store.keys.clear();
}

}  // namespace txw2::platform
