// The decoder transform as a host uses it: the module loaded as an in-process
// server (dlopen, DllGetClassObject), one transform object per session, the
// compressed type built from the stream's descriptor block behind a
// VIDEOINFOHEADER2, and one ProcessInput/ProcessOutput pair per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "support/com_ref.h"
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

// Where the module is: $TXW2_MFT_MODULE, else lib/libtxw2mft.so beside the
// executable's bin/ folder, else the path of the build that made the tool.
std::string DefaultModulePath();

struct DeliveredFrame {
  std::vector<uint8_t> bytes;  // the output buffer at its current length
  HRESULT result = S_OK;       // what ProcessInput or ProcessOutput answered
  double decodeMs = 0.0;       // time of the ProcessOutput call
};

class DecoderSession {
 public:
  // Creates a transform, negotiates the types and makes the output sample;
  // false with a message when the transform refuses the types.
  bool Open(const TransformModule& module, const media::StreamFormat& format, std::string* error);
  // The same without the output sample (a frame's worth of memory): enough to
  // learn outputBytes() and whether the transform takes the stream; Decode
  // answers E_UNEXPECTED on such a session.
  bool Negotiate(const TransformModule& module, const media::StreamFormat& format, std::string* error);
  // Bytes of one decoded frame, as the transform sizes its output samples.
  DWORD outputBytes() const { return outputBytes_; }
  // Decodes one compressed frame into `delivered` through a cleared output
  // sample; `delivered->bytes` keeps its capacity, so a buffer passed in again
  // is reused.
  void Decode(const std::vector<uint8_t>& frame, int64_t frameIndex, DeliveredFrame* delivered);

 private:
  ComRef<IMFTransform> transform_;
  ComRef<IMFSample> output_;
  DWORD outputBytes_ = 0;
  LONGLONG frameDuration_ = 400000;
};

// The compressed input type of a stream, as a DirectShow-style source builds it.
ComRef<IMFMediaType> MakeCompressedType(const media::StreamFormat& format, HRESULT* result);

}  // namespace txw2::dec
