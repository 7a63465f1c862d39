// SPDX-License-Identifier: BSD-2-Clause
// CMFDecXWAV: the decode thread count. A host sets it through ICodecAPI
// (CODECAPI_AVDecNumWorkerThreads) or in the attribute store under the same
// GUID; both are the one stored value. No value, or 1, is the one-thread
// decode (no worker threads); -1 is one thread per processor; N > 1 is N
// threads, the calling thread among them, up to MaxThreadSetting(). SetValue
// refuses a count beyond that; one the host wrote into the store itself (or
// the settings blob held) is refused when read, in the trace, and the count
// in use before stays.

#include "support/trace.h"
#include "transform/guids.h"
#include "transform/mf_dec_xwav.h"

namespace txw2 {
namespace {

bool IsThreadCount(const GUID* api) { return *api == kDecNumWorkerThreads; }

// The signed count a host passed, or false for a VARIANT of another type.
bool CountOf(const VARIANT& value, int32_t* count) {
  switch (value.vt) {
    case VT_UI4:
      *count = static_cast<int32_t>(value.ulVal);
      return true;
    case VT_I4:
      *count = static_cast<int32_t>(value.lVal);
      return true;
    case VT_UINT:
      *count = static_cast<int32_t>(value.uintVal);
      return true;
    case VT_INT:
      *count = static_cast<int32_t>(value.intVal);
      return true;
    default:
      return false;
  }
}

void SetCount(VARIANT* value, int32_t count) {
  value->vt = VT_UI4;
  value->ulVal = static_cast<ULONG>(count);
}

}  // namespace

int32_t CMFDecXWAV::DecodeThreads() {
  UINT32 stored = 0;
  if (!attributes_ || FAILED(attributes_->GetUINT32(kDecNumWorkerThreads, &stored))) {
    decodeThreads_ = 1;
    return 1;
  }
  const int32_t threads = ThreadsForSetting(static_cast<int32_t>(stored));
  if (threads >= 1) {
    decodeThreads_ = threads;
  } else if (!refusedThreads_ || *refusedThreads_ != stored) {
    // Said once per value, not for every frame.
    refusedThreads_ = stored;
    Trace("thread count %d refused (1 to %d, or -1); decoding with %d\n", static_cast<int>(stored),
          static_cast<int>(MaxThreadSetting()), static_cast<int>(decodeThreads_));
  }
  return decodeThreads_;
}

bool CMFDecXWAV::ReferenceArithmeticAsked() {
  UINT32 stored = 0;
  return attributes_ && SUCCEEDED(attributes_->GetUINT32(TXW2_ReferenceArithmetic, &stored)) && stored != 0;
}

TaskRunner* CMFDecXWAV::DecodeRunner() { return PoolFor(&pool_, DecodeThreads()); }

HRESULT CMFDecXWAV::IsSupported(const GUID* api) {
  if (api == nullptr) return E_POINTER;
  return IsThreadCount(api) ? S_OK : E_NOTIMPL;
}

HRESULT CMFDecXWAV::IsModifiable(const GUID* api) { return IsSupported(api); }

HRESULT CMFDecXWAV::GetParameterRange(const GUID*, VARIANT*, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::GetParameterValues(const GUID*, VARIANT**, ULONG*) { return E_NOTIMPL; }

HRESULT CMFDecXWAV::GetDefaultValue(const GUID* api, VARIANT* value) {
  if (api == nullptr || value == nullptr) return E_POINTER;
  if (!IsThreadCount(api)) return E_NOTIMPL;
  SetCount(value, 1);
  return S_OK;
}

HRESULT CMFDecXWAV::GetValue(const GUID* api, VARIANT* value) {
  if (api == nullptr || value == nullptr) return E_POINTER;
  if (!IsThreadCount(api)) return E_NOTIMPL;
  AutoLock lock(&lock_);
  UINT32 stored = 1;
  if (!attributes_ || FAILED(attributes_->GetUINT32(kDecNumWorkerThreads, &stored))) stored = 1;
  SetCount(value, static_cast<int32_t>(stored));
  return S_OK;
}

HRESULT CMFDecXWAV::SetValue(const GUID* api, VARIANT* value) {
  if (api == nullptr || value == nullptr) return E_POINTER;
  if (!IsThreadCount(api)) return E_NOTIMPL;
  int32_t count = 0;
  if (!CountOf(*value, &count) || ThreadsForSetting(count) == 0) return E_INVALIDARG;
  AutoLock lock(&lock_);
  if (!attributes_) return E_OUTOFMEMORY;
  return attributes_->SetUINT32(kDecNumWorkerThreads, static_cast<UINT32>(count));
}

HRESULT CMFDecXWAV::SetAllDefaults() {
  AutoLock lock(&lock_);
  if (attributes_) attributes_->DeleteItem(kDecNumWorkerThreads);
  return S_OK;
}

HRESULT CMFDecXWAV::RegisterForEvent(const GUID*, LONG_PTR) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::UnregisterForEvent(const GUID*) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::SetValueWithNotify(const GUID*, VARIANT*, GUID**, ULONG*) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::SetAllDefaultsWithNotify(GUID**, ULONG*) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::GetAllSettings(IStream*) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::SetAllSettings(IStream*) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::SetAllSettingsWithNotify(IStream*, GUID**, ULONG*) { return E_NOTIMPL; }

}  // namespace txw2
