// SPDX-License-Identifier: BSD-2-Clause
// Conversions between Media Foundation media types and DirectShow-style media
// types. A video format block splits into the standard attributes (frame size,
// bit rate, frame rate), the fixed header itself (kept whole in a private
// attribute so that it comes back unchanged: rectangles and bitmap header
// included) and the bytes behind the header (MF_MT_USER_DATA). Format blocks of
// other format types travel whole in MF_MT_USER_DATA.
#include <cstdlib>
#include <vector>

#include "platform/attribute_store.h"
#include "platform/mf_transform.h"

namespace {

// {7458D2A1-5C3E-4F0B-9B61-2D7A40E5C318}: the fixed video header (VIDEOINFOHEADER or
// VIDEOINFOHEADER2) that a media type was made from.
constexpr GUID kVideoHeaderAttribute = {0x7458D2A1, 0x5C3E, 0x4F0B, {0x9B, 0x61, 0x2D, 0x7A, 0x40, 0xE5, 0xC3, 0x18}};

// DirectShow names uncompressed RGB by its own subtypes, Media Foundation by
// D3D format numbers; the conversions translate between the two.
struct SubtypePair {
  const GUID* directShow;
  const GUID* mediaFoundation;
};
// Both directions search this one table, so a new pair is translated both ways. It also needs its
// bit count in VideoHeaderOf, which otherwise treats the subtype as a compressed one.
constexpr SubtypePair kRgbSubtypes[] = {{&MEDIASUBTYPE_RGB24, &MFVideoFormat_RGB24},
                                        {&MEDIASUBTYPE_RGB32, &MFVideoFormat_RGB32}};

GUID ToMediaFoundation(REFGUID subtype) {
  for (const auto& pair : kRgbSubtypes) {
    if (subtype == *pair.directShow) return *pair.mediaFoundation;
  }
  // A subtype without a pair is taken to have the same GUID on both sides.
  return subtype;
}

GUID ToDirectShow(REFGUID subtype) {
  for (const auto& pair : kRgbSubtypes) {
    if (subtype == *pair.mediaFoundation) return *pair.directShow;
  }
  return subtype;
}

bool IsVideoInfo(REFGUID format) { return format == FORMAT_VideoInfo; }
bool IsVideoInfo2(REFGUID format) { return format == FORMAT_VideoInfo2; }

// Zero means that the format has no fixed video header; both public conversions use that to choose
// between the video path and the opaque one.
ULONG FixedHeaderSize(REFGUID format) {
  if (IsVideoInfo(format)) return sizeof(VIDEOINFOHEADER);
  if (IsVideoInfo2(format)) return sizeof(VIDEOINFOHEADER2);
  return 0;
}

// A missing attribute, one of another type and an empty blob all come back as an empty vector, so
// callers cannot tell them apart.
std::vector<BYTE> ReadBlob(IMFMediaType* type, REFGUID key) {
  UINT32 size = 0;
  if (FAILED(type->GetBlobSize(key, &size))) return {};
  std::vector<BYTE> bytes(size);
  // GetBlob is skipped for size 0, because an empty vector may give a null data pointer and the
  // store refuses a null buffer.
  if (size != 0 && FAILED(type->GetBlob(key, bytes.data(), size, nullptr))) return {};
  return bytes;
}

UINT32 ReadUint32(IMFMediaType* type, REFGUID key, UINT32 fallback) {
  UINT32 value = fallback;
  return SUCCEEDED(type->GetUINT32(key, &value)) ? value : fallback;
}

// Bytes per row, rounded up to a multiple of 4. For 5 pixels of 24 bits: 120 + 31 = 151, shifted
// to 18, masked to 16, which holds the 15 bytes of the row. The product is made in 64 bits.
LONG RgbStride(LONG width, WORD bitCount) {
  return static_cast<LONG>(((static_cast<int64_t>(width) * bitCount + 31) >> 3) & ~int64_t{3});
}

// The fields of both fixed video headers, in VIDEOINFOHEADER2 form.
VIDEOINFOHEADER2 VideoHeaderOf(IMFMediaType* type) {
  VIDEOINFOHEADER2 header{};
  // The size of the stored blob tells which of the two headers it is; SetVideoAttributes stores
  // exactly the fixed header for that reason.
  std::vector<BYTE> stored = ReadBlob(type, kVideoHeaderAttribute);
  if (stored.size() == sizeof(VIDEOINFOHEADER2)) {
    std::memcpy(&header, stored.data(), sizeof header);
  } else if (stored.size() == sizeof(VIDEOINFOHEADER)) {
    VIDEOINFOHEADER plain{};
    std::memcpy(&plain, stored.data(), sizeof plain);
    // Both structures begin with the same fields up to the bitmap header, so that part can be
    // copied as one run. The fields that only VIDEOINFOHEADER2 has stay zero.
    std::memcpy(&header, &plain, offsetof(VIDEOINFOHEADER, bmiHeader));
    header.bmiHeader = plain.bmiHeader;
  } else {
    // No header to start from: build one from the attributes.
    GUID subtype = GUID_NULL;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    BITMAPINFOHEADER& bitmap = header.bmiHeader;
    bitmap.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.biPlanes = 1;
    if (subtype == MFVideoFormat_RGB24) bitmap.biBitCount = 24;
    if (subtype == MFVideoFormat_RGB32) bitmap.biBitCount = 32;
    // For other subtypes the first 32 bits of the GUID are used, where Media Foundation's video
    // subtypes carry their FOURCC or format number.
    bitmap.biCompression = bitmap.biBitCount != 0 ? BI_RGB : subtype.Data1;
    header.dwBitRate = ReadUint32(type, MF_MT_AVG_BITRATE, 0);
    header.dwBitErrorRate = ReadUint32(type, MF_MT_AVG_BIT_ERROR_RATE, 0);
    UINT64 rate = 0;
    // The rate is frames over seconds, numerator in the high half. 30/1 gives 10000000 * 1 / 30 =
    // 333333 units of 100 ns. A zero numerator would divide by zero, so the frame time then stays
    // 0.
    if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_RATE, &rate)) && (rate >> 32) != 0) {
      header.AvgTimePerFrame = static_cast<REFERENCE_TIME>(10000000ull * (rate & 0xFFFFFFFFu) / (rate >> 32));
    }
  }
  // The frame size attribute overrides the stored header, so a size changed after the first
  // conversion takes effect. A stored height of -1080 with a frame size of 720 rows becomes -720.
  UINT64 frameSize = 0;
  if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &frameSize))) {
    BITMAPINFOHEADER& bitmap = header.bmiHeader;
    auto width = static_cast<LONG>(frameSize >> 32);
    auto height = static_cast<LONG>(frameSize & 0xFFFFFFFFu);
    bitmap.biWidth = width;
    // A negative height (top row first) keeps its sign; negated in 64 bits so
    // that a frame size of 2^31 rows does not overflow.
    bitmap.biHeight = bitmap.biHeight < 0 ? static_cast<LONG>(-int64_t{height}) : height;
    // The image size is computed only for a header built from attributes; one from a stored header
    // keeps its own value.
    if (stored.empty() && bitmap.biCompression == BI_RGB) {
      bitmap.biSizeImage = static_cast<DWORD>(RgbStride(width, bitmap.biBitCount) * static_cast<int64_t>(height));
    }
  }
  return header;
}

// The reverse of SetVideoAttributes: the fixed header in the requested form, followed by the bytes
// of MF_MT_USER_DATA.
HRESULT BuildVideoBlock(IMFMediaType* type, REFGUID format, std::vector<BYTE>* block) {
  VIDEOINFOHEADER2 header = VideoHeaderOf(type);
  if (IsVideoInfo2(format)) {
    block->assign(reinterpret_cast<const BYTE*>(&header), reinterpret_cast<const BYTE*>(&header) + sizeof header);
  } else {
    // The shorter form has no room for the interlace and aspect ratio fields, so they are dropped
    // when a VIDEOINFOHEADER2 is converted to it.
    VIDEOINFOHEADER plain{};
    std::memcpy(&plain, &header, offsetof(VIDEOINFOHEADER, bmiHeader));
    plain.bmiHeader = header.bmiHeader;
    block->assign(reinterpret_cast<const BYTE*>(&plain), reinterpret_cast<const BYTE*>(&plain) + sizeof plain);
  }
  std::vector<BYTE> trailing = ReadBlob(type, MF_MT_USER_DATA);
  block->insert(block->end(), trailing.begin(), trailing.end());
  return S_OK;
}

// Called only for formats with a fixed header. The attributes are derived from it, while the
// header itself is stored untouched beside them.
HRESULT SetVideoAttributes(IMFMediaType* type, const AM_MEDIA_TYPE& source) {
  ULONG headerSize = FixedHeaderSize(source.formattype);
  // Must come before the copies below, which read a full header, and before the subtraction that
  // gives the trailing size.
  if (source.cbFormat < headerSize || source.pbFormat == nullptr) return E_INVALIDARG;
  VIDEOINFOHEADER2 header{};
  if (IsVideoInfo2(source.formattype)) {
    std::memcpy(&header, source.pbFormat, sizeof header);
  } else {
    VIDEOINFOHEADER plain{};
    std::memcpy(&plain, source.pbFormat, sizeof plain);
    std::memcpy(&header, &plain, offsetof(VIDEOINFOHEADER, bmiHeader));
    header.bmiHeader = plain.bmiHeader;
  }
  const BITMAPINFOHEADER& bitmap = header.bmiHeader;
  // The frame size has no sign, so -1080 is stored as 1080; the sign survives in the stored
  // header. Widening first keeps the absolute value of the smallest 32-bit height defined.
  auto height = static_cast<UINT64>(static_cast<uint32_t>(std::abs(static_cast<int64_t>(bitmap.biHeight))));
  type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(static_cast<uint32_t>(bitmap.biWidth)) << 32) | height);
  if (header.dwBitRate != 0) type->SetUINT32(MF_MT_AVG_BITRATE, header.dwBitRate);
  if (header.dwBitErrorRate != 0) type->SetUINT32(MF_MT_AVG_BIT_ERROR_RATE, header.dwBitErrorRate);
  // The frame time becomes the 32-bit denominator of the rate. Zero, negative or larger values set
  // no rate attribute. 333333 is stored as 10000000/333333, left unreduced, and VideoHeaderOf gets
  // exactly 333333 back from it.
  if (header.AvgTimePerFrame > 0 && header.AvgTimePerFrame <= UINT32_MAX) {
    type->SetUINT64(MF_MT_FRAME_RATE, (UINT64{10000000} << 32) | static_cast<UINT64>(header.AvgTimePerFrame));
  }
  type->SetBlob(kVideoHeaderAttribute, source.pbFormat, headerSize);
  if (source.cbFormat > headerSize) {
    type->SetBlob(MF_MT_USER_DATA, source.pbFormat + headerSize, source.cbFormat - headerSize);
  }
  return S_OK;
}

}  // namespace

STDAPI MFInitMediaTypeFromAMMediaType(IMFMediaType* type, const AM_MEDIA_TYPE* source) {
  if (type == nullptr || source == nullptr) return E_POINTER;
  // Checked before the type is cleared, so this refusal leaves its attributes in place.
  if (source->cbFormat != 0 && source->pbFormat == nullptr) return E_INVALIDARG;
  HRESULT hr = type->DeleteAllItems();
  if (FAILED(hr)) return hr;
  type->SetGUID(MF_MT_MAJOR_TYPE, source->majortype);
  type->SetGUID(MF_MT_SUBTYPE, ToMediaFoundation(source->subtype));
  type->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, source->bFixedSizeSamples ? 1 : 0);
  if (source->bFixedSizeSamples) type->SetUINT32(MF_MT_SAMPLE_SIZE, source->lSampleSize);
  type->SetUINT32(MF_MT_COMPRESSED, source->bTemporalCompression ? 1 : 0);
  type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, source->bTemporalCompression ? 0 : 1);
  // A null format is left out, so that the way back sees it as absent and can choose a default.
  if (source->formattype != GUID_NULL) type->SetGUID(MF_MT_AM_FORMAT_TYPE, source->formattype);
  if (FixedHeaderSize(source->formattype) != 0) return SetVideoAttributes(type, *source);
  if (source->cbFormat != 0) type->SetBlob(MF_MT_USER_DATA, source->pbFormat, source->cbFormat);
  return S_OK;
}

STDAPI MFInitAMMediaTypeFromMFMediaType(IMFMediaType* type, GUID formatType, AM_MEDIA_TYPE* out) {
  if (type == nullptr || out == nullptr) return E_POINTER;
  AM_MEDIA_TYPE result{};
  HRESULT hr = type->GetGUID(MF_MT_MAJOR_TYPE, &result.majortype);
  if (FAILED(hr)) return hr;
  // The result is ignored: without a subtype the field keeps the GUID_NULL it was initialised
  // with.
  type->GetGUID(MF_MT_SUBTYPE, &result.subtype);
  result.subtype = ToDirectShow(result.subtype);
  GUID format = formatType;
  // A format named by the caller wins, then the one stored in the type. Only when both are absent
  // does video fall back to FORMAT_VideoInfo and everything else to no format block.
  if (format == GUID_NULL && FAILED(type->GetGUID(MF_MT_AM_FORMAT_TYPE, &format))) {
    format = result.majortype == MFMediaType_Video ? FORMAT_VideoInfo : GUID_NULL;
  }
  result.formattype = format;
  result.bFixedSizeSamples = ReadUint32(type, MF_MT_FIXED_SIZE_SAMPLES, 0) != 0;
  result.lSampleSize = ReadUint32(type, MF_MT_SAMPLE_SIZE, 0);
  // Mirrors the other conversion, which stores the inverse flag. A missing attribute counts as
  // independent samples, hence no temporal compression.
  result.bTemporalCompression = ReadUint32(type, MF_MT_ALL_SAMPLES_INDEPENDENT, 1) == 0;

  std::vector<BYTE> block;
  if (FixedHeaderSize(format) != 0) {
    hr = BuildVideoBlock(type, format, &block);
    if (FAILED(hr)) return hr;
  } else if (format != GUID_NULL) {
    block = ReadBlob(type, MF_MT_USER_DATA);
  }
  if (!block.empty()) {
    // The block outlives this call, so it is copied into COM task memory, which the receiver frees
    // with CoTaskMemFree. The caller's structure is written only after this has succeeded.
    result.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(block.size()));
    if (result.pbFormat == nullptr) return E_OUTOFMEMORY;
    std::memcpy(result.pbFormat, block.data(), block.size());
    result.cbFormat = static_cast<ULONG>(block.size());
  }
  *out = result;
  return S_OK;
}
