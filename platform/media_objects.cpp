// SPDX-License-Identifier: BSD-2-Clause
// Media types, memory buffers and samples.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/attribute_store.h"

namespace txw2::platform {
namespace {

// Implements the objects that carry media between a host and a transform: a format description, a
// block of bytes, and a sample that groups blocks with times and attributes. The format and the
// sample build on the shared attribute store, while a buffer holds only its bytes and their
// length. A sample keeps references to its buffers and reads them through Lock and Unlock when
// they are joined or copied out. The classes are local to this unit, so callers create them
// through the MFCreate functions at the end.
class MediaType final : public AttributesImpl<IMFMediaType> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return QueryAttributes(riid, IID_IMFMediaType, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetMajorType(GUID* major) override {
    if (major == nullptr) return E_POINTER;
    return GetGUID(MF_MT_MAJOR_TYPE, major);
  }
  HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* compressed) override {
    if (compressed == nullptr) return E_POINTER;
    // A failed read, as for an absent attribute, counts as compressed just like a stored 0; only a
    // nonzero value makes the type uncompressed.
    UINT32 independent = 0;
    *compressed = FAILED(GetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, &independent)) || independent == 0;
    return S_OK;
  }
  // Each check stands alone, and an attribute that cannot be read on either side leaves its bit
  // clear. S_OK needs all four bits, 1 + 2 + 4 + 8 = 0xF. Any difference gives S_FALSE, which
  // SUCCEEDED also accepts, so callers must look at the exact result or at `flags`.
  HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType* other, DWORD* flags) override {
    if (other == nullptr || flags == nullptr) return E_POINTER;
    *flags = 0;
    GUID mine{}, theirs{};
    if (SUCCEEDED(GetGUID(MF_MT_MAJOR_TYPE, &mine)) && SUCCEEDED(other->GetGUID(MF_MT_MAJOR_TYPE, &theirs)) &&
        mine == theirs) {
      *flags |= MF_MEDIATYPE_EQUAL_MAJOR_TYPES;
    }
    if (SUCCEEDED(GetGUID(MF_MT_SUBTYPE, &mine)) && SUCCEEDED(other->GetGUID(MF_MT_SUBTYPE, &theirs)) &&
        mine == theirs) {
      *flags |= MF_MEDIATYPE_EQUAL_FORMAT_TYPES;
    }
    // One comparison over all items sets both data bits together.
    BOOL same = FALSE;
    if (SUCCEEDED(Compare(other, MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same)) && same) {
      *flags |= MF_MEDIATYPE_EQUAL_FORMAT_DATA | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
    }
    return *flags == 0xF ? S_OK : S_FALSE;
  }
};

// The capacity is fixed at construction and the vector is not resized afterwards, so the pointer
// from Lock stays the same for the life of the buffer. currentLength_ starts at 0 and cannot
// exceed the capacity.
class MemoryBuffer final : public RefCounted<IMFMediaBuffer> {
 public:
  explicit MemoryBuffer(DWORD maxLength) : bytes_(maxLength) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMFMediaBuffer) {
      *ppv = static_cast<IMFMediaBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The mutex covers only this call; it gives no exclusive access to the bytes, so users of the
  // same buffer must coordinate their writes. Locks nest, and each one needs its own Unlock.
  HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) override {
    if (data == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    ++locks_;
    *data = bytes_.data();
    if (maxLength) *maxLength = static_cast<DWORD>(bytes_.size());
    if (currentLength) *currentLength = currentLength_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unlock() override {
    std::lock_guard guard(lock_);
    if (locks_ == 0) return E_FAIL;  // not locked
    --locks_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) override {
    if (length == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    *length = currentLength_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD length) override {
    std::lock_guard guard(lock_);
    if (length > bytes_.size()) return E_INVALIDARG;
    currentLength_ = length;
    return S_OK;
  }
  // Needs no mutex because the size of bytes_ does not change after construction.
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) override {
    if (length == nullptr) return E_POINTER;
    *length = static_cast<DWORD>(bytes_.size());
    return S_OK;
  }

 private:
  // Private, so outside code can neither delete a buffer directly nor place one on the stack.
  ~MemoryBuffer() override = default;

  std::mutex lock_;
  std::vector<BYTE> bytes_;
  DWORD currentLength_ = 0;
  DWORD locks_ = 0;
};

// Guards its fields with the lock_ inherited from the attribute base. TotalLength and Gather do
// not take it themselves and rely on the calling method to hold it.
class Sample final : public AttributesImpl<IMFSample> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return QueryAttributes(riid, IID_IMFSample, ppv);
  }
  HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD* flags) override {
    if (flags == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    *flags = flags_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD flags) override {
    std::lock_guard guard(lock_);
    flags_ = flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* time) override {
    return ReadTime(time_, time, MF_E_NO_SAMPLE_TIMESTAMP);
  }
  HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG time) override {
    std::lock_guard guard(lock_);
    time_ = time;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* duration) override {
    return ReadTime(duration_, duration, MF_E_NO_SAMPLE_DURATION);
  }
  HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG duration) override {
    std::lock_guard guard(lock_);
    duration_ = duration;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* count) override {
    if (count == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    *count = static_cast<DWORD>(buffers_.size());
    return S_OK;
  }
  // Copying the ComRef takes a new reference and Detach passes that one to the caller, who must
  // release it; the sample keeps its own.
  HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) override {
    if (buffer == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    if (index >= buffers_.size()) return E_INVALIDARG;
    *buffer = ComRef<IMFMediaBuffer>(buffers_[index]).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer** buffer) override;
  HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* buffer) override {
    if (buffer == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    // Stores a reference, not a copy, so later changes to the buffer show in the sample. A buffer
    // added twice also counts twice.
    buffers_.push_back(ComRef<IMFMediaBuffer>::Share(buffer));
    return S_OK;
  }
  // Later buffers move down one index, so a caller that removes several should go from the highest
  // index to the lowest.
  HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD index) override {
    std::lock_guard guard(lock_);
    if (index >= buffers_.size()) return E_INVALIDARG;
    buffers_.erase(buffers_.begin() + index);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override {
    std::lock_guard guard(lock_);
    buffers_.clear();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD* length) override {
    if (length == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    return TotalLength(length);
  }
  HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer* buffer) override;

 private:
  HRESULT ReadTime(const std::optional<LONGLONG>& value, LONGLONG* out, HRESULT missing) {
    if (out == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    if (!value) return missing;
    *out = *value;
    return S_OK;
  }
  HRESULT TotalLength(DWORD* length) {
    // Summed in 64 bits because DWORD lengths can overflow together: two of 0x80000000 make
    // 0x100000000, which would wrap to 0 in 32 bits and is refused below.
    uint64_t total = 0;
    for (const auto& buffer : buffers_) {
      DWORD current = 0;
      HRESULT hr = buffer->GetCurrentLength(&current);
      if (FAILED(hr)) return hr;
      total += current;
    }
    if (total > UINT32_MAX) return E_INVALIDARG;
    *length = static_cast<DWORD>(total);
    return S_OK;
  }
  // Appends the current bytes of every buffer at `out`, which holds `capacity`.
  HRESULT Gather(BYTE* out, DWORD capacity, DWORD* written);

  DWORD flags_ = 0;
  // Empty until set, which keeps a real time of 0 apart from no time at all.
  std::optional<LONGLONG> time_;
  std::optional<LONGLONG> duration_;
  std::vector<ComRef<IMFMediaBuffer>> buffers_;
};

// Locks one buffer at a time and unlocks it before the next. On failure `written` is untouched,
// though bytes of earlier buffers may already be in `out`.
HRESULT Sample::Gather(BYTE* out, DWORD capacity, DWORD* written) {
  DWORD offset = 0;
  for (const auto& buffer : buffers_) {
    BYTE* data = nullptr;
    DWORD current = 0;
    HRESULT hr = buffer->Lock(&data, nullptr, &current);
    if (FAILED(hr)) return hr;
    // `offset` never passes `capacity`, so the subtraction cannot wrap, whereas offset + current
    // could. With capacity 100 and offset 60, 40 more bytes fit and 41 are refused.
    if (current > capacity - offset) {
      buffer->Unlock();
      return MF_E_BUFFERTOOSMALL;
    }
    // An empty buffer may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (current != 0) std::memcpy(out + offset, data, current);
    offset += current;
    buffer->Unlock();
  }
  *written = offset;
  return S_OK;
}

HRESULT Sample::ConvertToContiguousBuffer(IMFMediaBuffer** buffer) {
  if (buffer == nullptr) return E_POINTER;
  std::lock_guard guard(lock_);
  if (buffers_.empty()) return E_UNEXPECTED;
  // No copy is made here: the caller gets the sample's own buffer, and writes to it show in the
  // sample.
  if (buffers_.size() == 1) {
    *buffer = ComRef<IMFMediaBuffer>(buffers_[0]).Detach();
    return S_OK;
  }
  // Only sizes the new buffer. If a buffer grows before it is copied, Gather's check against
  // `total` fails the call instead of writing past the end.
  DWORD total = 0;
  HRESULT hr = TotalLength(&total);
  if (FAILED(hr)) return hr;
  ComRef<IMFMediaBuffer> joined;
  hr = MFCreateMemoryBuffer(total, joined.Receive());
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  hr = joined->Lock(&data, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  DWORD written = 0;
  hr = Gather(data, total, &written);
  // Comes before the result check so that a failed Gather does not leave the buffer locked.
  joined->Unlock();
  if (FAILED(hr)) return hr;
  // A new buffer has length 0 and would look empty without this.
  joined->SetCurrentLength(written);
  // Replaced only after the copy succeeded, so the failures above leave the sample's list as it
  // was.
  buffers_.clear();
  buffers_.push_back(joined);
  *buffer = joined.Detach();
  return S_OK;
}

// The length is set only on success, so after a failure the destination may hold new bytes under
// its old length.
HRESULT Sample::CopyToBuffer(IMFMediaBuffer* buffer) {
  if (buffer == nullptr) return E_POINTER;
  std::lock_guard guard(lock_);
  BYTE* data = nullptr;
  DWORD capacity = 0;
  HRESULT hr = buffer->Lock(&data, &capacity, nullptr);
  if (FAILED(hr)) return hr;
  DWORD written = 0;
  hr = Gather(data, capacity, &written);
  buffer->Unlock();
  if (SUCCEEDED(hr)) hr = buffer->SetCurrentLength(written);
  return hr;
}

}  // namespace
}  // namespace txw2::platform

STDAPI MFCreateMediaType(IMFMediaType** type) {
  if (type == nullptr) return E_POINTER;
  *type = new (std::nothrow) txw2::platform::MediaType();
  return *type ? S_OK : E_OUTOFMEMORY;
}

STDAPI MFCreateSample(IMFSample** sample) {
  if (sample == nullptr) return E_POINTER;
  *sample = new (std::nothrow) txw2::platform::Sample();
  return *sample ? S_OK : E_OUTOFMEMORY;
}

// The buffer comes back with capacity `maxLength` but current length 0; whoever fills it must set
// the length.
STDAPI MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer) {
  if (buffer == nullptr) return E_POINTER;
  *buffer = new (std::nothrow) txw2::platform::MemoryBuffer(maxLength);
  return *buffer ? S_OK : E_OUTOFMEMORY;
}
