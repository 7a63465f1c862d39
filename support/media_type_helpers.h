// SPDX-License-Identifier: BSD-2-Clause
// Helpers for DirectShow-style media types: the bitmap header of a video
// format block, and deep copies that own their format block.
#pragma once

#include "platform/windows_api.h"

namespace txw2 {

// {48799704-2735-4BE6-A0CE-DDC62C25A4F2}: a video format block of at least 144
// bytes with its bitmap header at byte 48.
inline constexpr GUID kFormatVideoInfoExtended = {
    0x48799704, 0x2735, 0x4BE6, {0xA0, 0xCE, 0xDD, 0xC6, 0x2C, 0x25, 0xA4, 0xF2}};

// Copies the bitmap header of `type`'s format block, located by format type:
// FORMAT_VideoInfo (block of at least 88 bytes, header at 48), FORMAT_VideoInfo2
// (112, at 72), FORMAT_MPEGVideo (96, at 48), FORMAT_MPEG2Video (132, at 72),
// kFormatVideoInfoExtended (144, at 48). False for any other format or a shorter block.
bool FindBitmapHeader(const AM_MEDIA_TYPE& type, BITMAPINFOHEADER* header);

// Makes `target` a copy of `source` with its own format block (and a reference
// on pUnk). E_OUTOFMEMORY leaves `target` empty.
HRESULT CopyAmMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source);

// Frees the format block, releases pUnk and leaves `type` empty.
void FreeAmMediaType(AM_MEDIA_TYPE* type);

}  // namespace txw2
