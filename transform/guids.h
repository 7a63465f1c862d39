// SPDX-License-Identifier: BSD-2-Clause
// Identifiers of the decoder transform, its type library and its media types.
#pragma once

#include "platform/windows_api.h"

namespace txw2 {

// Coclass TMFDecXWAV, the COM class of CMFDecXWAV.
inline constexpr CLSID CLSID_TMFDecXWAV = {
    0xE2B7DFA1, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
// Type library TMFDecXWAVLib, version 1.0.
inline constexpr GUID LIBID_TMFDecXWAVLib = {
    0xE2B7DFA2, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
inline constexpr WORD kTypeLibMajor = 1;
inline constexpr WORD kTypeLibMinor = 0;
// The dual dispatch interface ITMFDecXWAV.
inline constexpr IID IID_ITMFDecXWAV = {0xE2B7DFA3, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};

// The compressed video subtype: FOURCC "TXW2" in the standard FOURCC-based GUID.
inline constexpr uint32_t kFourccTxw2 = 'T' | ('X' << 8) | ('W' << 16) | (static_cast<uint32_t>('2') << 24);
inline constexpr GUID MFVideoFormat_TXW2 = {
    kFourccTxw2, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The codec property (and attribute) that sets the decoder's worker threads,
// CODECAPI_AVDecNumWorkerThreads: a signed count held in a UINT32.
inline constexpr GUID kDecNumWorkerThreads = {
    0x9561C3E8, 0xEA9E, 0x4435, {0x9B, 0x1E, 0xA9, 0x3E, 0x69, 0x18, 0x94, 0xD8}};

// UINT32 attribute of each output sample: the frame decode's result code
// (DEC_OK, or a negative failure code) as a signed 32-bit value, or
// kSampleNotDecoded when no decode ran. Only hosts of ours read it.
inline constexpr GUID TXW2_SampleDecodeResult = {
    0x43D26FFA, 0xFB32, 0x4D04, {0x92, 0x0D, 0x44, 0x87, 0x69, 0x68, 0xFC, 0x9F}};
inline constexpr int32_t kSampleNotDecoded = 0;

// UINT32 attribute of the transform's store: nonzero decodes every frame with
// SIMD level 0 in its descriptor, the scalar arithmetic and so the reference
// picture, whatever the processor offers (the vector instructions that compute
// it stay in use). Set by a host with SetUINT32, or loaded from the per-user
// settings blob like every item of the store.
inline constexpr GUID TXW2_ReferenceArithmetic = {
    0x174B506A, 0x95E8, 0x4B43, {0x95, 0x85, 0x5D, 0x6D, 0x10, 0xA5, 0x77, 0x44}};

inline constexpr const char* kFriendlyName = "TAVO MF XWAV Decoder";
inline constexpr const wchar_t* kFriendlyNameWide = L"TAVO MF XWAV Decoder";

}  // namespace txw2
