// SPDX-License-Identifier: BSD-2-Clause
// The decoder transform as a host uses it: the module loaded as an in-process
// server (dlopen, DllGetClassObject), one transform object per session, the
// compressed type built from the stream's descriptor block behind a
// VIDEOINFOHEADER2, and one ProcessInput/ProcessOutput pair per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com_ref.h"
#include "platform/windows_api.h"
#include "tools/media/avi_stream.h"

namespace txw2::dec {

class TransformModule {
 public:
  // Loads the module at `path`; false with a message when it is missing or
  // does not export DllGetClassObject.
  bool Load(const std::string& path, std::string* error);
  ~TransformModule();
  // A new transform object from the module's class factory.
  HRESULT Create(ComRef<IMFTransform>* transform) const;

 private:
  void* handle_ = nullptr;
  HRESULT (*getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
};

// Where the module is: $TXW2_MFT_MODULE, else where the install puts it
// relative to the executable (TXW2_MFT_INSTALLED_MODULE, from its folder),
// else lib/libtxw2mft.so beside the executable's bin/ folder (the build
// folder's layout); never an absolute path of the build.
std::string DefaultModulePath();

// A frame as the transform delivered it: the output sample it was decoded
// into, held with its buffer locked, so that the bytes are read where the
// transform wrote them rather than copied out (a frame is 25 MB at
// 3840 x 2160). Passed to Decode again, the sample is decoded into anew.
class DeliveredFrame {
 public:
  DeliveredFrame() = default;
  DeliveredFrame(DeliveredFrame&& other) noexcept;
  DeliveredFrame& operator=(DeliveredFrame&& other) noexcept;
  ~DeliveredFrame() { Unlock(); }

  // The output buffer at its current length; empty when nothing was delivered.
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  HRESULT result = S_OK;  // what ProcessInput or ProcessOutput answered
  // The frame decode's result as the transform attaches it to the sample
  // (DEC_OK, a failure code, kSampleNotDecoded), or kNoDecodeResult.
  int32_t decodeResult = kNoDecodeResult;
  double decodeMs = 0.0;  // time of the ProcessOutput call

  static constexpr int32_t kNoDecodeResult = INT32_MIN;  // the module attached none

  // A frame decoded by the codec itself (a decode of less than the whole
  // frame, which the transform does not make): the picture's bytes and the
  // decode's result.
  void Hold(std::vector<uint8_t> bytes, int32_t result, double ms);

 private:
  friend class DecoderSession;
  void Unlock();

  ComRef<IMFSample> sample_;
  ComRef<IMFMediaBuffer> locked_;  // the sample's buffer while data_ points into it
  std::vector<uint8_t> held_;      // or the bytes of Hold
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

class DecoderSession {
 public:
  // Creates a transform and negotiates the types; false with a message when the
  // transform refuses them. Output samples are made by Decode.
  // `frameThreads` above 1 is set as the transform's thread count (ICodecAPI,
  // as a host sets it): the threads that decode each frame.
  bool Open(const TransformModule& module, const media::StreamFormat& format, std::string* error,
            int32_t frameThreads = 1);
  // Bytes of one decoded frame, as the transform sizes its output samples.
  DWORD outputBytes() const { return outputBytes_; }
  // Decodes one compressed frame through a cleared output sample into
  // `delivered`: the sample `delivered` holds, else a new one (a frame's worth
  // of memory, so that a session that only sizes the output costs none).
  void Decode(const std::vector<uint8_t>& frame, int64_t frameIndex, DeliveredFrame* delivered);

 private:
  ComRef<IMFTransform> transform_;
  DWORD outputBytes_ = 0;
  LONGLONG frameDuration_ = 400000;
};

// The compressed input type of a stream, as a DirectShow-style source builds it.
ComRef<IMFMediaType> MakeCompressedType(const media::StreamFormat& format, HRESULT* result);

}  // namespace txw2::dec
