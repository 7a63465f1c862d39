// SPDX-License-Identifier: BSD-2-Clause
#include "support/media_type_helpers.h"

#include <cstring>

namespace txw2 {
namespace {

// Finds the bitmap header inside a format block through a table keyed by format type, and manages
// media type copies. A copy owns its format block and a reference on pUnk, so each successful copy
// needs one matching free.
struct HeaderPlace {
  const GUID* formatType;
  ULONG minimumBlock;
  ULONG offset;
};

// Each minimum covers the offset plus the 40-byte header, so the copy below stays inside the
// block: 48 + 40 = 88, 72 + 40 = 112.
constexpr HeaderPlace kHeaderPlaces[] = {
    {&FORMAT_VideoInfo, 88, 48},   {&FORMAT_VideoInfo2, 112, 72},        {&FORMAT_MPEGVideo, 96, 48},
    {&FORMAT_MPEG2Video, 132, 72}, {&kFormatVideoInfoExtended, 144, 48},
};

}  // namespace

bool FindBitmapHeader(const AM_MEDIA_TYPE& type, BITMAPINFOHEADER* header) {
  if (type.pbFormat == nullptr) return false;
  for (const HeaderPlace& place : kHeaderPlaces) {
    if (type.formattype != *place.formatType) continue;
    if (type.cbFormat < place.minimumBlock) return false;
    std::memcpy(header, type.pbFormat + place.offset, sizeof *header);
    return true;
  }
  return false;
}

HRESULT CopyAmMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source) {
  *target = source;
  // Dropped first so the source's block is never shared; a null or zero-length block stays null
  // with size 0.
  target->pbFormat = nullptr;
  target->cbFormat = 0;
  if (source.cbFormat != 0 && source.pbFormat != nullptr) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    // pUnk has no added reference yet, so wiping the struct loses none.
    if (target->pbFormat == nullptr) {
      *target = AM_MEDIA_TYPE{};
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source.pbFormat, source.cbFormat);
    target->cbFormat = source.cbFormat;
  }
  if (target->pUnk != nullptr) target->pUnk->AddRef();
  return S_OK;
}

void FreeAmMediaType(AM_MEDIA_TYPE* type) {
  if (type->pbFormat != nullptr) CoTaskMemFree(type->pbFormat);
  if (type->pUnk != nullptr) type->pUnk->Release();
  *type = AM_MEDIA_TYPE{};
}

}  // namespace txw2
