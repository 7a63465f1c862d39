// SPDX-License-Identifier: BSD-2-Clause
// The per-user settings value HKEY_CURRENT_USER\Software\tmfDecXWAV
// "Attributes": the transform reads it on construction and must come up
// working whatever the value holds. A value the user had is put back.
#include <vector>

#include "tests/windows/host_checks.h"

namespace txw2::wintest {
namespace {

// Puts one per-user registry value through a series of states and checks after each that a newly
// created transform still answers basic queries. CheckSettings copies the user's value first,
// removes the key, then tries a bare key and six stored values before putting the copy back. The
// registry is what links the steps: Store writes it and the next CoCreateInstance meets it. An
// early return between Save and Restore would leave a test value in the user's settings.
constexpr wchar_t kSettingsKey[] = L"Software\\tmfDecXWAV";
constexpr wchar_t kSettingsValue[] = L"Attributes";

// Restore tells three starting states apart: a value, a key without the value, and no key at all.
struct SavedValue {
  bool keyExisted = false;
  bool present = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

SavedValue Save() {
  SavedValue saved;
  saved.keyExisted = KeyExists(HKEY_CURRENT_USER, kSettingsKey);
  DWORD size = 0;
  // Passing no buffer asks only for the type and size; the second call fetches the bytes.
  if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kSettingsValue, RRF_RT_ANY, &saved.type, nullptr, &size) ==
      ERROR_SUCCESS) {
    saved.bytes.resize(size);
    saved.present = RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kSettingsValue, RRF_RT_ANY, &saved.type,
                                 saved.bytes.data(), &size) == ERROR_SUCCESS;
    // The second call writes back the count it copied, which for text can be less than the first
    // answer, so the excess is cut off.
    saved.bytes.resize(size);
  }
  return saved;
}

bool Store(DWORD type, const std::vector<BYTE>& bytes) {
  return RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kSettingsValue, type, bytes.data(),
                         static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

void Restore(const SavedValue& saved) {
  if (saved.present) {
    Store(saved.type, saved.bytes);
  } else if (saved.keyExisted) {
    // The key was there without the value, so only the value goes.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kSettingsValue);
  } else {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  }
}

// A transform created with the value as it stands works and goes away cleanly.
bool CreatesWorkingTransform() {
  ComRef<IMFTransform> transform;
  if (FAILED(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                              reinterpret_cast<void**>(transform.Receive())))) {
    return false;
  }
  DWORD inputs = 0, outputs = 0;
  MFT_INPUT_STREAM_INFO info{};
  // No type has been set on this object, so the input size must still be zero.
  return SUCCEEDED(transform->GetStreamCount(&inputs, &outputs)) && inputs == 1 &&
         SUCCEEDED(transform->GetInputStreamInfo(0, &info)) && info.cbSize == 0;
}

// A well-formed attribute blob, as MFGetAttributesAsBlob writes one.
std::vector<BYTE> AttributeBlob() {
  ComRef<IMFAttributes> attributes;
  std::vector<BYTE> blob;
  UINT32 size = 0;
  if (FAILED(MFCreateAttributes(attributes.Receive(), 2))) return blob;
  attributes->SetUINT32(MF_MT_INTERLACE_MODE, 2);
  attributes->SetGUID(MF_MT_SUBTYPE, kSubtypeTxw2);
  if (FAILED(MFGetAttributesAsBlobSize(attributes.Get(), &size))) return blob;
  blob.resize(size);
  // Clearing on failure keeps a zero-filled vector from passing the caller's check for an empty
  // blob.
  if (FAILED(MFGetAttributesAsBlob(attributes.Get(), blob.data(), size))) blob.clear();
  return blob;
}

// CODECAPI_AVDecNumWorkerThreads, also the attribute of the thread count.
constexpr GUID kWorkerThreads = {0x9561C3E8, 0xEA9E, 0x4435, {0x9B, 0x1E, 0xA9, 0x3E, 0x69, 0x18, 0x94, 0xD8}};

// An attribute blob holding one thread count.
std::vector<BYTE> ThreadCountBlob(UINT32 count) {
  ComRef<IMFAttributes> attributes;
  std::vector<BYTE> blob;
  UINT32 size = 0;
  if (FAILED(MFCreateAttributes(attributes.Receive(), 1))) return blob;
  attributes->SetUINT32(kWorkerThreads, count);
  if (FAILED(MFGetAttributesAsBlobSize(attributes.Get(), &size))) return blob;
  blob.resize(size);
  if (FAILED(MFGetAttributesAsBlob(attributes.Get(), blob.data(), size))) blob.clear();
  return blob;
}

// The thread count a new transform's attribute store holds, or -1 for none
// (or no transform).
int64_t StoredThreadCount() {
  ComRef<IMFTransform> transform;
  ComRef<IMFAttributes> store;
  UINT32 count = 0;
  if (FAILED(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                              reinterpret_cast<void**>(transform.Receive()))) ||
      FAILED(transform->GetAttributes(store.Receive())) || FAILED(store->GetUINT32(kWorkerThreads, &count))) {
    return -1;
  }
  return count;
}

}  // namespace

void CheckSettings() {
  BeginSection("per-user settings");
  SavedValue saved = Save();

  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  TXW2_CHECK(CreatesWorkingTransform());  // no key
  HKEY key = nullptr;
  if (TXW2_CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 nullptr) == ERROR_SUCCESS)) {
    RegCloseKey(key);
  }
  TXW2_CHECK(CreatesWorkingTransform());  // a key without the value

  std::vector<BYTE> blob = AttributeBlob();
  TXW2_CHECK(!blob.empty());
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {"attribute blob", REG_BINARY, blob},
      {"junk bytes", REG_BINARY, {0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x02, 0x03}},
      {"blob claiming more items than it holds", REG_BINARY, {0x40, 0, 0, 0, 0, 0, 0, 0}},
      {"empty binary", REG_BINARY, {}},
      {"text", REG_SZ, {'j', 0, 'u', 0, 'n', 0, 'k', 0, 0, 0}},
      {"number", REG_DWORD, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    bool stored = Store(c.type, c.bytes);
    if (!TXW2_CHECK(stored && CreatesWorkingTransform())) Note("   settings case: %s\n", c.what);
  }
  // A thread count the settings hold loads when valid; beyond the ceiling
  // (four per processor, at most 256) it is dropped and the default stays.
  const struct {
    UINT32 count;
    int64_t stored;
  } counts[] = {{3, 3}, {100000, -1}, {0x7FFFFFFF, -1}};
  for (const auto& c : counts) {
    bool stored = Store(REG_BINARY, ThreadCountBlob(c.count));
    if (!TXW2_CHECK(stored && CreatesWorkingTransform() && StoredThreadCount() == c.stored)) {
      Note("   settings thread count: %u\n", static_cast<unsigned>(c.count));
    }
  }
  TXW2_CHECK_HR(TheModule().canUnloadNow(), S_OK);
  Restore(saved);
}

}  // namespace txw2::wintest
