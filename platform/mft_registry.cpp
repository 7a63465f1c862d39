// SPDX-License-Identifier: BSD-2-Clause
// The transform registry, and the attribute blob format.
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/attribute_store.h"
#include "platform/mf_transform.h"

namespace {

// Keeps an in-memory list of media transforms, and turns attribute stores into flat byte blobs and
// back. The four MFT functions share one Registry and take its lock; MFTEnum and MFTGetInfo copy
// what they need under it and allocate the caller's memory after releasing it. The blob half holds
// no state of its own: Serialise builds the bytes for both blob getters, and
// MFInitAttributesFromBlob reads the same layout back. A change to that layout has to be made in
// Serialise, Payload and the reader together.
struct Registration {
  CLSID clsid;
  GUID category;
  std::wstring name;
  std::vector<MFT_REGISTER_TYPE_INFO> inputs;
  std::vector<MFT_REGISTER_TYPE_INFO> outputs;
};

struct Registry {
  std::mutex lock;
  // Holds at most one entry per clsid, in order of first registration. MFTRegister keeps this
  // true, and MFTUnregister relies on it when it stops at the first match.
  std::vector<Registration> entries;
};

Registry& TheRegistry() {
  // Built on first use, so a registration made from another file's static initialiser finds it
  // ready.
  static Registry registry;
  return registry;
}

// A null pattern or a null subtype matches any type of the pattern's major type.
bool Offers(const std::vector<MFT_REGISTER_TYPE_INFO>& types, const MFT_REGISTER_TYPE_INFO* pattern) {
  if (pattern == nullptr) return true;
  for (const auto& type : types) {
    // A pattern of video with GUID_NULL matches a registered video/H264 type; a pattern of
    // video/NV12 does not.
    if (type.guidMajorType == pattern->guidMajorType &&
        (pattern->guidSubtype == GUID_NULL || type.guidSubtype == pattern->guidSubtype)) {
      return true;
    }
  }
  // An empty list ends here too: a transform registered without types matches a null pattern only.
  return false;
}

// Hands a vector to a COM caller as a CoTaskMemAlloc block, which the caller frees with
// CoTaskMemFree. An empty vector gives a null pointer, a count of 0 and S_OK. T must be trivially
// copyable, since the items are copied as raw bytes.
template <class T>
HRESULT CopyOut(const std::vector<T>& items, T** out, UINT32* count) {
  if (out != nullptr) {
    *out = nullptr;
    if (!items.empty()) {
      *out = static_cast<T*>(CoTaskMemAlloc(items.size() * sizeof(T)));
      if (*out == nullptr) return E_OUTOFMEMORY;
      std::memcpy(*out, items.data(), items.size() * sizeof(T));
    }
  }
  // Reached only once the copy has succeeded, so after E_OUTOFMEMORY the count is left as it was.
  // A caller may pass a null out to ask for the count alone.
  if (count != nullptr) *count = static_cast<UINT32>(items.size());
  return S_OK;
}

}  // namespace

STDAPI MFTRegister(CLSID clsid, GUID category, LPWSTR name, UINT32, UINT32 inputCount,
                   MFT_REGISTER_TYPE_INFO* inputTypes, UINT32 outputCount, MFT_REGISTER_TYPE_INFO* outputTypes,
                   IMFAttributes*) {
  // A null array is accepted with a count of 0, where the assigns below copy an empty range.
  if ((inputCount != 0 && inputTypes == nullptr) || (outputCount != 0 && outputTypes == nullptr)) {
    return E_INVALIDARG;
  }
  // The entry is complete before the lock is taken, which keeps the allocations for the name and
  // the type lists outside it.
  Registration entry{clsid, category, name ? name : L"", {}, {}};
  entry.inputs.assign(inputTypes, inputTypes + inputCount);
  entry.outputs.assign(outputTypes, outputTypes + outputCount);
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  for (auto& existing : registry.entries) {
    if (existing.clsid == clsid) {
      // Overwriting in place keeps the entry's position, and with it the order in which MFTEnum
      // reports it. The category is replaced as well, so a transform can move from one category to
      // another.
      existing = entry;  // registering again replaces the entry
      return S_OK;
    }
  }
  registry.entries.push_back(entry);
  return S_OK;
}

STDAPI MFTUnregister(CLSID clsid) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  for (auto it = registry.entries.begin(); it != registry.entries.end(); ++it) {
    if (it->clsid == clsid) {
      // Erasing invalidates the iterator, so the loop must not go on after this.
      registry.entries.erase(it);
      return S_OK;
    }
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

STDAPI MFTEnum(GUID category, UINT32, MFT_REGISTER_TYPE_INFO* inputType, MFT_REGISTER_TYPE_INFO* outputType,
               IMFAttributes*, CLSID** classIds, UINT32* count) {
  // Both outputs are required here, although CopyOut could do without either.
  if (classIds == nullptr || count == nullptr) return E_POINTER;
  std::vector<CLSID> found;
  {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    for (const auto& entry : registry.entries) {
      // All three conditions must hold. With both patterns null, the category alone decides.
      if (entry.category == category && Offers(entry.inputs, inputType) && Offers(entry.outputs, outputType)) {
        found.push_back(entry.clsid);
      }
    }
  }
  // Runs after the lock is released. No match is a success: the caller gets a null array and a
  // count of 0.
  return CopyOut(found, classIds, count);
}

STDAPI MFTGetInfo(CLSID clsid, LPWSTR* name, MFT_REGISTER_TYPE_INFO** inputTypes, UINT32* inputCount,
                  MFT_REGISTER_TYPE_INFO** outputTypes, UINT32* outputCount, IMFAttributes** attributes) {
  // A private copy of the entry, so that the strings and lists read below stay valid even if
  // another thread unregisters the transform meanwhile.
  Registration entry{};
  {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    bool known = false;
    for (const auto& existing : registry.entries) {
      if (existing.clsid == clsid) {
        entry = existing;
        known = true;
      }
    }
    if (!known) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // Registrations keep no attributes, so the caller is handed a null pointer.
  if (attributes != nullptr) *attributes = nullptr;
  if (name != nullptr) {
    *name = static_cast<wchar_t*>(CoTaskMemAlloc((entry.name.size() + 1) * sizeof(wchar_t)));
    if (*name == nullptr) return E_OUTOFMEMORY;
    // The extra character is the terminator; an unnamed transform therefore yields an allocated
    // empty string, not a null pointer.
    std::wmemcpy(*name, entry.name.c_str(), entry.name.size() + 1);
  }
  HRESULT hr = CopyOut(entry.inputs, inputTypes, inputCount);
  if (SUCCEEDED(hr)) hr = CopyOut(entry.outputs, outputTypes, outputCount);
  return hr;
}

// Attribute blob: a 32-bit item count, then per item its GUID key, its 32-bit
// type, a 32-bit payload size and the payload (integers little-endian, strings
// as UTF-32 without terminator). Interface pointers are not stored.
namespace {

void Append(std::vector<UINT8>* out, const void* data, size_t size) {
  const auto* bytes = static_cast<const UINT8*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

std::vector<UINT8> Payload(const txw2::platform::AttributeItem& item) {
  std::vector<UINT8> payload;
  switch (item.type) {
    case MF_ATTRIBUTE_UINT32: {
      auto value = static_cast<UINT32>(item.integer);
      Append(&payload, &value, sizeof value);
      break;
    }
    case MF_ATTRIBUTE_UINT64:
      Append(&payload, &item.integer, sizeof item.integer);
      break;
    case MF_ATTRIBUTE_DOUBLE:
      Append(&payload, &item.real, sizeof item.real);
      break;
    case MF_ATTRIBUTE_GUID:
      Append(&payload, &item.guid, sizeof item.guid);
      break;
    case MF_ATTRIBUTE_STRING:
      for (wchar_t c : item.text) {
        auto unit = static_cast<uint32_t>(c);
        Append(&payload, &unit, sizeof unit);
      }
      break;
    case MF_ATTRIBUTE_BLOB:
      payload = item.blob;
      break;
    case MF_ATTRIBUTE_IUNKNOWN:
      break;
  }
  return payload;
}

std::vector<UINT8> Serialise(IMFAttributes* attributes) {
  // Copy into a store of ours, whose items can be read in their order.
  txw2::ComRef<IMFAttributes> copy;
  // A failure returns no bytes at all, whereas an empty store gives the 4 bytes of a zero count.
  if (FAILED(MFCreateAttributes(copy.Receive(), 0)) || FAILED(attributes->CopyAllItems(copy.Get()))) return {};
  // The cast is valid because MFCreateAttributes made this object; the caller's own store may be
  // another implementation of the interface.
  auto items = static_cast<txw2::platform::Attributes*>(copy.Get())->Snapshot();
  // Leaves room for the count, which is known only after interface pointers have been skipped. A
  // store with one UINT32 item gives 4 + 16 + 4 + 4 + 4 = 32 bytes.
  std::vector<UINT8> out(sizeof(UINT32));
  UINT32 stored = 0;
  for (const auto& item : items) {
    if (item.type == MF_ATTRIBUTE_IUNKNOWN) continue;
    std::vector<UINT8> payload = Payload(item);
    auto type = static_cast<UINT32>(item.type);
    auto size = static_cast<UINT32>(payload.size());
    Append(&out, &item.key, sizeof item.key);
    Append(&out, &type, sizeof type);
    Append(&out, &size, sizeof size);
    Append(&out, payload.data(), payload.size());
    ++stored;
  }
  std::memcpy(out.data(), &stored, sizeof stored);
  return out;
}

}  // namespace

STDAPI MFGetAttributesAsBlobSize(IMFAttributes* attributes, UINT32* size) {
  if (attributes == nullptr || size == nullptr) return E_POINTER;
  *size = static_cast<UINT32>(Serialise(attributes).size());
  return S_OK;
}

STDAPI MFGetAttributesAsBlob(IMFAttributes* attributes, UINT8* buffer, UINT size) {
  if (attributes == nullptr || buffer == nullptr) return E_POINTER;
  std::vector<UINT8> blob = Serialise(attributes);
  // Checked before the copy, so a buffer that is too small is left untouched. A larger one is
  // filled only up to the blob's size.
  if (blob.size() > size) return MF_E_BUFFERTOOSMALL;
  std::memcpy(buffer, blob.data(), blob.size());
  return S_OK;
}

STDAPI MFInitAttributesFromBlob(IMFAttributes* attributes, const UINT8* buffer, UINT size) {
  if (attributes == nullptr || (buffer == nullptr && size != 0)) return E_POINTER;
  size_t at = 0;
  auto take = [&](void* out, size_t bytes) {
    if (size - at < bytes) return false;
    std::memcpy(out, buffer + at, bytes);
    at += bytes;
    return true;
  };
  UINT32 count = 0;
  if (!take(&count, sizeof count)) return E_INVALIDARG;
  for (UINT32 i = 0; i < count; ++i) {
    GUID key{};
    UINT32 type = 0, length = 0;
    if (!take(&key, sizeof key) || !take(&type, sizeof type) || !take(&length, sizeof length) || size - at < length) {
      return E_INVALIDARG;
    }
    const UINT8* payload = buffer + at;
    at += length;
    HRESULT hr = E_INVALIDARG;
    UINT64 integer = 0;
    double real = 0;
    GUID guid{};
    switch (type) {
      case MF_ATTRIBUTE_UINT32:
        if (length != 4) return E_INVALIDARG;
        std::memcpy(&integer, payload, 4);
        hr = attributes->SetUINT32(key, static_cast<UINT32>(integer));
        break;
      case MF_ATTRIBUTE_UINT64:
        if (length != 8) return E_INVALIDARG;
        std::memcpy(&integer, payload, 8);
        hr = attributes->SetUINT64(key, integer);
        break;
      case MF_ATTRIBUTE_DOUBLE:
        if (length != 8) return E_INVALIDARG;
        std::memcpy(&real, payload, 8);
        hr = attributes->SetDouble(key, real);
        break;
      case MF_ATTRIBUTE_GUID:
        if (length != sizeof guid) return E_INVALIDARG;
        std::memcpy(&guid, payload, sizeof guid);
        hr = attributes->SetGUID(key, guid);
        break;
      case MF_ATTRIBUTE_STRING: {
        if (length % 4 != 0) return E_INVALIDARG;
        std::wstring text;
        for (UINT32 j = 0; j < length; j += 4) {
          uint32_t unit = 0;
          std::memcpy(&unit, payload + j, 4);
          text += static_cast<wchar_t>(unit);
        }
        hr = attributes->SetString(key, text.c_str());
        break;
      }
      case MF_ATTRIBUTE_BLOB:
        hr = attributes->SetBlob(key, payload, length);
        break;
      default:
        return E_INVALIDARG;
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
