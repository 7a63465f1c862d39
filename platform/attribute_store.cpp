// SPDX-License-Identifier: BSD-2-Clause
#include "platform/attribute_store.h"

#include <cwchar>
#include <new>

namespace txw2::platform {

// The shared part of QueryInterface; each final class passes its own IID. All accepted IIDs yield
// the same pointer, which COM requires for IUnknown, and it carries a new reference that the
// caller releases. A refused IID sets the pointer to null.
template <class Interface>
HRESULT AttributesImpl<Interface>::QueryAttributes(REFIID riid, REFIID own, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMFAttributes || riid == own) {
    *ppv = static_cast<Interface*>(this);
    this->AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// A linear search in insertion order. The returned pointer goes stale as soon as an item is
// appended or erased, so it must not be kept beyond the lock.
template <class Interface>
AttributeItem* AttributesImpl<Interface>::Find(REFGUID key) {
  for (auto& item : items_) {
    if (item.key == key) return &item;
  }
  return nullptr;
}

// The item for `key`, emptied and retyped, appended when new.
template <class Interface>
AttributeItem& AttributesImpl<Interface>::Slot(REFGUID key, MF_ATTRIBUTE_TYPE type) {
  AttributeItem* item = Find(key);
  // Appending happens only after the search has failed, which keeps every key unique in the list.
  // An existing item keeps its position.
  if (item == nullptr) item = &items_.emplace_back();
  *item = AttributeItem{};
  // The assignment above wiped the key too, so it has to be set again. The wipe also drops the old
  // string, blob or object reference when an attribute changes its type.
  item->key = key;
  item->type = type;
  return *item;
}

// The common path of the typed getters: lock, find, check the type, then run the reader. The
// reader runs under the lock, so the item cannot change or move while it is copied out.
template <class Interface>
template <class Read>
HRESULT AttributesImpl<Interface>::ReadItem(REFGUID key, MF_ATTRIBUTE_TYPE type, Read read) {
  std::lock_guard guard(lock_);
  const AttributeItem* item = Find(key);
  if (item == nullptr) return MF_E_ATTRIBUTENOTFOUND;
  // Types are not converted: a value stored as UINT32 and read with GetUINT64 gives this error,
  // even though both use the same field.
  if (item->type != type) return MF_E_INVALIDTYPE;
  return read(*item);
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) {
  // Does not go through ReadItem, since there is no expected type to check against.
  if (type == nullptr) return E_POINTER;
  std::lock_guard guard(lock_);
  const AttributeItem* item = Find(key);
  if (item == nullptr) return MF_E_ATTRIBUTENOTFOUND;
  *type = item->type;
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE match, BOOL* result) {
  if (theirs == nullptr || result == nullptr) return E_POINTER;
  // Swaps the roles: asking whether all their items are here is the same as asking them whether
  // all of theirs are in this store.
  if (match == MF_ATTRIBUTES_MATCH_THEIR_ITEMS) {
    return theirs->Compare(static_cast<Interface*>(this), MF_ATTRIBUTES_MATCH_OUR_ITEMS, result);
  }
  if (match != MF_ATTRIBUTES_MATCH_OUR_ITEMS && match != MF_ATTRIBUTES_MATCH_ALL_ITEMS) return E_INVALIDARG;
  // The items are copied and the lock released before the other store is called. Two threads
  // comparing the same two stores in opposite directions therefore do not wait for each other's
  // lock.
  std::vector<AttributeItem> ours;
  {
    std::lock_guard guard(lock_);
    ours = items_;
  }
  // The other side may be any implementation of IMFAttributes, so its items are first copied into
  // a local store that can be searched directly.
  ComRef<IMFAttributes> copy;
  HRESULT hr = MFCreateAttributes(copy.Receive(), 0);
  if (FAILED(hr)) return hr;
  hr = theirs->CopyAllItems(copy.Get());
  if (FAILED(hr)) return hr;
  // The cast holds because MFCreateAttributes below creates exactly this class. Find needs no lock
  // here, as no other thread knows the copy.
  auto* mirror = static_cast<Attributes*>(copy.Get());
  *result = TRUE;
  for (const auto& item : ours) {
    const AttributeItem* other = mirror->Find(item.key);
    if (other == nullptr || !ItemsEqual(item, *other)) *result = FALSE;
  }
  UINT32 theirCount = 0;
  mirror->GetCount(&theirCount);
  // Keys are unique, so equal counts together with a match for each of our items mean that the
  // other store has nothing extra.
  if (match == MF_ATTRIBUTES_MATCH_ALL_ITEMS && theirCount != ours.size()) *result = FALSE;
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetUINT32(REFGUID key, UINT32* value) {
  if (value == nullptr) return E_POINTER;
  return ReadItem(key, MF_ATTRIBUTE_UINT32, [&](const AttributeItem& item) {
    *value = static_cast<UINT32>(item.integer);
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetUINT64(REFGUID key, UINT64* value) {
  if (value == nullptr) return E_POINTER;
  return ReadItem(key, MF_ATTRIBUTE_UINT64, [&](const AttributeItem& item) {
    *value = item.integer;
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetDouble(REFGUID key, double* value) {
  if (value == nullptr) return E_POINTER;
  return ReadItem(key, MF_ATTRIBUTE_DOUBLE, [&](const AttributeItem& item) {
    *value = item.real;
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetGUID(REFGUID key, GUID* value) {
  if (value == nullptr) return E_POINTER;
  return ReadItem(key, MF_ATTRIBUTE_GUID, [&](const AttributeItem& item) {
    *value = item.guid;
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetStringLength(REFGUID key, UINT32* length) {
  if (length == nullptr) return E_POINTER;
  // The length excludes the terminator; a buffer for GetString needs one character more.
  return ReadItem(key, MF_ATTRIBUTE_STRING, [&](const AttributeItem& item) {
    *length = static_cast<UINT32>(item.text.size());
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetString(REFGUID key, LPWSTR value, UINT32 capacity, UINT32* length) {
  if (value == nullptr) return E_POINTER;
  return ReadItem(key, MF_ATTRIBUTE_STRING, [&](const AttributeItem& item) {
    // The capacity includes the terminator: a text of 3 characters needs 4. When it is too small,
    // neither the buffer nor the length is written.
    if (item.text.size() + 1 > capacity) return MF_E_BUFFERTOOSMALL;
    std::wmemcpy(value, item.text.c_str(), item.text.size() + 1);
    if (length) *length = static_cast<UINT32>(item.text.size());
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) {
  if (value == nullptr || length == nullptr) return E_POINTER;
  return ReadItem(key, MF_ATTRIBUTE_STRING, [&](const AttributeItem& item) {
    // The copy is in COM task memory and belongs to the caller, who frees it with CoTaskMemFree.
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((item.text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::wmemcpy(copy, item.text.c_str(), item.text.size() + 1);
    *value = copy;
    *length = static_cast<UINT32>(item.text.size());
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetBlobSize(REFGUID key, UINT32* size) {
  if (size == nullptr) return E_POINTER;
  return ReadItem(key, MF_ATTRIBUTE_BLOB, [&](const AttributeItem& item) {
    *size = static_cast<UINT32>(item.blob.size());
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetBlob(REFGUID key, UINT8* buffer, UINT32 capacity, UINT32* size) {
  if (buffer == nullptr) return E_POINTER;
  return ReadItem(key, MF_ATTRIBUTE_BLOB, [&](const AttributeItem& item) {
    if (item.blob.size() > capacity) return MF_E_BUFFERTOOSMALL;
    // An empty blob may have a null data pointer, which must not be handed to memcpy even for 0
    // bytes.
    if (!item.blob.empty()) std::memcpy(buffer, item.blob.data(), item.blob.size());
    if (size) *size = static_cast<UINT32>(item.blob.size());
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) {
  if (buffer == nullptr || size == nullptr) return E_POINTER;
  return ReadItem(key, MF_ATTRIBUTE_BLOB, [&](const AttributeItem& item) {
    // An empty blob still gets 1 byte, so that a null result from the allocator can only mean that
    // memory ran out. The reported size remains 0.
    auto* copy = static_cast<UINT8*>(CoTaskMemAlloc(item.blob.empty() ? 1 : item.blob.size()));
    if (copy == nullptr) return E_OUTOFMEMORY;
    if (!item.blob.empty()) std::memcpy(copy, item.blob.data(), item.blob.size());
    *buffer = copy;
    *size = static_cast<UINT32>(item.blob.size());
    return S_OK;
  });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetUnknown(REFGUID key, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // The stored pointer is never null, because SetUnknown refuses null. The object's QueryInterface
  // runs while the store is locked.
  return ReadItem(key, MF_ATTRIBUTE_IUNKNOWN,
                  [&](const AttributeItem& item) { return item.unknown->QueryInterface(riid, ppv); });
}

template <class Interface>
HRESULT AttributesImpl<Interface>::DeleteItem(REFGUID key) {
  // Deleting a key that is not there also succeeds. The loop ends at the first hit: the erase
  // invalidates the iterator, and no second item can have the same key.
  std::lock_guard guard(lock_);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->key == key) {
      items_.erase(it);
      break;
    }
  }
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::DeleteAllItems() {
  std::lock_guard guard(lock_);
  items_.clear();
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::SetUINT32(REFGUID key, UINT32 value) {
  std::lock_guard guard(lock_);
  // Slot replaces whatever was stored under the key, so setting an attribute never fails over its
  // former type.
  Slot(key, MF_ATTRIBUTE_UINT32).integer = value;
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::SetUINT64(REFGUID key, UINT64 value) {
  std::lock_guard guard(lock_);
  Slot(key, MF_ATTRIBUTE_UINT64).integer = value;
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::SetDouble(REFGUID key, double value) {
  std::lock_guard guard(lock_);
  Slot(key, MF_ATTRIBUTE_DOUBLE).real = value;
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::SetGUID(REFGUID key, REFGUID value) {
  std::lock_guard guard(lock_);
  Slot(key, MF_ATTRIBUTE_GUID).guid = value;
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::SetString(REFGUID key, LPCWSTR value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard guard(lock_);
  Slot(key, MF_ATTRIBUTE_STRING).text = value;
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) {
  // A null buffer is accepted for size 0, which CopyItem may pass when the copied blob is empty.
  if (buffer == nullptr && size != 0) return E_POINTER;
  std::lock_guard guard(lock_);
  Slot(key, MF_ATTRIBUTE_BLOB).blob.assign(buffer, buffer + size);
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::SetUnknown(REFGUID key, IUnknown* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard guard(lock_);
  // Share gives the item its own reference; it is released when the item is overwritten, deleted
  // or destroyed with the store.
  Slot(key, MF_ATTRIBUTE_IUNKNOWN).unknown = ComRef<IUnknown>::Share(value);
  return S_OK;
}

// Keeps the lock after returning, so that several calls can act as one step. It is recursive: the
// locking thread can go on using the store while others wait. Each call needs one UnlockStore on
// the same thread.
template <class Interface>
HRESULT AttributesImpl<Interface>::LockStore() {
  lock_.lock();
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::UnlockStore() {
  lock_.unlock();
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::GetCount(UINT32* count) {
  if (count == nullptr) return E_POINTER;
  std::lock_guard guard(lock_);
  *count = static_cast<UINT32>(items_.size());
  return S_OK;
}

template <class Interface>
HRESULT AttributesImpl<Interface>::CopyAllItems(IMFAttributes* destination) {
  if (destination == nullptr) return E_POINTER;
  // Works from a snapshot, so the lock is not held while the destination is called. It also makes
  // copying a store onto itself work, as the items would otherwise be gone after DeleteAllItems.
  std::vector<AttributeItem> snapshot;
  {
    std::lock_guard guard(lock_);
    snapshot = items_;
  }
  HRESULT hr = destination->DeleteAllItems();
  for (const auto& item : snapshot) {
    // Stops at the first failure and returns it. The destination then holds only the items copied
    // so far, and its former ones are gone.
    if (FAILED(hr)) break;
    hr = CopyItem(item, destination);
  }
  return hr;
}

// A new attribute type needs a case here and in ItemsEqual. Object items are shared, not cloned:
// both stores then refer to the same object.
HRESULT CopyItem(const AttributeItem& item, IMFAttributes* destination) {
  switch (item.type) {
    case MF_ATTRIBUTE_UINT32:
      return destination->SetUINT32(item.key, static_cast<UINT32>(item.integer));
    case MF_ATTRIBUTE_UINT64:
      return destination->SetUINT64(item.key, item.integer);
    case MF_ATTRIBUTE_DOUBLE:
      return destination->SetDouble(item.key, item.real);
    case MF_ATTRIBUTE_GUID:
      return destination->SetGUID(item.key, item.guid);
    case MF_ATTRIBUTE_STRING:
      return destination->SetString(item.key, item.text.c_str());
    case MF_ATTRIBUTE_BLOB:
      return destination->SetBlob(item.key, item.blob.data(), static_cast<UINT32>(item.blob.size()));
    case MF_ATTRIBUTE_IUNKNOWN:
      return destination->SetUnknown(item.key, item.unknown.Get());
  }
  return E_UNEXPECTED;
}

bool ItemsEqual(const AttributeItem& a, const AttributeItem& b) {
  // The same number stored as UINT32 and as UINT64 is therefore not equal.
  if (a.type != b.type) return false;
  switch (a.type) {
    case MF_ATTRIBUTE_UINT32:
    case MF_ATTRIBUTE_UINT64:
      return a.integer == b.integer;
    case MF_ATTRIBUTE_DOUBLE:
      // Ordinary floating-point comparison: a NaN does not equal itself, so a store holding one
      // does not match its own copy.
      return a.real == b.real;
    case MF_ATTRIBUTE_GUID:
      return a.guid == b.guid;
    case MF_ATTRIBUTE_STRING:
      return a.text == b.text;
    case MF_ATTRIBUTE_BLOB:
      return a.blob == b.blob;
    case MF_ATTRIBUTE_IUNKNOWN:
      // Objects are compared by address, not by content.
      return a.unknown.Get() == b.unknown.Get();
  }
  return false;
}

// The template's members are defined in this source file, so they exist only for the interfaces
// listed here. A store over another interface needs its own line, or it will not link.
template class AttributesImpl<IMFAttributes>;
template class AttributesImpl<IMFMediaType>;
template class AttributesImpl<IMFSample>;

}  // namespace txw2::platform

// The size hint is ignored, since the item list grows as needed. When memory runs out the caller's
// pointer is set to null.
STDAPI MFCreateAttributes(IMFAttributes** attributes, UINT32 /*initialSize*/) {
  if (attributes == nullptr) return E_POINTER;
  *attributes = new (std::nothrow) txw2::platform::Attributes();
  return *attributes ? S_OK : E_OUTOFMEMORY;
}
