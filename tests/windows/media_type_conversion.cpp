// SPDX-License-Identifier: BSD-2-Clause
// The test host's own conversions between a Media Foundation media type and a
// DirectShow AM_MEDIA_TYPE, for hosts whose Media Foundation lacks them. They
// follow the documented attribute mapping of a video format block:
//   majortype, subtype        MF_MT_MAJOR_TYPE, MF_MT_SUBTYPE (uncompressed RGB
//                             named by its DirectShow subtype on one side and by
//                             its D3D format number on the other)
//   bFixedSizeSamples, lSampleSize, bTemporalCompression
//                             MF_MT_FIXED_SIZE_SAMPLES, MF_MT_SAMPLE_SIZE,
//                             MF_MT_ALL_SAMPLES_INDEPENDENT
//   formattype                MF_MT_AM_FORMAT_TYPE (the original format type)
//   VIDEOINFOHEADER(2)        MF_MT_FRAME_SIZE, MF_MT_FRAME_RATE, MF_MT_AVG_BITRATE,
//                             MF_MT_AVG_BIT_ERROR_RATE, MF_MT_PIXEL_ASPECT_RATIO,
//                             MF_MT_INTERLACE_MODE, MF_MT_MINIMUM_DISPLAY_APERTURE,
//                             MF_MT_DEFAULT_STRIDE (uncompressed RGB)
//   bytes behind the bitmap header
//                             MF_MT_USER_DATA
// A compressed stream's bitmap header (bit count, compression, planes, image
// size) has no attribute of its own, so the host keeps it in a private one and
// the way back starts from it. Format blocks of other types travel whole in
// MF_MT_USER_DATA.
#include <cstring>
#include <numeric>
#include <vector>

#include "tests/windows/host_checks.h"

namespace txw2::wintest {
namespace {

// {87E66423-B319-408E-896C-7A09E302FED2}: the BITMAPINFOHEADER of the format
// block the media type was made from.
constexpr GUID kBitmapHeaderAttribute = {0x87E66423, 0xB319, 0x408E, {0x89, 0x6C, 0x7A, 0x09, 0xE3, 0x02, 0xFE, 0xD2}};

// One row names the same pixel layout on both sides. The bit count is used when a bitmap header
// has to be made up from the subtype alone.
struct RgbSubtype {
  const GUID* directShow;
  const GUID* mediaFoundation;
  WORD bitCount;
};
const RgbSubtype kRgbSubtypes[] = {{&MEDIASUBTYPE_RGB24, &MFVideoFormat_RGB24, 24},
                                   {&MEDIASUBTYPE_RGB32, &MFVideoFormat_RGB32, 32},
                                   {&MEDIASUBTYPE_RGB565, &MFVideoFormat_RGB565, 16},
                                   {&MEDIASUBTYPE_RGB555, &MFVideoFormat_RGB555, 16}};

// Null means the subtype is not in the table; callers also use that as the test for uncompressed
// RGB and pass such a subtype on unchanged. The flag must match the side the GUID comes from.
const RgbSubtype* FindRgb(REFGUID subtype, bool mediaFoundationSide) {
  for (const RgbSubtype& entry : kRgbSubtypes) {
    if (subtype == (mediaFoundationSide ? *entry.mediaFoundation : *entry.directShow)) return &entry;
  }
  return nullptr;
}

// The fields the two fixed video headers share, with the VIDEOINFOHEADER2 extras.
struct VideoHeader {
  // ReadVideoHeader fills these members by position from a braced list, so their order must stay
  // in step with it.
  RECT source{}, target{};
  DWORD bitRate = 0, bitErrorRate = 0;
  REFERENCE_TIME averageTimePerFrame = 0;
  DWORD interlaceFlags = 0;
  DWORD aspectX = 0, aspectY = 0;  // picture aspect ratio, VIDEOINFOHEADER2 only
  BITMAPINFOHEADER bitmap{};
};

bool IsVideoHeaderFormat(REFGUID format) { return format == FORMAT_VideoInfo || format == FORMAT_VideoInfo2; }

// Takes any format other than FORMAT_VideoInfo2 for the plain header, so callers test with
// IsVideoHeaderFormat first.
ULONG FixedHeaderBytes(REFGUID format) {
  return format == FORMAT_VideoInfo2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
}

// Copies the fixed header without looking at the block's length; the caller must have checked it
// against FixedHeaderBytes.
VideoHeader ReadVideoHeader(REFGUID format, const BYTE* block) {
  VideoHeader header;
  if (format == FORMAT_VideoInfo2) {
    VIDEOINFOHEADER2 raw;
    std::memcpy(&raw, block, sizeof raw);
    header = {raw.rcSource,           raw.rcTarget,           raw.dwBitRate,
              raw.dwBitErrorRate,     raw.AvgTimePerFrame,    raw.dwInterlaceFlags,
              raw.dwPictAspectRatioX, raw.dwPictAspectRatioY, raw.bmiHeader};
  } else {
    VIDEOINFOHEADER raw;
    std::memcpy(&raw, block, sizeof raw);
    // The plain header has no interlace flags or aspect ratio. The zeros make SetVideoAttributes
    // choose progressive and square pixels.
    header = {raw.rcSource, raw.rcTarget, raw.dwBitRate, raw.dwBitErrorRate, raw.AvgTimePerFrame, 0, 0, 0,
              raw.bmiHeader};
  }
  return header;
}

// Returns exactly the fixed header; BuildVideoBlock appends whatever follows it.
std::vector<BYTE> WriteVideoHeader(REFGUID format, const VideoHeader& header) {
  std::vector<BYTE> block(FixedHeaderBytes(format));
  if (format == FORMAT_VideoInfo2) {
    // Zeroed first because VideoHeader does not carry the copy protection and control flags, which
    // therefore come out as 0.
    VIDEOINFOHEADER2 raw{};
    raw.rcSource = header.source;
    raw.rcTarget = header.target;
    raw.dwBitRate = header.bitRate;
    raw.dwBitErrorRate = header.bitErrorRate;
    raw.AvgTimePerFrame = header.averageTimePerFrame;
    raw.dwInterlaceFlags = header.interlaceFlags;
    raw.dwPictAspectRatioX = header.aspectX;
    raw.dwPictAspectRatioY = header.aspectY;
    raw.bmiHeader = header.bitmap;
    std::memcpy(block.data(), &raw, sizeof raw);
  } else {
    VIDEOINFOHEADER raw{};
    raw.rcSource = header.source;
    raw.rcTarget = header.target;
    raw.dwBitRate = header.bitRate;
    raw.dwBitErrorRate = header.bitErrorRate;
    raw.AvgTimePerFrame = header.averageTimePerFrame;
    raw.bmiHeader = header.bitmap;
    std::memcpy(block.data(), &raw, sizeof raw);
  }
  return block;
}

// Media Foundation packs two 32-bit numbers this way, the width or numerator on top: 640 x 480
// becomes 0x00000280000001E0.
UINT64 Pair(UINT64 high, UINT64 low) { return (high << 32) | (low & 0xFFFFFFFFu); }

UINT64 ReducedRatio(UINT64 numerator, UINT64 denominator) {
  UINT64 divisor = std::gcd(numerator, denominator);
  // The divisor is 0 only when both numbers are 0.
  if (divisor == 0) return 0;
  return Pair(numerator / divisor, denominator / divisor);
}

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 15 bytes, and (120 + 31) / 32 * 4
// gives 16.
LONG RgbStride(LONG width, WORD bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// The colour table or masks an uncompressed bitmap header is followed by; they
// are part of the bitmap, not of MF_MT_USER_DATA.
ULONG ColourTableBytes(const BITMAPINFOHEADER& bitmap) {
  if (bitmap.biCompression == BI_BITFIELDS) return 3 * sizeof(DWORD);
  if (bitmap.biBitCount <= 8 && bitmap.biCompression == BI_RGB) {
    // A count of 0 stands for the full table: 8 bits give 256 entries of 4 bytes, 1024 in all.
    return (bitmap.biClrUsed != 0 ? bitmap.biClrUsed : (1u << bitmap.biBitCount)) * sizeof(RGBQUAD);
  }
  return 0;
}

// Each step runs only while hr is good, so the first failure is what the caller gets. Attributes
// set before it stay on the type.
HRESULT SetVideoAttributes(IMFMediaType* type, const AM_MEDIA_TYPE& source, bool rgb) {
  ULONG fixed = FixedHeaderBytes(source.formattype);
  // ReadVideoHeader copies the whole fixed header, so a shorter block has to be refused here.
  if (source.pbFormat == nullptr || source.cbFormat < fixed) return MF_E_INVALIDMEDIATYPE;
  VideoHeader header = ReadVideoHeader(source.formattype, source.pbFormat);
  const BITMAPINFOHEADER& bitmap = header.bitmap;
  const LONG width = bitmap.biWidth;
  // The frame size holds the height without its sign. The row order survives in the stored bitmap
  // header and, for RGB, in the stride.
  const LONG height = bitmap.biHeight < 0 ? -bitmap.biHeight : bitmap.biHeight;
  HRESULT hr = type->SetUINT64(MF_MT_FRAME_SIZE, Pair(static_cast<UINT64>(width), static_cast<UINT64>(height)));
  if (SUCCEEDED(hr) && header.averageTimePerFrame > 0) {
    // The duration counts units of 100 ns: 400000 reduces to 25/1, while 333667 shares no factor
    // with 10000000 and stays 10000000/333667, which converts back exactly. A duration of 0 leaves
    // the attribute out.
    hr = type->SetUINT64(MF_MT_FRAME_RATE, ReducedRatio(10000000, static_cast<UINT64>(header.averageTimePerFrame)));
  }
  if (SUCCEEDED(hr) && header.bitRate != 0) hr = type->SetUINT32(MF_MT_AVG_BITRATE, header.bitRate);
  if (SUCCEEDED(hr) && header.bitErrorRate != 0) hr = type->SetUINT32(MF_MT_AVG_BIT_ERROR_RATE, header.bitErrorRate);
  // Pixel aspect ratio = picture aspect ratio / (width / height).
  UINT64 pixelAspect = Pair(1, 1);
  if (header.aspectX != 0 && header.aspectY != 0 && width > 0 && height > 0) {
    // A 4:3 picture of 720 x 576 gives 4 * 576 = 2304 to 3 * 720 = 2160, reduced to 16:15.
    pixelAspect = ReducedRatio(UINT64{header.aspectX} * static_cast<UINT64>(height),
                               UINT64{header.aspectY} * static_cast<UINT64>(width));
  }
  if (SUCCEEDED(hr)) hr = type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, pixelAspect);
  // Just this one flag has a counterpart here; other interlace flags are not carried over.
  const UINT32 interlace = (header.interlaceFlags & AMINTERLACE_IsInterlaced)
                               ? MFVideoInterlace_MixedInterlaceOrProgressive
                               : MFVideoInterlace_Progressive;
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_INTERLACE_MODE, interlace);
  const RECT& area = header.source;
  // An empty source rectangle or one equal to the full frame sets no aperture. A 320 x 240 frame
  // with the source (0, 0, 320, 232) gets one of 320 x 232.
  if (SUCCEEDED(hr) && area.right > area.left && area.bottom > area.top &&
      (area.left != 0 || area.top != 0 || area.right != width || area.bottom != height)) {
    MFVideoArea aperture{};
    aperture.OffsetX.value = static_cast<short>(area.left);
    aperture.OffsetY.value = static_cast<short>(area.top);
    aperture.Area = {area.right - area.left, area.bottom - area.top};
    hr = type->SetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<const UINT8*>(&aperture), sizeof aperture);
  }
  // A positive height is a bottom-up bitmap: its first row in memory is the picture's last.
  if (SUCCEEDED(hr) && rgb) {
    LONG stride = RgbStride(width, bitmap.biBitCount);
    // The sign travels inside an unsigned attribute: 320 pixels of 24 bits, bottom-up, give -960,
    // stored as 0xFFFFFC40, and BuildVideoBlock casts it back.
    hr = type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(bitmap.biHeight > 0 ? -stride : stride));
  }
  if (SUCCEEDED(hr)) {
    hr = type->SetBlob(kBitmapHeaderAttribute, reinterpret_cast<const UINT8*>(&bitmap), sizeof bitmap);
  }
  const ULONG behind = fixed + ColourTableBytes(bitmap);
  // Comparing first keeps the unsigned subtraction from wrapping and sets no blob when nothing
  // follows. A plain header is 88 bytes, so a compressed block of 104 passes on its last 16.
  if (SUCCEEDED(hr) && source.cbFormat > behind) {
    hr = type->SetBlob(MF_MT_USER_DATA, source.pbFormat + behind, source.cbFormat - behind);
  }
  return hr;
}

// A missing attribute, an empty one and a failed read all come back as an empty vector, so callers
// check the size before copying out of it.
std::vector<BYTE> ReadBlob(IMFMediaType* type, REFGUID key) {
  UINT32 size = 0;
  if (FAILED(type->GetBlobSize(key, &size)) || size == 0) return {};
  std::vector<BYTE> bytes(size);
  if (FAILED(type->GetBlob(key, bytes.data(), size, nullptr))) return {};
  return bytes;
}

// The fallback also stands in when the attribute holds another type.
UINT32 ReadUint32(IMFMediaType* type, REFGUID key, UINT32 fallback) {
  UINT32 value = 0;
  return SUCCEEDED(type->GetUINT32(key, &value)) ? value : fallback;
}

UINT64 ReadUint64(IMFMediaType* type, REFGUID key, UINT64 fallback) {
  UINT64 value = 0;
  return SUCCEEDED(type->GetUINT64(key, &value)) ? value : fallback;
}

// Starts from the stored bitmap header and then lays the public attributes over it, so a frame
// size or stride changed since the first conversion wins. The subtype must be the Media Foundation
// one, not yet translated for DirectShow.
std::vector<BYTE> BuildVideoBlock(IMFMediaType* type, REFGUID format, REFGUID subtype) {
  VideoHeader header;
  BITMAPINFOHEADER& bitmap = header.bitmap;
  std::vector<BYTE> stored = ReadBlob(type, kBitmapHeaderAttribute);
  const RgbSubtype* rgb = FindRgb(subtype, true);
  // Any other size counts as no stored header, and a minimal one is built from the subtype
  // instead.
  if (stored.size() == sizeof bitmap) {
    std::memcpy(&bitmap, stored.data(), sizeof bitmap);
  } else {
    bitmap.biSize = sizeof bitmap;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = rgb != nullptr ? rgb->bitCount : 0;
    // For a FOURCC-based subtype Data1 is the FOURCC itself, as in kSubtypeTxw2.
    bitmap.biCompression = rgb != nullptr ? BI_RGB : subtype.Data1;
  }
  const UINT64 frameSize = ReadUint64(type, MF_MT_FRAME_SIZE, 0);
  const auto width = static_cast<LONG>(frameSize >> 32);
  const auto height = static_cast<LONG>(frameSize & 0xFFFFFFFFu);
  // Without a frame size the dimensions of the stored header stay and both rectangles remain
  // empty.
  if (frameSize != 0) {
    bitmap.biWidth = width;
    // The attribute has no sign, so a stored top-down header keeps its negative height.
    bitmap.biHeight = bitmap.biHeight < 0 ? -height : height;
    header.source = header.target = {0, 0, width, height};
  }
  if (rgb != nullptr) {
    // The default stride's sign says the row order: negative is bottom-up.
    auto stride = static_cast<INT32>(ReadUint32(type, MF_MT_DEFAULT_STRIDE, 0));
    // A stride of 0 means the attribute is absent, and the sign chosen above stays. Otherwise the
    // stride decides: -960 with 240 rows gives +240, and 960 gives -240.
    if (stride != 0) bitmap.biHeight = stride < 0 ? height : -height;
    // Computed anew because the stored value may belong to another frame size: 320 x 240 at 24
    // bits is 960 * 240 = 230400.
    bitmap.biSizeImage = static_cast<DWORD>(RgbStride(width, bitmap.biBitCount) * height);
  }
  std::vector<BYTE> aperture = ReadBlob(type, MF_MT_MINIMUM_DISPLAY_APERTURE);
  if (aperture.size() == sizeof(MFVideoArea)) {
    MFVideoArea area;
    std::memcpy(&area, aperture.data(), sizeof area);
    // Turns offset and size into edges: offset (4, 2) with 312 x 236 gives (4, 2, 316, 238). The
    // target rectangle keeps the full frame.
    header.source = {area.OffsetX.value, area.OffsetY.value, area.OffsetX.value + area.Area.cx,
                     area.OffsetY.value + area.Area.cy};
  }
  header.bitRate = ReadUint32(type, MF_MT_AVG_BITRATE, 0);
  header.bitErrorRate = ReadUint32(type, MF_MT_AVG_BIT_ERROR_RATE, 0);
  const UINT64 rate = ReadUint64(type, MF_MT_FRAME_RATE, 0);
  // The numerator is the divisor here, so 0 leaves the duration at 0. 30000/1001 gives 333666, the
  // fraction cut off.
  if ((rate >> 32) != 0)
    header.averageTimePerFrame = static_cast<REFERENCE_TIME>(10000000 * (rate & 0xFFFFFFFFu) / (rate >> 32));
  // A missing attribute reads as progressive; every other mode, mixed included, sets the flag.
  if (ReadUint32(type, MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive) != MFVideoInterlace_Progressive) {
    header.interlaceFlags = AMINTERLACE_IsInterlaced;
  }
  // Picture aspect ratio = frame size x pixel aspect ratio.
  const UINT64 pixelAspect = ReadUint64(type, MF_MT_PIXEL_ASPECT_RATIO, Pair(1, 1));
  if (width > 0 && height > 0 && (pixelAspect >> 32) != 0 && (pixelAspect & 0xFFFFFFFFu) != 0) {
    // The reverse of the step in SetVideoAttributes: 720 * 16 = 11520 to 576 * 15 = 8640 reduces
    // to 4:3. WriteVideoHeader drops the result for a plain header.
    const UINT64 picture = ReducedRatio(static_cast<UINT64>(width) * (pixelAspect >> 32),
                                        static_cast<UINT64>(height) * (pixelAspect & 0xFFFFFFFFu));
    header.aspectX = static_cast<DWORD>(picture >> 32);
    header.aspectY = static_cast<DWORD>(picture & 0xFFFFFFFFu);
  }
  std::vector<BYTE> block = WriteVideoHeader(format, header);
  std::vector<BYTE> behind = ReadBlob(type, MF_MT_USER_DATA);
  block.insert(block.end(), behind.begin(), behind.end());
  return block;
}

}  // namespace

// Null and inconsistent arguments are refused before the type is cleared. A later failure leaves
// it partly filled, so the caller must not use it then.
HRESULT STDAPICALLTYPE HostInitMediaTypeFromAMMediaType(IMFMediaType* type, const AM_MEDIA_TYPE* source) {
  if (type == nullptr || source == nullptr) return E_POINTER;
  if (source->cbFormat != 0 && source->pbFormat == nullptr) return E_INVALIDARG;
  // Clears the type so that attributes from an earlier use do not mix with the new ones.
  HRESULT hr = type->DeleteAllItems();
  const RgbSubtype* rgb = FindRgb(source->subtype, false);
  if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_MAJOR_TYPE, source->majortype);
  if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, rgb != nullptr ? *rgb->mediaFoundation : source->subtype);
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, source->bFixedSizeSamples ? 1 : 0);
  if (SUCCEEDED(hr) && source->lSampleSize != 0) hr = type->SetUINT32(MF_MT_SAMPLE_SIZE, source->lSampleSize);
  // The two flags have opposite senses: temporal compression means that samples depend on each
  // other.
  if (SUCCEEDED(hr)) hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, source->bTemporalCompression ? 0 : 1);
  // Left out for GUID_NULL, so the way back falls to its own default format.
  if (SUCCEEDED(hr) && source->formattype != GUID_NULL) hr = type->SetGUID(MF_MT_AM_FORMAT_TYPE, source->formattype);
  if (FAILED(hr)) return hr;
  if (source->majortype == MEDIATYPE_Video && IsVideoHeaderFormat(source->formattype)) {
    return SetVideoAttributes(type, *source, rgb != nullptr);
  }
  if (source->cbFormat != 0) return type->SetBlob(MF_MT_USER_DATA, source->pbFormat, source->cbFormat);
  return S_OK;
}

// Works on a local result and writes *target last, so a failure leaves the target untouched. On
// success the old content is overwritten without being freed, and the new format block belongs to
// the caller.
HRESULT STDAPICALLTYPE HostInitAMMediaTypeFromMFMediaType(IMFMediaType* type, GUID formatType, AM_MEDIA_TYPE* target) {
  if (type == nullptr || target == nullptr) return E_POINTER;
  AM_MEDIA_TYPE result{};
  GUID subtype = GUID_NULL;
  if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &result.majortype))) return MF_E_INVALIDMEDIATYPE;
  // The result is ignored on purpose of the default: a type without a subtype still converts, with
  // GUID_NULL.
  type->GetGUID(MF_MT_SUBTYPE, &subtype);
  const RgbSubtype* rgb = FindRgb(subtype, true);
  result.subtype = rgb != nullptr ? *rgb->directShow : subtype;
  // Without a format type asked for, the one the media type was made from;
  // failing that, the plain video header for video.
  GUID format = formatType;
  if (format == GUID_NULL && FAILED(type->GetGUID(MF_MT_AM_FORMAT_TYPE, &format))) {
    format = result.majortype == MEDIATYPE_Video ? FORMAT_VideoInfo : GUID_NULL;
  }
  result.formattype = format;
  // When the attribute is missing, uncompressed RGB counts as fixed in size and everything else as
  // variable.
  result.bFixedSizeSamples = ReadUint32(type, MF_MT_FIXED_SIZE_SAMPLES, rgb != nullptr ? 1 : 0) != 0;
  result.lSampleSize = ReadUint32(type, MF_MT_SAMPLE_SIZE, 0);
  // The fallback follows the same split: without the attribute RGB samples are independent, and
  // any other subtype is reported as temporally compressed.
  result.bTemporalCompression = ReadUint32(type, MF_MT_ALL_SAMPLES_INDEPENDENT, rgb != nullptr ? 1 : 0) == 0;
  std::vector<BYTE> block;
  if (result.majortype == MEDIATYPE_Video && IsVideoHeaderFormat(format)) {
    // Passes the untranslated subtype, since BuildVideoBlock looks it up in the Media Foundation
    // column.
    block = BuildVideoBlock(type, format, subtype);
  } else if (format != GUID_NULL) {
    block = ReadBlob(type, MF_MT_USER_DATA);
  }
  if (!block.empty()) {
    // Taken from the COM task allocator, because a format block in an AM_MEDIA_TYPE is released
    // with CoTaskMemFree.
    result.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(block.size()));
    if (result.pbFormat == nullptr) return E_OUTOFMEMORY;
    std::memcpy(result.pbFormat, block.data(), block.size());
    result.cbFormat = static_cast<ULONG>(block.size());
  }
  *target = result;
  return S_OK;
}

}  // namespace txw2::wintest
