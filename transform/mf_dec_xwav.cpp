// SPDX-License-Identifier: BSD-2-Clause
// CMFDecXWAV: construction, COM identity, the dispatch interface and the
// stream queries.
#include "transform/mf_dec_xwav.h"

#include <new>

#include "support/media_type_helpers.h"
#include "support/trace.h"
#include "transform/guids.h"
#include "transform/registration.h"

namespace txw2 {

// Creates the transform object, gives it its COM identity and answers the queries about its fixed
// layout of one input and one output stream. A new object starts with one reference, which this
// function holds across its QueryInterface call and then drops, so the caller's reference decides
// the object's life. Dispatch calls are forwarded to the type information shared by the module.
// The buffer sizes in the stream queries come from state set during type negotiation, so they read
// zero until the matching type is set, and those queries take the transform lock.
HRESULT CMFDecXWAV::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* transform = new (std::nothrow) CMFDecXWAV();
  if (transform == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = transform->QueryInterface(riid, ppv);
  transform->Release();  // a failed query leaves no reference: the object goes
  return hr;
}

CMFDecXWAV::CMFDecXWAV() {
  InitializeCriticalSection(&lock_);
  // A constructor cannot return an HRESULT, so a store that cannot be made is left empty:
  // LoadSettings then does nothing and GetAttributes reports E_OUTOFMEMORY.
  if (FAILED(MFCreateAttributes(attributes_.Receive(), 1))) attributes_.Reset();
  LoadSettings();
}

CMFDecXWAV::~CMFDecXWAV() {
  pool_.reset();  // its threads are joined before anything they could reach goes
  inputType_.Reset();
  outputType_.Reset();
  sample_.Reset();
  // The DirectShow form is a plain struct that owns its format block, so no member destructor
  // would free it.
  FreeAmMediaType(&inputForm_);
  DeleteCriticalSection(&lock_);
}

// The per-user settings are loaded into the attribute store; a blob that does
// not load leaves the store as it was (empty) and is otherwise ignored. A
// thread count in it that is not a valid setting is refused (in the trace)
// and dropped: the default stays.
void CMFDecXWAV::LoadSettings() {
  std::vector<UINT8> blob = ReadSettingsBlob();
  if (!blob.empty() && attributes_) {
    MFInitAttributesFromBlob(attributes_.Get(), blob.data(), static_cast<UINT>(blob.size()));
    UINT32 stored = 0;
    // The store holds the count unsigned: a stored 0xFFFFFFFF becomes -1 through the cast. A
    // missing value fails the read and skips the check.
    if (SUCCEEDED(attributes_->GetUINT32(kDecNumWorkerThreads, &stored)) &&
        ThreadsForSetting(static_cast<int32_t>(stored)) == 0) {
      Trace("settings: thread count %d refused (1 to %d, or -1); the default stays\n", static_cast<int>(stored),
            static_cast<int>(MaxThreadSetting()));
      attributes_->DeleteItem(kDecNumWorkerThreads);
    }
  }
}

// IUnknown and IMFTransform give the same pointer on every call, as COM identity requires. The
// casts matter because the base interfaces lie at different addresses within the object.
HRESULT CMFDecXWAV::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMFTransform) {
    *ppv = static_cast<IMFTransform*>(this);
  } else if (riid == IID_IDispatch || riid == IID_ITMFDecXWAV) {
    *ppv = static_cast<ITMFDecXWAV*>(this);
  } else if (riid == IID_ICodecAPI) {
    *ppv = static_cast<ICodecAPI*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CMFDecXWAV::AddRef() { return ++references_; }

ULONG CMFDecXWAV::Release() {
  // The count is kept in a local because no member may be read once the object has deleted itself.
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT CMFDecXWAV::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT CMFDecXWAV::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  // Index 0 is the one valid index, matching the count of 1 from GetTypeInfoCount.
  if (index != 0) return DISP_E_BADINDEX;
  return ModuleTypeInfo(info);
}

HRESULT CMFDecXWAV::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  ComRef<ITypeInfo> info;
  HRESULT hr = ModuleTypeInfo(info.Receive());
  if (FAILED(hr)) return hr;
  return info->GetIDsOfNames(names, count, ids);
}

HRESULT CMFDecXWAV::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                           EXCEPINFO* exception, UINT* argumentError) {
  ComRef<ITypeInfo> info;
  HRESULT hr = ModuleTypeInfo(info.Receive());
  if (FAILED(hr)) return hr;
  // The type information describes ITMFDecXWAV, so the call must be given that interface's pointer
  // and not another base of the object.
  return info->Invoke(static_cast<ITMFDecXWAV*>(this), member, flags, parameters, result, exception, argumentError);
}

HRESULT CMFDecXWAV::GetStreamLimits(DWORD* inputMinimum, DWORD* inputMaximum, DWORD* outputMinimum,
                                    DWORD* outputMaximum) {
  if (!inputMinimum || !inputMaximum || !outputMinimum || !outputMaximum) return E_POINTER;
  *inputMinimum = *inputMaximum = *outputMinimum = *outputMaximum = 1;
  return S_OK;
}

HRESULT CMFDecXWAV::GetStreamCount(DWORD* inputStreams, DWORD* outputStreams) {
  if (!inputStreams || !outputStreams) return E_POINTER;
  *inputStreams = *outputStreams = 1;
  return S_OK;
}

// For a transform with fixed streams this result tells the host that stream ids equal their
// indexes, so both ids are 0, the number the other methods check for.
HRESULT CMFDecXWAV::GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) { return E_NOTIMPL; }

HRESULT CMFDecXWAV::GetInputStreamInfo(DWORD inputStream, MFT_INPUT_STREAM_INFO* info) {
  AutoLock lock(&lock_);
  Trace("GetInputStreamInfo\n");
  if (info == nullptr) return E_POINTER;
  if (inputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  info->hnsMaxLatency = 0;
  info->dwFlags = MFT_INPUT_STREAM_WHOLE_SAMPLES | MFT_INPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER;
  // The size reported for a compressed input sample is that of a whole decoded frame in bytes.
  info->cbSize = inputType_ ? outputFrameSize_ : 0;
  info->cbMaxLookahead = 0;
  info->cbAlignment = 0;
  return S_OK;
}

HRESULT CMFDecXWAV::GetOutputStreamInfo(DWORD outputStream, MFT_OUTPUT_STREAM_INFO* info) {
  AutoLock lock(&lock_);
  if (info == nullptr) return E_POINTER;
  if (outputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  // The flags do not say that the transform provides samples, so the host must bring its own;
  // ProcessOutput refuses a null one. The fixed size matches DecodeStep, which sets the same
  // length on each frame.
  info->dwFlags = MFT_OUTPUT_STREAM_WHOLE_SAMPLES | MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER |
                  MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE;
  info->cbSize = outputType_ ? outputFrameSize_ : 0;
  info->cbAlignment = 0;
  return S_OK;
}

// Hands out the store itself with a reference for the caller, so what a host writes there is seen
// by later reads inside the transform.
HRESULT CMFDecXWAV::GetAttributes(IMFAttributes** attributes) {
  AutoLock lock(&lock_);
  if (attributes == nullptr) return E_POINTER;
  *attributes = ComRef<IMFAttributes>(attributes_).Detach();
  return *attributes != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMFDecXWAV::GetInputStreamAttributes(DWORD, IMFAttributes**) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::GetOutputStreamAttributes(DWORD, IMFAttributes**) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::DeleteInputStream(DWORD) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::AddInputStreams(DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::SetOutputBounds(LONGLONG, LONGLONG) { return E_NOTIMPL; }
HRESULT CMFDecXWAV::ProcessEvent(DWORD, IMFMediaEvent*) { return E_NOTIMPL; }

}  // namespace txw2
