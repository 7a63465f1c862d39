// SPDX-License-Identifier: BSD-2-Clause
// CMFDecXWAV: the input and output type queries, checks and sets, the offered
// RGB24 output type and the frame descriptor built from the input's format block.
#include <algorithm>
#include <cstring>

#include "support/frame_fit.h"
#include "support/media_type_helpers.h"
#include "support/trace.h"
#include "transform/guids.h"
#include "transform/mf_dec_xwav.h"

namespace txw2 {
namespace {

// The descriptor's copy of the format block: 44 dwords; the descriptor proper
// starts at byte 112, behind a VIDEOINFOHEADER2.
constexpr size_t kDescriptorBlockBytes = 176;
// This leaves 176 - 112 = 64 bytes of the block for the descriptor itself.
constexpr size_t kDescriptorOffset = 112;

// Frees the DirectShow form's format block when it goes out of scope.
struct ScopedAmType {
  AM_MEDIA_TYPE type{};
  ~ScopedAmType() { FreeAmMediaType(&type); }
};

// Media Foundation packs the frame size into one 64-bit value, width in the high half and height
// in the low half: 0x00000280000001E0 gives 640 by 480. Without the attribute the outputs keep the
// values they had.
bool ReadFrameSize(IMFMediaType* type, UINT32* width, UINT32* height) {
  UINT64 size = 0;
  if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size))) return false;
  *width = static_cast<UINT32>(size >> 32);
  *height = static_cast<UINT32>(size & 0xFFFFFFFFu);
  return true;
}

}  // namespace

HRESULT CMFDecXWAV::GetInputAvailableType(DWORD inputStream, DWORD typeIndex, IMFMediaType** type) {
  AutoLock lock(&lock_);
  Trace("GetInputAvailableType (stream = %d, type index = %d)\n", static_cast<int>(inputStream),
        static_cast<int>(typeIndex));
  if (type == nullptr) return E_INVALIDARG;
  if (inputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  if (typeIndex != 0) return MF_E_NO_MORE_TYPES;
  // Once an input type is set it is the one offered, as the held object itself with a reference
  // for the caller. GetInputCurrentType gives a copy instead.
  if (inputType_) {
    *type = ComRef<IMFMediaType>(inputType_).Detach();
    return S_OK;
  }
  // Before that the offer is partial, naming just the major type and subtype. The host has to add
  // the frame size and format block, which describe its own stream.
  ComRef<IMFMediaType> partial;
  HRESULT hr = MFCreateMediaType(partial.Receive());
  if (SUCCEEDED(hr)) hr = partial->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  if (SUCCEEDED(hr)) hr = partial->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_TXW2);
  if (SUCCEEDED(hr)) *type = partial.Detach();
  return hr;
}

HRESULT CMFDecXWAV::GetOutputAvailableType(DWORD outputStream, DWORD typeIndex, IMFMediaType** type) {
  AutoLock lock(&lock_);
  Trace("GetOutputAvailableType (stream = %d, type index = %d)\n", static_cast<int>(outputStream),
        static_cast<int>(typeIndex));
  if (type == nullptr) return E_INVALIDARG;
  if (outputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  // The offer is derived from the input type, so there is nothing to enumerate before one is set.
  if (!inputType_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  if (typeIndex != 0) return MF_E_NO_MORE_TYPES;
  return OfferedOutputType(type);
}

// The RGB24 output type: the input's DirectShow form with a VIDEOINFOHEADER
// whose first 48 bytes are the input's and whose bitmap header describes the
// decoded frame.
HRESULT CMFDecXWAV::OfferedOutputType(IMFMediaType** type) {
  if (inputForm_.majortype != MEDIATYPE_Video) return E_UNEXPECTED;
  ScopedAmType offered;
  HRESULT hr = CopyAmMediaType(&offered.type, inputForm_);
  if (FAILED(hr)) return hr;
  // The new block is allocated before the copied one is freed, so if this fails the copy is still
  // owned by the scoped type and freed with it. It must come from the COM task allocator, which is
  // what frees format blocks.
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  if (block == nullptr) return E_OUTOFMEMORY;
  std::memset(block, 0, sizeof(VIDEOINFOHEADER));
  if (inputForm_.pbFormat != nullptr) {
    // Copies the fields ahead of the bitmap header, frame duration included. If the input block is
    // shorter than 48 bytes, the rest stays zero from the memset.
    std::memcpy(block, inputForm_.pbFormat,
                std::min<size_t>(offsetof(VIDEOINFOHEADER, bmiHeader), inputForm_.cbFormat));
  }
  CoTaskMemFree(offered.type.pbFormat);
  offered.type.pbFormat = block;
  offered.type.cbFormat = sizeof(VIDEOINFOHEADER);

  // The header is edited in a local struct and copied back into the raw block afterwards; changes
  // made after that copy would not reach the offered type.
  VIDEOINFOHEADER header;
  std::memcpy(&header, block, sizeof header);
  BITMAPINFOHEADER& bitmap = header.bmiHeader;
  bitmap = BITMAPINFOHEADER{};
  bitmap.biSize = sizeof(BITMAPINFOHEADER);
  // Width and height come from the input's frame size attribute, not from the bitmap header in its
  // format block.
  bitmap.biWidth = static_cast<LONG>(width_);
  bitmap.biHeight = static_cast<LONG>(height_);
  bitmap.biPlanes = 1;
  bitmap.biBitCount = static_cast<WORD>(inputBitCount_);
  bitmap.biCompression = BI_RGB;
  int64_t frameBytes = OutputFrameBytes(bitmap.biWidth, bitmap.biHeight, bitmap.biBitCount);
  // A negative result means the frame size cannot be held. The image size then becomes 0, and the
  // offered type below no longer claims fixed size samples.
  bitmap.biSizeImage = frameBytes < 0 ? 0 : static_cast<DWORD>(frameBytes);
  // Bits per second: bytes times 8, times the 10,000,000 units of 100 ns in a second, divided by
  // the frame duration. With 921600 bytes and a duration of 400000 (25 frames per second) this
  // gives 184320000. MulDiv keeps the product in 64 bits, where a plain int multiplication would
  // overflow.
  header.dwBitRate = static_cast<DWORD>(MulDiv(static_cast<int>(bitmap.biSizeImage), 80000000,
                                               static_cast<int>(static_cast<uint32_t>(header.AvgTimePerFrame))));
  header.dwBitErrorRate = 0;
  std::memcpy(block, &header, sizeof header);

  offered.type.majortype = MEDIATYPE_Video;
  offered.type.subtype = MEDIASUBTYPE_RGB24;
  offered.type.formattype = FORMAT_VideoInfo;
  offered.type.bTemporalCompression = FALSE;
  offered.type.bFixedSizeSamples = bitmap.biSizeImage != 0;
  offered.type.lSampleSize = bitmap.biSizeImage;

  ComRef<IMFMediaType> result;
  hr = MFCreateMediaType(result.Receive());
  if (SUCCEEDED(hr)) hr = MFInitMediaTypeFromAMMediaType(result.Get(), &offered.type);
  // The caller's pointer is written only when every step has succeeded.
  if (SUCCEEDED(hr)) *type = result.Detach();
  return hr;
}

// Changes no state, so SetInputType can run it for a test-only call as well as for a real one. The
// converted form is a temporary and is freed on every return.
HRESULT CMFDecXWAV::OnCheckInputType(IMFMediaType* type) {
  Trace("OnCheckInputType\n");
  GUID major = GUID_NULL, subtype = GUID_NULL;
  if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video) return MF_E_INVALIDMEDIATYPE;
  if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_TXW2) return MF_E_INVALIDMEDIATYPE;
  ScopedAmType form;
  HRESULT hr = MFInitAMMediaTypeFromMFMediaType(type, GUID_NULL, &form.type);
  if (FAILED(hr)) return hr;
  BITMAPINFOHEADER bitmap{};
  // The bitmap header must be present and say 24 bits, the depth of the RGB24 output; its bit
  // count later becomes the bit count of the offered output type.
  if (!FindBitmapHeader(form.type, &bitmap) || bitmap.biBitCount != 24) return MF_E_INVALIDMEDIATYPE;
  // Refuse geometry whose strides or frame sizes cannot be held in 32 bits.
  if (OutputFrameBytes(bitmap.biWidth, bitmap.biHeight, bitmap.biBitCount) < 0) return MF_E_INVALIDMEDIATYPE;
  UINT32 width = 0, height = 0;
  // The frame size attribute is checked apart from the bitmap header because the two can differ
  // and both are used later: the header sets the output buffer size, the attribute the row stride.
  // A type without the attribute passes this check.
  if (ReadFrameSize(type, &width, &height) && OutputFrameBytes(width, height, 24) < 0) return MF_E_INVALIDMEDIATYPE;
  return S_OK;
}

// Just the major type and subtype are compared. The geometry of the decoded frame is taken from
// the input type, so a frame size in this type plays no part.
HRESULT CMFDecXWAV::OnCheckOutputType(IMFMediaType* type) {
  Trace("OnCheckOutputType\n");
  GUID major = GUID_NULL, subtype = GUID_NULL;
  if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Video) return MF_E_INVALIDMEDIATYPE;
  if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_RGB24) return MF_E_INVALIDMEDIATYPE;
  return S_OK;
}

HRESULT CMFDecXWAV::SetInputType(DWORD inputStream, IMFMediaType* type, DWORD flags) {
  AutoLock lock(&lock_);
  Trace("CMFDecXWAV::SetInputType\n");
  if (inputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  if (flags & ~MFT_SET_TYPE_TEST_ONLY) return E_INVALIDARG;
  // A held sample was accepted under the current types and has yet to be decoded, so the types may
  // not change until ProcessOutput or a flush lets it go.
  if (sample_) return MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING;
  // A null type skips the check and goes on to clear the input type.
  if (type != nullptr) {
    HRESULT hr = OnCheckInputType(type);
    if (FAILED(hr)) return hr;
  }
  // A test-only call stops here, before anything is stored.
  if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
  return OnSetInputType(type);
}

HRESULT CMFDecXWAV::OnSetInputType(IMFMediaType* type) {
  Trace("CMFDecXWAV::OnSetInputType\n");
  inputType_ = ComRef<IMFMediaType>::Share(type);
  // The old format block is released before the form is filled again, or it would leak. For a null
  // type the form simply stays empty.
  FreeAmMediaType(&inputForm_);
  if (type != nullptr) {
    ScopedAmType form;
    HRESULT hr = MFInitAMMediaTypeFromMFMediaType(type, GUID_NULL, &form.type);
    if (FAILED(hr)) return hr;
    hr = CopyAmMediaType(&inputForm_, form.type);
    if (FAILED(hr)) return hr;
  }
  // Cleared first so that a null type, or one without a frame size or bitmap header, does not keep
  // the output size of the type before it.
  inputBitCount_ = width_ = height_ = 0;
  outputFrameSize_ = 0;
  BITMAPINFOHEADER bitmap{};
  if (type != nullptr && ReadFrameSize(type, &width_, &height_) && FindBitmapHeader(inputForm_, &bitmap)) {
    inputBitCount_ = bitmap.biBitCount;
    // The byte size of the output frame follows the bitmap header. ProcessOutput compares the
    // host's buffer with it, and DecodeStep sets it as the length of the output.
    int64_t frameBytes = OutputFrameBytes(bitmap.biWidth, bitmap.biHeight, bitmap.biBitCount);
    outputFrameSize_ = frameBytes < 0 ? 0 : static_cast<DWORD>(frameBytes);
  }
  Trace("Frame size: %d x %d\n", static_cast<int>(width_), static_cast<int>(height_));
  return S_OK;
}

HRESULT CMFDecXWAV::SetOutputType(DWORD outputStream, IMFMediaType* type, DWORD flags) {
  AutoLock lock(&lock_);
  Trace("CMFDecXWAV::SetOutputType\n");
  if (outputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  if (flags & ~MFT_SET_TYPE_TEST_ONLY) return E_INVALIDARG;
  if (sample_) return MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING;
  if (type != nullptr) {
    HRESULT hr = OnCheckOutputType(type);
    if (FAILED(hr)) return hr;
  }
  if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
  // Comes after the test-only return, so a host may test an output type before any input type is
  // set, but can set one only afterwards.
  if (!inputType_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  return OnSetOutputType(type);
}

HRESULT CMFDecXWAV::OnSetOutputType(IMFMediaType* type) {
  Trace("CMFDecXWAV::OnSetOutputType\n");
  outputType_ = ComRef<IMFMediaType>::Share(type);
  // The descriptor reads the input's format block and width, which is why SetOutputType insists on
  // an input type first.
  BuildFrameDescriptor();
  return S_OK;
}

// The descriptor from the first 176 bytes of the input's format block; bytes a
// shorter block lacks read as zero.
void CMFDecXWAV::BuildFrameDescriptor() {
  uint8_t block[kDescriptorBlockBytes] = {};
  if (inputForm_.pbFormat != nullptr) {
    std::memcpy(block, inputForm_.pbFormat, std::min<size_t>(inputForm_.cbFormat, sizeof block));
  }
  FrameDescriptor descriptor = FrameDescriptorFromBlock(block + kDescriptorOffset);
  // The stride for the negotiated width replaces whatever the block gave, so that rows are laid
  // out for the output buffer.
  descriptor.stride = static_cast<int32_t>(RgbStride(width_));
  descriptor.simdLevel = QuerySimdLevel();  // the input length is set per frame
  // This is the template for the frames to come: DecodeStep sets the input length in it, then
  // works on a copy, so a per-frame change of SIMD level does not stick.
  descriptor_ = descriptor;
}

// Gives the caller a separate type object, so attributes it then sets or deletes do not alter the
// negotiated type. On failure the caller's pointer is left as it was.
HRESULT CMFDecXWAV::CopyCurrentType(IMFMediaType* current, IMFMediaType** type) {
  ComRef<IMFMediaType> copy;
  HRESULT hr = MFCreateMediaType(copy.Receive());
  if (SUCCEEDED(hr)) hr = current->CopyAllItems(copy.Get());
  if (SUCCEEDED(hr)) *type = copy.Detach();
  return hr;
}

HRESULT CMFDecXWAV::GetInputCurrentType(DWORD inputStream, IMFMediaType** type) {
  AutoLock lock(&lock_);
  if (type == nullptr) return E_POINTER;
  if (inputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  if (!inputType_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  return CopyCurrentType(inputType_.Get(), type);
}

HRESULT CMFDecXWAV::GetOutputCurrentType(DWORD outputStream, IMFMediaType** type) {
  AutoLock lock(&lock_);
  if (type == nullptr) return E_POINTER;
  if (outputStream != 0) return MF_E_INVALIDSTREAMNUMBER;
  // Also the answer after the output type was cleared with a null type.
  if (!outputType_) return MF_E_TRANSFORM_TYPE_NOT_SET;
  return CopyCurrentType(outputType_.Get(), type);
}

}  // namespace txw2
