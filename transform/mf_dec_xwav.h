// SPDX-License-Identifier: BSD-2-Clause
// CMFDecXWAV: the synchronous Media Foundation decoder transform, one input
// stream of compressed TXW2 frames, one output stream of RGB24 frames. It
// keeps an attribute store (the per-user settings are loaded into it) and
// answers the codec property of the decode thread count.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "codec/frontend/api/frame_descriptor.h"
#include "platform/com_ref.h"
#include "platform/windows_api.h"
#include "support/thread_pool.h"
#include "transform/itmf_dec_xwav.h"
#include "transform/module.h"

namespace txw2 {

class CMFDecXWAV final : public MediaFoundationSamples::BaseObject,
                         public IMFTransform,
                         public ITMFDecXWAV,
                         public ICodecAPI {
 public:
  // The class factory's creation function.
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDispatch, served from the type library
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  // IMFTransform: stream queries
  HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* inputMinimum, DWORD* inputMaximum, DWORD* outputMinimum,
                                            DWORD* outputMaximum) override;
  HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* inputStreams, DWORD* outputStreams) override;
  HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD inputIdCount, DWORD* inputIds, DWORD outputIdCount,
                                         DWORD* outputIds) override;
  HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD inputStream, MFT_INPUT_STREAM_INFO* info) override;
  HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD outputStream, MFT_OUTPUT_STREAM_INFO* info) override;
  HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** attributes) override;
  HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD inputStream, IMFAttributes** attributes) override;
  HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD outputStream, IMFAttributes** attributes) override;
  HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD stream) override;
  HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD count, DWORD* streamIds) override;

  // IMFTransform: type negotiation (type_negotiation.cpp)
  HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD inputStream, DWORD typeIndex, IMFMediaType** type) override;
  HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD outputStream, DWORD typeIndex, IMFMediaType** type) override;
  HRESULT STDMETHODCALLTYPE SetInputType(DWORD inputStream, IMFMediaType* type, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE SetOutputType(DWORD outputStream, IMFMediaType* type, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD inputStream, IMFMediaType** type) override;
  HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD outputStream, IMFMediaType** type) override;

  // IMFTransform: streaming (streaming.cpp)
  HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD inputStream, DWORD* flags) override;
  HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* flags) override;
  HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG lowerBound, LONGLONG upperBound) override;
  HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD inputStream, IMFMediaEvent* event) override;
  HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR parameter) override;
  HRESULT STDMETHODCALLTYPE ProcessInput(DWORD inputStream, IMFSample* sample, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers,
                                          DWORD* status) override;

  // ICodecAPI (codec_api.cpp): the decode thread count, CODECAPI_AVDecNumWorkerThreads
  HRESULT STDMETHODCALLTYPE IsSupported(const GUID* api) override;
  HRESULT STDMETHODCALLTYPE IsModifiable(const GUID* api) override;
  HRESULT STDMETHODCALLTYPE GetParameterRange(const GUID* api, VARIANT* minimum, VARIANT* maximum,
                                              VARIANT* step) override;
  HRESULT STDMETHODCALLTYPE GetParameterValues(const GUID* api, VARIANT** values, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE GetDefaultValue(const GUID* api, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetValue(const GUID* api, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE SetValue(const GUID* api, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE RegisterForEvent(const GUID* api, LONG_PTR userData) override;
  HRESULT STDMETHODCALLTYPE UnregisterForEvent(const GUID* api) override;
  HRESULT STDMETHODCALLTYPE SetAllDefaults() override;
  HRESULT STDMETHODCALLTYPE SetValueWithNotify(const GUID* api, VARIANT* value, GUID** changed,
                                               ULONG* changedCount) override;
  HRESULT STDMETHODCALLTYPE SetAllDefaultsWithNotify(GUID** changed, ULONG* changedCount) override;
  HRESULT STDMETHODCALLTYPE GetAllSettings(IStream* stream) override;
  HRESULT STDMETHODCALLTYPE SetAllSettings(IStream* stream) override;
  HRESULT STDMETHODCALLTYPE SetAllSettingsWithNotify(IStream* stream, GUID** changed, ULONG* changedCount) override;

 private:
  CMFDecXWAV();
  ~CMFDecXWAV();

  // Holds the transform lock for one method call.
  class AutoLock {
   public:
    explicit AutoLock(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
    ~AutoLock() { LeaveCriticalSection(lock_); }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

   private:
    CRITICAL_SECTION* lock_;
  };

  void LoadSettings();
  HRESULT OnCheckInputType(IMFMediaType* type);
  HRESULT OnCheckOutputType(IMFMediaType* type);
  HRESULT OnSetInputType(IMFMediaType* type);
  HRESULT OnSetOutputType(IMFMediaType* type);
  HRESULT OfferedOutputType(IMFMediaType** type);
  void BuildFrameDescriptor();
  HRESULT CopyCurrentType(IMFMediaType* current, IMFMediaType** type);
  HRESULT DecodeStep(IMFMediaBuffer* input, IMFMediaBuffer* output, int32_t* decodeResult);
  static HRESULT CopySampleData(IMFSample* input, IMFSample* output);
  // The threads the stored setting asks for (1 without one; for one that is
  // not valid, those of the last valid one), and the pool that lends the ones
  // beyond the caller's; none for one thread.
  int32_t DecodeThreads();
  TaskRunner* DecodeRunner();
  // Whether the store's TXW2_ReferenceArithmetic asks for SIMD level 0.
  bool ReferenceArithmeticAsked();

  std::atomic<ULONG> references_{1};
  CRITICAL_SECTION lock_;
  ComRef<IMFSample> sample_;
  ComRef<IMFMediaType> inputType_;
  AM_MEDIA_TYPE inputForm_{};  // the input type in DirectShow form, own format block
  ComRef<IMFMediaType> outputType_;
  UINT32 inputBitCount_ = 0;
  UINT32 width_ = 0;
  UINT32 height_ = 0;
  DWORD outputFrameSize_ = 0;
  FrameDescriptor descriptor_{};
  ComRef<IMFAttributes> attributes_;      // the attribute store; none only if it could not be made
  std::unique_ptr<ThreadPool> pool_;      // made for the thread count in use, kept across frames
  int32_t decodeThreads_ = 1;             // the thread count of the last valid setting
  std::optional<UINT32> refusedThreads_;  // the stored count last refused, said once in the trace
};

}  // namespace txw2
