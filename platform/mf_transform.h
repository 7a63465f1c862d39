// SPDX-License-Identifier: BSD-2-Clause
// The Media Foundation transform interface with its structures, flags and
// messages, the transform registry, and the conversions between Media
// Foundation media types and DirectShow-style media types.
#pragma once

#include "platform/dshow_types.h"
#include "platform/mf_objects.h"

using ULONG_PTR = uintptr_t;

struct IMFMediaEvent;
struct IMFCollection;

struct MFT_INPUT_STREAM_INFO {
  LONGLONG hnsMaxLatency;
  DWORD dwFlags;
  DWORD cbSize;
  DWORD cbMaxLookahead;
  DWORD cbAlignment;
};

struct MFT_OUTPUT_STREAM_INFO {
  DWORD dwFlags;
  DWORD cbSize;
  DWORD cbAlignment;
};

struct MFT_OUTPUT_DATA_BUFFER {
  DWORD dwStreamID;
  IMFSample* pSample;
  DWORD dwStatus;
  IMFCollection* pEvents;
};

struct MFT_REGISTER_TYPE_INFO {
  GUID guidMajorType;
  GUID guidSubtype;
};

enum MFT_MESSAGE_TYPE : uint32_t {
  MFT_MESSAGE_COMMAND_FLUSH = 0,
  MFT_MESSAGE_COMMAND_DRAIN = 0x1,
  MFT_MESSAGE_SET_D3D_MANAGER = 0x2,
  MFT_MESSAGE_DROP_SAMPLES = 0x3,
  MFT_MESSAGE_COMMAND_TICK = 0x4,
  MFT_MESSAGE_NOTIFY_BEGIN_STREAMING = 0x10000000,
  MFT_MESSAGE_NOTIFY_END_STREAMING = 0x10000001,
  MFT_MESSAGE_NOTIFY_END_OF_STREAM = 0x10000002,
  MFT_MESSAGE_NOTIFY_START_OF_STREAM = 0x10000003,
  MFT_MESSAGE_COMMAND_MARKER = 0x20000000,
};

inline constexpr DWORD MFT_INPUT_STREAM_WHOLE_SAMPLES = 0x1;
inline constexpr DWORD MFT_INPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER = 0x2;
inline constexpr DWORD MFT_INPUT_STREAM_FIXED_SAMPLE_SIZE = 0x4;
inline constexpr DWORD MFT_OUTPUT_STREAM_WHOLE_SAMPLES = 0x1;
inline constexpr DWORD MFT_OUTPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER = 0x2;
inline constexpr DWORD MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE = 0x4;
inline constexpr DWORD MFT_OUTPUT_STREAM_PROVIDES_SAMPLES = 0x100;
inline constexpr DWORD MFT_SET_TYPE_TEST_ONLY = 0x1;
inline constexpr DWORD MFT_INPUT_STATUS_ACCEPT_DATA = 0x1;
inline constexpr DWORD MFT_OUTPUT_STATUS_SAMPLE_READY = 0x1;
inline constexpr DWORD MFT_OUTPUT_DATA_BUFFER_INCOMPLETE = 0x1000000;

struct IMFTransform : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetStreamLimits(DWORD* inputMinimum, DWORD* inputMaximum, DWORD* outputMinimum,
                                                    DWORD* outputMaximum) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* inputStreams, DWORD* outputStreams) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamIDs(DWORD inputIdCount, DWORD* inputIds, DWORD outputIdCount,
                                                 DWORD* outputIds) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD inputStream, MFT_INPUT_STREAM_INFO* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD outputStream, MFT_OUTPUT_STREAM_INFO* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributes(IMFAttributes** attributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputStreamAttributes(DWORD inputStream, IMFAttributes** attributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAttributes(DWORD outputStream, IMFAttributes** attributes) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteInputStream(DWORD stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddInputStreams(DWORD count, DWORD* streamIds) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputAvailableType(DWORD inputStream, DWORD typeIndex, IMFMediaType** type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputAvailableType(DWORD outputStream, DWORD typeIndex,
                                                           IMFMediaType** type) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetInputType(DWORD inputStream, IMFMediaType* type, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOutputType(DWORD outputStream, IMFMediaType* type, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD inputStream, IMFMediaType** type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD outputStream, IMFMediaType** type) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD inputStream, DWORD* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputStatus(DWORD* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOutputBounds(LONGLONG lowerBound, LONGLONG upperBound) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessEvent(DWORD inputStream, IMFMediaEvent* event) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR parameter) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessInput(DWORD inputStream, IMFSample* sample, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD flags, DWORD bufferCount, MFT_OUTPUT_DATA_BUFFER* buffers,
                                                  DWORD* status) = 0;

 protected:
  ~IMFTransform() = default;
};

inline constexpr IID IID_IMFTransform = {0xBF94C121, 0x5B05, 0x4E6F, {0x80, 0x00, 0xBA, 0x59, 0x89, 0x61, 0x41, 0x4D}};
inline constexpr GUID MFT_CATEGORY_VIDEO_DECODER = {
    0xD6C02D4B, 0x6833, 0x45B4, {0x97, 0x1A, 0x05, 0xA4, 0xB0, 0x4B, 0xAB, 0x91}};

// The transform registry.
STDAPI MFTRegister(CLSID clsid, GUID category, LPWSTR name, UINT32 flags, UINT32 inputCount,
                   MFT_REGISTER_TYPE_INFO* inputTypes, UINT32 outputCount, MFT_REGISTER_TYPE_INFO* outputTypes,
                   IMFAttributes* attributes);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the class is not registered.
STDAPI MFTUnregister(CLSID clsid);
// Transforms of `category` that take `inputType` and give `outputType` (either
// may be null: any); the class ids come in one CoTaskMemAlloc'd array.
STDAPI MFTEnum(GUID category, UINT32 flags, MFT_REGISTER_TYPE_INFO* inputType, MFT_REGISTER_TYPE_INFO* outputType,
               IMFAttributes* attributes, CLSID** classIds, UINT32* count);
// The name and types of a registered transform (each out pointer may be null;
// what is returned is CoTaskMemAlloc'd).
STDAPI MFTGetInfo(CLSID clsid, LPWSTR* name, MFT_REGISTER_TYPE_INFO** inputTypes, UINT32* inputCount,
                  MFT_REGISTER_TYPE_INFO** outputTypes, UINT32* outputCount, IMFAttributes** attributes);

// Media type conversions. The DirectShow form's format block is CoTaskMemAlloc'd
// and belongs to the caller. With `formatType` GUID_NULL the format type is the
// one the media type came from (MF_MT_AM_FORMAT_TYPE), else FORMAT_VideoInfo for
// video; bytes that followed the fixed video header travel in MF_MT_USER_DATA.
STDAPI MFInitAMMediaTypeFromMFMediaType(IMFMediaType* type, GUID formatType, AM_MEDIA_TYPE* out);
STDAPI MFInitMediaTypeFromAMMediaType(IMFMediaType* type, const AM_MEDIA_TYPE* source);
