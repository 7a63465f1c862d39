// SPDX-License-Identifier: BSD-2-Clause
#include "tools/dec/transform_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/thread_pool.h"
#include "transform/guids.h"

namespace txw2::dec {
namespace {

// Eight digits with leading zeros, as in 0x80004005; with the terminator that takes 11 of the 16
// characters.
std::string Hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// 100-nanosecond units of one frame.
LONGLONG FrameDuration(const media::StreamFormat& format) {
  // Without a usable rate a frame counts as 40 ms (25 per second), which also avoids a division by
  // zero.
  if (format.rateNumerator <= 0 || format.rateDenominator <= 0) return 400000;
  // Multiplied in 64 bits before the division, which truncates: 30000/1001 frames per second give
  // 333666.
  return static_cast<LONGLONG>(10000000LL * format.rateDenominator / format.rateNumerator);
}

// Wraps a copy of the bytes in a new sample, so `data` need not outlive the call. The first step
// that fails skips the others and its code is returned.
HRESULT MakeSample(const uint8_t* data, size_t size, ComRef<IMFSample>* sample) {
  ComRef<IMFMediaBuffer> buffer;
  HRESULT hr = MFCreateSample(sample->Receive());
  if (SUCCEEDED(hr)) hr = MFCreateMemoryBuffer(static_cast<DWORD>(size), buffer.Receive());
  BYTE* bytes = nullptr;
  if (SUCCEEDED(hr)) hr = buffer->Lock(&bytes, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  // An empty vector's data() may be null, which memcpy must not be given even for no bytes.
  if (size > 0) std::memcpy(bytes, data, size);
  buffer->Unlock();
  // A new memory buffer has a current length of 0, so without this the transform would see an
  // empty frame.
  hr = buffer->SetCurrentLength(static_cast<DWORD>(size));
  if (SUCCEEDED(hr)) hr = (*sample)->AddBuffer(buffer.Get());
  return hr;
}

// A sample of one buffer of `size` bytes with nothing copied in (the memory
// buffer starts zeroed, and Decode clears it before each decode anyway).
HRESULT MakeOutputSample(DWORD size, ComRef<IMFSample>* sample) {
  ComRef<IMFMediaBuffer> buffer;
  HRESULT hr = MFCreateSample(sample->Receive());
  if (SUCCEEDED(hr)) hr = MFCreateMemoryBuffer(size, buffer.Receive());
  if (SUCCEEDED(hr)) hr = (*sample)->AddBuffer(buffer.Get());
  return hr;
}

}  // namespace

// The members' initialisers have run by now, so the Unlock in the assignment finds nothing locked.
DeliveredFrame::DeliveredFrame(DeliveredFrame&& other) noexcept { *this = std::move(other); }

DeliveredFrame& DeliveredFrame::operator=(DeliveredFrame&& other) noexcept {
  if (this == &other) return *this;
  // The buffer locked here is unlocked before the references to it and its sample are replaced.
  Unlock();
  result = other.result;
  decodeResult = other.decodeResult;
  decodeMs = other.decodeMs;
  sample_ = std::move(other.sample_);
  locked_ = std::move(other.locked_);
  // Moving a vector hands over its storage, so a data_ that points into held_ stays valid in the
  // new owner.
  held_ = std::move(other.held_);
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  return *this;
}

// Leaves sample_ alone, so a later Decode can still reuse it. data_ is taken only after the move,
// from the storage that held_ now owns.
void DeliveredFrame::Hold(std::vector<uint8_t> bytes, int32_t decoded, double ms) {
  Unlock();
  held_ = std::move(bytes);
  data_ = held_.data();
  size_ = held_.size();
  result = S_OK;
  decodeResult = decoded;
  decodeMs = ms;
}

// Can be called repeatedly: with nothing locked it just empties the view. The sample stays for
// reuse, and so do the bytes of Hold, though data() no longer shows them.
void DeliveredFrame::Unlock() {
  if (locked_) locked_->Unlock();
  locked_.Reset();
  data_ = nullptr;
  size_ = 0;
}

bool TransformModule::Load(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved symbol fail here with a message instead of at some later call;
  // RTLD_LOCAL keeps the module's symbols out of the lookup for libraries loaded afterwards.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // Called once and kept, since dlerror clears its message when read.
    const char* why = dlerror();
    *error = "cannot load the decoder module " + path + ": " + (why ? why : "unknown reason");
    return false;
  }
  getClassObject_ = reinterpret_cast<decltype(getClassObject_)>(dlsym(handle_, "DllGetClassObject"));
  if (getClassObject_ == nullptr) {
    *error = path + " does not export DllGetClassObject";
    return false;
  }
  return true;
}

TransformModule::~TransformModule() {
  // The module stays loaded: objects of it may still be released by static
  // destructors of the platform, and a host unloads only after DllCanUnloadNow.
}

// Needs a Load that returned true, as it calls through the pointer found there. The factory is
// needed only for this one object and is released on return.
HRESULT TransformModule::Create(ComRef<IMFTransform>* transform) const {
  ComRef<IClassFactory> factory;
  HRESULT hr = getClassObject_(CLSID_TMFDecXWAV, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive()));
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, IID_IMFTransform, reinterpret_cast<void**>(transform->Receive()));
}

std::string DefaultModulePath() {
  // Taken as given, with no check that the file exists; a wrong path shows up in Load. A variable
  // set to nothing counts as unset.
  if (const char* path = std::getenv("TXW2_MFT_MODULE"); path != nullptr && *path != '\0') return path;
  char self[4096];
  // readlink writes no terminator, so one byte is held back for it.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return TXW2_MFT_INSTALLED_MODULE;
  self[length] = '\0';
  std::string dir(self);
  dir = dir.substr(0, dir.find_last_of('/'));
  // Installed: bin/txw2dec and lib/<multiarch>/txw2/libtxw2mft.so under one
  // prefix. In the build folder: bin/txw2dec and lib/libtxw2mft.so.
  std::string installed = dir + "/" TXW2_MFT_INSTALLED_MODULE;
  if (Exists(installed)) return installed;
  // Drops the last folder as well: /a/bin becomes /a/lib/libtxw2mft.so.
  std::string built = dir.substr(0, dir.find_last_of('/')) + "/lib/libtxw2mft.so";
  // With neither file present the installed path is returned, so that Load's message names that
  // one.
  return Exists(built) ? built : installed;
}

// Returns a null reference when `*result` is a failure.
ComRef<IMFMediaType> MakeCompressedType(const media::StreamFormat& format, HRESULT* result) {
  VIDEOINFOHEADER2 header{};
  header.rcSource = {0, 0, format.width, format.height};
  header.rcTarget = header.rcSource;
  header.AvgTimePerFrame = FrameDuration(format);
  header.dwPictAspectRatioX = static_cast<DWORD>(format.width);
  header.dwPictAspectRatioY = static_cast<DWORD>(format.height);
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = format.width;
  header.bmiHeader.biHeight = format.height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biCompression = kFourccTxw2;
  // The format block is the header with the descriptor bytes directly behind it, and cbFormat
  // below covers both.
  std::vector<uint8_t> block(sizeof header + format.descriptor.size());
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, format.descriptor.data(), format.descriptor.size());

  AM_MEDIA_TYPE am{};
  am.majortype = MEDIATYPE_Video;
  am.subtype = MFVideoFormat_TXW2;
  am.bFixedSizeSamples = FALSE;
  am.bTemporalCompression = FALSE;
  am.formattype = FORMAT_VideoInfo2;
  am.cbFormat = static_cast<ULONG>(block.size());
  // Only borrowed: `block` has to live until the type has been initialised from it.
  am.pbFormat = block.data();
  ComRef<IMFMediaType> type;
  *result = MFCreateMediaType(type.Receive());
  if (SUCCEEDED(*result)) *result = MFInitMediaTypeFromAMMediaType(type.Get(), &am);
  if (FAILED(*result)) type.Reset();
  return type;
}

bool DecoderSession::Open(const TransformModule& module, const media::StreamFormat& format, std::string* error,
                          int32_t frameThreads) {
  frameDuration_ = FrameDuration(format);
  HRESULT hr = module.Create(&transform_);
  if (FAILED(hr)) {
    *error = "the module gave no transform object (" + Hex(hr) + ")";
    return false;
  }
  // The transform takes at most MaxThreadSetting() threads for a frame.
  frameThreads = std::min(frameThreads, MaxThreadSetting());
  // With one thread ICodecAPI is not even asked for, so a transform without it still opens.
  if (frameThreads > 1) {
    ComRef<ICodecAPI> api;
    VARIANT value{};
    value.vt = VT_UI4;
    value.ulVal = static_cast<ULONG>(frameThreads);
    hr = transform_->QueryInterface(IID_ICodecAPI, reinterpret_cast<void**>(api.Receive()));
    if (SUCCEEDED(hr)) hr = api->SetValue(&kDecNumWorkerThreads, &value);
    if (FAILED(hr)) {
      *error = "the transform refuses " + std::to_string(frameThreads) + " threads per frame (" + Hex(hr) + ")";
      return false;
    }
  }
  ComRef<IMFMediaType> input = MakeCompressedType(format, &hr);
  if (FAILED(hr)) {
    *error = "cannot build the compressed media type (" + Hex(hr) + ")";
    return false;
  }
  // The input type goes first, because the output types a decoder offers follow from it.
  hr = transform_->SetInputType(0, input.Get(), 0);
  if (FAILED(hr)) {
    *error = "the transform refuses the stream's type (" + Hex(hr) + "; " + std::to_string(format.width) + " x " +
             std::to_string(format.height) + ")";
    return false;
  }
  ComRef<IMFMediaType> output;
  // Takes the first type offered; the sample size is asked for only once that type is set.
  hr = transform_->GetOutputAvailableType(0, 0, output.Receive());
  if (SUCCEEDED(hr)) hr = transform_->SetOutputType(0, output.Get(), 0);
  MFT_OUTPUT_STREAM_INFO info{};
  if (SUCCEEDED(hr)) hr = transform_->GetOutputStreamInfo(0, &info);
  if (FAILED(hr)) {
    *error = "the transform offers no output type (" + Hex(hr) + ")";
    return false;
  }
  outputBytes_ = info.cbSize;
  return true;
}

// Needs a successful Open. Each step runs only while `hr` is a success, so the first failure falls
// through to the end and becomes the result, with `delivered` left empty.
void DecoderSession::Decode(const std::vector<uint8_t>& frame, int64_t frameIndex, DeliveredFrame* delivered) {
  // Ends the lock on the previous frame before its sample is written again, and drops the old
  // pointer so that a failure cannot show old bytes.
  delivered->Unlock();
  delivered->decodeMs = 0.0;
  delivered->decodeResult = DeliveredFrame::kNoDecodeResult;
  HRESULT hr = S_OK;
  if (!delivered->sample_) hr = MakeOutputSample(outputBytes_, &delivered->sample_);
  // A reused sample still carries the result of the frame decoded into it before.
  if (SUCCEEDED(hr)) delivered->sample_->DeleteItem(TXW2_SampleDecodeResult);
  ComRef<IMFSample> input;
  if (SUCCEEDED(hr)) hr = MakeSample(frame.data(), frame.size(), &input);
  // At 400000 units per frame, frame 3 starts at 1200000, or 0.12 s.
  if (SUCCEEDED(hr)) hr = input->SetSampleTime(frameIndex * frameDuration_);
  if (SUCCEEDED(hr)) hr = input->SetSampleDuration(frameDuration_);
  if (SUCCEEDED(hr)) hr = transform_->ProcessInput(0, input.Get(), 0);
  ComRef<IMFMediaBuffer> buffer;
  if (SUCCEEDED(hr)) hr = delivered->sample_->GetBufferByIndex(0, buffer.Receive());
  BYTE* bytes = nullptr;
  DWORD capacity = 0;
  // The output sample is cleared before each decode, so that what the decoder
  // leaves unwritten does not depend on the frame decoded before.
  if (SUCCEEDED(hr)) hr = buffer->Lock(&bytes, &capacity, nullptr);
  if (SUCCEEDED(hr)) {
    std::memset(bytes, 0, capacity);
    // The lock covers only the clearing and is given up before the transform writes to the buffer.
    buffer->Unlock();
    // Reset so that the length read after the decode is not left over from the previous frame.
    buffer->SetCurrentLength(0);
  }
  if (SUCCEEDED(hr)) {
    MFT_OUTPUT_DATA_BUFFER entry{0, delivered->sample_.Get(), 0, nullptr};
    DWORD status = 0;
    // Only ProcessOutput is timed; copying the input and clearing the output stay out of decodeMs.
    auto start = std::chrono::steady_clock::now();
    hr = transform_->ProcessOutput(0, 1, &entry, &status);
    auto end = std::chrono::steady_clock::now();
    delivered->decodeMs = std::chrono::duration<double, std::milli>(end - start).count();
  }
  UINT32 attached = 0;
  // When the attribute is missing or ProcessOutput failed, decodeResult stays kNoDecodeResult. The
  // attribute is unsigned, and the cast brings negative codes back: 0xFFFFFFFF becomes -1.
  if (SUCCEEDED(hr) && SUCCEEDED(delivered->sample_->GetUINT32(TXW2_SampleDecodeResult, &attached))) {
    delivered->decodeResult = static_cast<int32_t>(attached);
  }
  DWORD length = 0;
  if (SUCCEEDED(hr)) hr = buffer->Lock(&bytes, nullptr, &length);
  if (SUCCEEDED(hr)) {
    // This lock is kept on purpose: data_ points into the buffer until DeliveredFrame::Unlock
    // releases it.
    delivered->locked_ = std::move(buffer);
    delivered->data_ = bytes;
    delivered->size_ = length;
  }
  // Drops input the transform may have accepted but not decoded, so that one bad frame does not
  // block the next ProcessInput.
  if (FAILED(hr)) transform_->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
  delivered->result = hr;
}

}  // namespace txw2::dec
