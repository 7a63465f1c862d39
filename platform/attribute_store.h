// SPDX-License-Identifier: BSD-2-Clause
// The attribute store behind every Media Foundation object of this platform:
// ordered items keyed by GUID, guarded by one recursive lock so that objects
// can be shared between threads, as the platform's objects can.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com_ref.h"
#include "platform/mf_objects.h"
#include "platform/ref_counted.h"

namespace txw2::platform {

struct AttributeItem {
  GUID key{};
  MF_ATTRIBUTE_TYPE type = MF_ATTRIBUTE_UINT32;
  UINT64 integer = 0;
  double real = 0;
  GUID guid{};
  std::wstring text;
  std::vector<UINT8> blob;
  ComRef<IUnknown> unknown;
};

// Implements IMFAttributes on top of `Interface` (IMFAttributes or one of the
// interfaces derived from it), with the reference count of the object.
template <class Interface>
class AttributesImpl : public RefCounted<Interface> {
 public:
  HRESULT STDMETHODCALLTYPE GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE match, BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID key, UINT32* value) override;
  HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, UINT64* value) override;
  HRESULT STDMETHODCALLTYPE GetDouble(REFGUID key, double* value) override;
  HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) override;
  HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID key, UINT32* length) override;
  HRESULT STDMETHODCALLTYPE GetString(REFGUID key, LPWSTR value, UINT32 capacity, UINT32* length) override;
  HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) override;
  HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID key, UINT32* size) override;
  HRESULT STDMETHODCALLTYPE GetBlob(REFGUID key, UINT8* buffer, UINT32 capacity, UINT32* size) override;
  HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) override;
  HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID key, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID key) override;
  HRESULT STDMETHODCALLTYPE DeleteAllItems() override;
  HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT32 value) override;
  HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID key, UINT64 value) override;
  HRESULT STDMETHODCALLTYPE SetDouble(REFGUID key, double value) override;
  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) override;
  HRESULT STDMETHODCALLTYPE SetString(REFGUID key, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) override;
  HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID key, IUnknown* value) override;
  HRESULT STDMETHODCALLTYPE LockStore() override;
  HRESULT STDMETHODCALLTYPE UnlockStore() override;
  HRESULT STDMETHODCALLTYPE GetCount(UINT32* count) override;
  HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes* destination) override;

 protected:
  virtual ~AttributesImpl() = default;
  // Answers IUnknown, IMFAttributes and `Interface` with its own IID.
  HRESULT QueryAttributes(REFIID riid, REFIID own, void** ppv);

  std::recursive_mutex lock_;

 public:
  // The item for `key` or nullptr; the caller holds the store's lock or owns
  // the only reference.
  AttributeItem* Find(REFGUID key);
  std::vector<AttributeItem> Snapshot() {
    std::lock_guard guard(lock_);
    return items_;
  }

 private:
  AttributeItem& Slot(REFGUID key, MF_ATTRIBUTE_TYPE type);
  template <class Read>
  HRESULT ReadItem(REFGUID key, MF_ATTRIBUTE_TYPE type, Read read);

  std::vector<AttributeItem> items_;
};

// The plain attribute store of MFCreateAttributes.
class Attributes final : public AttributesImpl<IMFAttributes> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return QueryAttributes(riid, IID_IMFAttributes, ppv);
  }
};

// Copies one item into another store through its public interface.
HRESULT CopyItem(const AttributeItem& item, IMFAttributes* destination);
bool ItemsEqual(const AttributeItem& a, const AttributeItem& b);

}  // namespace txw2::platform
