// SPDX-License-Identifier: BSD-2-Clause
// What the transform tests share: the module loaded as a host loads an
// in-process server (dlopen and DllGetClassObject), and builders for media
// types and samples.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/frontend/api/frame_descriptor.h"
#include "platform/com_ref.h"
#include "platform/windows_api.h"
#include "transform/guids.h"

namespace txw2::test {

// Opens the module once per process and builds each test's objects from its exported entry points:
// factory, then transform, then a transform with both types set. On the data side a descriptor
// block goes behind a format block into a media type, and bytes go into buffers and then samples.
// Decode ends the path by asking for one output, and BufferBytes reads it back. The helpers report
// failures with EXPECT and still return, so a caller has to check a returned reference before
// using it.
struct Module {
  void* handle = nullptr;
  HRESULT (*getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT (*canUnloadNow)() = nullptr;
  HRESULT (*registerServer)() = nullptr;
  HRESULT (*unregisterServer)() = nullptr;
};

// The module, loaded once for the test process.
inline const Module& TheModule() {
  // The static is filled on the first call and the handle is not closed here, so the function
  // pointers stay valid for later tests.
  static Module module = [] {
    Module m;
    // RTLD_NOW makes an unresolved symbol fail the load here instead of a later call. RTLD_LOCAL
    // keeps the module's symbols out of global lookup, hence the dlsym calls.
    m.handle = dlopen(TXW2_MFT_MODULE, RTLD_NOW | RTLD_LOCAL);
    // After a failed load the four function pointers stay null, so the handle has to be checked
    // before one is called.
    if (m.handle == nullptr) return m;
    m.getClassObject = reinterpret_cast<decltype(m.getClassObject)>(dlsym(m.handle, "DllGetClassObject"));
    m.canUnloadNow = reinterpret_cast<decltype(m.canUnloadNow)>(dlsym(m.handle, "DllCanUnloadNow"));
    m.registerServer = reinterpret_cast<decltype(m.registerServer)>(dlsym(m.handle, "DllRegisterServer"));
    m.unregisterServer = reinterpret_cast<decltype(m.unregisterServer)>(dlsym(m.handle, "DllUnregisterServer"));
    return m;
  }();
  return module;
}

inline ComRef<IClassFactory> ClassFactory() {
  ComRef<IClassFactory> factory;
  EXPECT_EQ(
      TheModule().getClassObject(CLSID_TMFDecXWAV, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive())),
      S_OK);
  return factory;
}

inline ComRef<IMFTransform> CreateTransform() {
  ComRef<IMFTransform> transform;
  ComRef<IClassFactory> factory = ClassFactory();
  // ClassFactory has already reported a missing factory; the caller then gets an empty reference.
  if (factory) {
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMFTransform, reinterpret_cast<void**>(transform.Receive())), S_OK);
  }
  return transform;
}

// The stream's descriptor block as it stands behind the VIDEOINFOHEADER2 of the
// compressed type's format block (byte 112 on): sixteen dwords, the descriptor's
// fields at their offsets, the rest zero.
inline std::vector<uint8_t> DescriptorBlock(int32_t bitsPerPixel, int32_t samplingCode, int32_t width, int32_t height,
                                            int32_t quantSelector = 0) {
  std::vector<uint8_t> block(64, 0);
  // The first argument counts dwords, not bytes, and must stay below 16: put(9, width) fills bytes
  // 36 to 39. Fields 5 and 13 to 15 are not put and stay zero.
  auto put = [&](size_t field, uint32_t value) { std::memcpy(block.data() + 4 * field, &value, 4); };
  put(0, 60);
  put(1, 0x11111111);
  put(2, 0x22222222);
  put(3, 0x33333333);
  put(4, 0x44444444);
  put(6, static_cast<uint32_t>(bitsPerPixel));
  put(7, static_cast<uint32_t>(samplingCode));
  put(8, static_cast<uint32_t>(quantSelector));
  put(9, static_cast<uint32_t>(width));
  put(10, static_cast<uint32_t>(height));
  put(11, 0xBBBBBBBB);
  put(12, 0xCCCCCCCC);
  return block;
}

// The default `trailing` is built from literals, not from `width` and `height`. A test that
// changes only the size leaves the descriptor at 641 x 480, so the two can be made to disagree on
// purpose.
struct InputTypeFields {
  LONG width = 641;
  LONG height = 480;
  WORD bitCount = 24;
  std::vector<uint8_t> trailing = DescriptorBlock(24, kSamplingCodeFull, 641, 480);
  GUID formatType = FORMAT_VideoInfo2;
  GUID subtype = MFVideoFormat_TXW2;
  REFERENCE_TIME avgTimePerFrame = 400000;  // 25 frames a second
};

// A compressed input type as a DirectShow-style source hands it over: a
// VIDEOINFOHEADER2 (or VIDEOINFOHEADER) block followed by `trailing`.
inline ComRef<IMFMediaType> MakeInputType(const InputTypeFields& inputTypeFields = {}) {
  std::vector<uint8_t> block;
  BITMAPINFOHEADER bitmap{};
  bitmap.biSize = sizeof bitmap;
  bitmap.biWidth = inputTypeFields.width;
  bitmap.biHeight = inputTypeFields.height;
  bitmap.biPlanes = 1;
  bitmap.biBitCount = inputTypeFields.bitCount;
  bitmap.biCompression = kFourccTxw2;
  // Any other format type takes the larger header, while its GUID still goes into the media type
  // unchanged.
  if (inputTypeFields.formatType == FORMAT_VideoInfo) {
    VIDEOINFOHEADER header{};
    header.AvgTimePerFrame = inputTypeFields.avgTimePerFrame;
    header.rcSource = {0, 0, inputTypeFields.width, inputTypeFields.height};
    header.bmiHeader = bitmap;
    block.assign(reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&header) + sizeof header);
  } else {
    VIDEOINFOHEADER2 header{};
    header.AvgTimePerFrame = inputTypeFields.avgTimePerFrame;
    header.rcSource = {0, 0, inputTypeFields.width, inputTypeFields.height};
    header.dwPictAspectRatioX = 4;
    header.dwPictAspectRatioY = 3;
    header.bmiHeader = bitmap;
    block.assign(reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&header) + sizeof header);
  }
  // This has to come before the size and pointer are taken below, because growing the vector can
  // move its memory.
  block.insert(block.end(), inputTypeFields.trailing.begin(), inputTypeFields.trailing.end());
  AM_MEDIA_TYPE am{};
  am.majortype = MEDIATYPE_Video;
  am.subtype = inputTypeFields.subtype;
  am.bTemporalCompression = FALSE;
  am.formattype = inputTypeFields.formatType;
  am.cbFormat = static_cast<ULONG>(block.size());
  // The pointer is borrowed from the local vector, which must outlive the conversion call; nothing
  // frees it through `am`.
  am.pbFormat = block.data();
  ComRef<IMFMediaType> type;
  EXPECT_EQ(MFCreateMediaType(type.Receive()), S_OK);
  EXPECT_EQ(MFInitMediaTypeFromAMMediaType(type.Get(), &am), S_OK);
  return type;
}

inline ComRef<IMFMediaType> MakeVideoType(REFGUID subtype) {
  ComRef<IMFMediaType> type;
  EXPECT_EQ(MFCreateMediaType(type.Receive()), S_OK);
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, subtype);
  return type;
}

// The capacity is a lower bound: 10 bytes with capacity 4 make a 10-byte buffer, and 0 means an
// exact fit.
inline ComRef<IMFMediaBuffer> MakeBuffer(const std::vector<uint8_t>& bytes, DWORD capacity = 0) {
  ComRef<IMFMediaBuffer> buffer;
  EXPECT_EQ(MFCreateMemoryBuffer(std::max<DWORD>(capacity, static_cast<DWORD>(bytes.size())), buffer.Receive()), S_OK);
  BYTE* data = nullptr;
  buffer->Lock(&data, nullptr, nullptr);
  // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  buffer->Unlock();
  // A new memory buffer has current length 0, so without this a reader would find no data.
  buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
  return buffer;
}

// A compressed sample holding `bytes`, split into buffers at `cuts`.
inline ComRef<IMFSample> MakeSample(const std::vector<uint8_t>& bytes, std::vector<size_t> cuts = {},
                                    std::optional<LONGLONG> time = 1000, std::optional<LONGLONG> duration = 400000) {
  ComRef<IMFSample> sample;
  EXPECT_EQ(MFCreateSample(sample.Receive()), S_OK);
  // The end counts as the last cut, so no cuts give one buffer, and 10 bytes cut at {3, 7} give 3,
  // 4 and 3. Cuts must ascend and stay within the size; a repeated cut gives an empty buffer.
  cuts.push_back(bytes.size());
  size_t from = 0;
  for (size_t cut : cuts) {
    std::vector<uint8_t> piece(bytes.begin() + from, bytes.begin() + cut);
    sample->AddBuffer(MakeBuffer(piece).Get());
    from = cut;
  }
  // With nullopt the sample has no time at all, which differs from a time of 0.
  if (time) sample->SetSampleTime(*time);
  if (duration) sample->SetSampleDuration(*duration);
  return sample;
}

// An output sample with one buffer of `capacity` bytes, every byte `fill`.
inline ComRef<IMFSample> MakeOutputSample(DWORD capacity, uint8_t fill = 0xA5) {
  ComRef<IMFSample> sample;
  EXPECT_EQ(MFCreateSample(sample.Receive()), S_OK);
  // The buffer's current length is its full capacity from the start, so reading back an untouched
  // sample gives every fill byte.
  sample->AddBuffer(MakeBuffer(std::vector<uint8_t>(capacity, fill)).Get());
  return sample;
}

inline std::vector<uint8_t> BufferBytes(IMFSample* sample) {
  ComRef<IMFMediaBuffer> buffer;
  EXPECT_EQ(sample->ConvertToContiguousBuffer(buffer.Receive()), S_OK);
  BYTE* data = nullptr;
  DWORD length = 0;
  buffer->Lock(&data, nullptr, &length);
  // The bytes are copied out before Unlock, since the pointer holds only while the buffer is
  // locked. The count is the current length, not the capacity.
  std::vector<uint8_t> bytes(data, data + length);
  buffer->Unlock();
  return bytes;
}

// A transform with its input type (from `inputTypeFields`) and the output type it offers set.
inline ComRef<IMFTransform> NegotiatedTransform(const InputTypeFields& inputTypeFields = {}) {
  ComRef<IMFTransform> transform = CreateTransform();
  if (!transform) return transform;
  EXPECT_EQ(transform->SetInputType(0, MakeInputType(inputTypeFields).Get(), 0), S_OK);
  ComRef<IMFMediaType> output;
  // The first type offered is set back unchanged, so the output follows whatever input type was
  // set above.
  EXPECT_EQ(transform->GetOutputAvailableType(0, 0, output.Receive()), S_OK);
  EXPECT_EQ(transform->SetOutputType(0, output.Get(), 0), S_OK);
  return transform;
}

inline HRESULT Decode(IMFTransform* transform, IMFSample* output, DWORD* status = nullptr) {
  // The stream's own status and events stay in this local and are lost on return; a caller sees
  // the HRESULT and, if asked for, the overall status.
  MFT_OUTPUT_DATA_BUFFER buffer{0, output, 0xFFFF, nullptr};
  DWORD localStatus = 0xFFFF;
  return transform->ProcessOutput(0, 1, &buffer, status ? status : &localStatus);
}

}  // namespace txw2::test
