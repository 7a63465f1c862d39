// CMFDecXWAV: the synchronous Media Foundation decoder transform, one input
// stream of compressed TXW2 frames, one output stream of RGB24 frames.
#pragma once

#include <atomic>

#include "codec/frontend/frame_descriptor.h"
#include "platform/windows_api.h"
#include "support/com_ref.h"
#include "transform/itmf_dec_xwav.h"
#include "transform/module.h"

namespace txw2 {

class CMFDecXWAV final : public MediaFoundationSamples::BaseObject, public IMFTransform, public ITMFDecXWAV {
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
  HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD outputStream, DWORD typeIndex,
                                                   IMFMediaType** type) override;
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
  ComRef<IMFAttributes> attributes_;  // always none
};

}  // namespace txw2
