// SPDX-License-Identifier: BSD-2-Clause
// Media Foundation objects for builds without the Windows headers: the
// attribute store, media types, memory buffers and samples, their GUIDs and
// the error codes they return.
#pragma once

#include "platform/com_base.h"

// Declares the objects through which media data and its description are exchanged. Media types and
// samples derive from the attribute store, so format details and per-sample marks are items read
// and written with the same calls, while a buffer stands apart and offers only bytes. A producer
// fills a buffer between Lock and Unlock, sets its current length and adds it to a sample. Callers
// reach the virtual methods by position, so inserting or reordering one breaks code built against
// the present order.
inline constexpr HRESULT MF_E_BUFFERTOOSMALL = MakeHresult(0xC00D36B1u);
inline constexpr HRESULT MF_E_INVALIDREQUEST = MakeHresult(0xC00D36B2u);
inline constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = MakeHresult(0xC00D36B3u);
inline constexpr HRESULT MF_E_INVALIDMEDIATYPE = MakeHresult(0xC00D36B4u);
// Tells the host to take pending output before it offers this input again.
inline constexpr HRESULT MF_E_NOTACCEPTING = MakeHresult(0xC00D36B5u);
// Ends a listing of available types: a host counts the index up from 0 until it gets this code.
inline constexpr HRESULT MF_E_NO_MORE_TYPES = MakeHresult(0xC00D36B9u);
inline constexpr HRESULT MF_E_INVALIDTYPE = MakeHresult(0xC00D36BDu);
inline constexpr HRESULT MF_E_INVALIDINDEX = MakeHresult(0xC00D36BFu);
inline constexpr HRESULT MF_E_NO_SAMPLE_TIMESTAMP = MakeHresult(0xC00D36C8u);
inline constexpr HRESULT MF_E_NO_SAMPLE_DURATION = MakeHresult(0xC00D36C9u);
inline constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = MakeHresult(0xC00D36E6u);
inline constexpr HRESULT MF_E_TRANSFORM_TYPE_NOT_SET = MakeHresult(0xC00D6D60u);
// Part of the normal flow rather than a fault: the transform has no output until it is given
// another sample.
inline constexpr HRESULT MF_E_TRANSFORM_NEED_MORE_INPUT = MakeHresult(0xC00D6D72u);
inline constexpr HRESULT MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING = MakeHresult(0xC00D6D74u);

// The values are the platform's variant type numbers, hence the gaps and the order; renumbering
// them would break code that uses them as such.
enum MF_ATTRIBUTE_TYPE : uint32_t {
  MF_ATTRIBUTE_UINT32 = 19,    // VT_UI4
  MF_ATTRIBUTE_UINT64 = 21,    // VT_UI8
  MF_ATTRIBUTE_DOUBLE = 5,     // VT_R8
  MF_ATTRIBUTE_GUID = 72,      // VT_CLSID
  MF_ATTRIBUTE_STRING = 31,    // VT_LPWSTR
  // VT_VECTOR is 0x1000 and VT_UI1 is 17, or 0x11, which together make 0x1011.
  MF_ATTRIBUTE_BLOB = 0x1011,  // VT_VECTOR | VT_UI1
  MF_ATTRIBUTE_IUNKNOWN = 13,  // VT_UNKNOWN
};

// Chooses whose items must be found equal in the other store. If ours holds A and B and theirs
// holds the same A and B plus C, OUR_ITEMS matches, while THEIR_ITEMS and ALL_ITEMS do not because
// of C. INTERSECTION looks only at keys present in both, and SMALLER goes by the store with fewer
// items, here ours.
enum MF_ATTRIBUTES_MATCH_TYPE : uint32_t {
  MF_ATTRIBUTES_MATCH_OUR_ITEMS = 0,
  MF_ATTRIBUTES_MATCH_THEIR_ITEMS = 1,
  MF_ATTRIBUTES_MATCH_ALL_ITEMS = 2,
  MF_ATTRIBUTES_MATCH_INTERSECTION = 3,
  MF_ATTRIBUTES_MATCH_SMALLER = 4,
};

// Items are keyed by GUID; strings are wide and counted without their terminator.
struct IMFAttributes : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE match, BOOL* result) = 0;
  // Media Foundation getters do not convert between types: a key stored as another type gives
  // MF_E_INVALIDTYPE, and an absent key gives MF_E_ATTRIBUTENOTFOUND.
  virtual HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID key, UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID key, UINT64* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDouble(REFGUID key, double* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGUID(REFGUID key, GUID* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID key, UINT32* length) = 0;
  // `capacity` is in wide characters and must leave room for the terminator, which `length` leaves
  // out: a text of 3 characters needs capacity 4 and reports 3.
  virtual HRESULT STDMETHODCALLTYPE GetString(REFGUID key, LPWSTR value, UINT32 capacity, UINT32* length) = 0;
  // The caller owns the returned string and frees it with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID key, UINT32* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBlob(REFGUID key, UINT8* buffer, UINT32 capacity, UINT32* size) = 0;
  // As with GetAllocatedString, the caller frees the block with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) = 0;
  // Asks the stored object for `riid`; the pointer that comes back holds a reference the caller
  // must release.
  virtual HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID key, REFIID riid, void** ppv) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID key) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteAllItems() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID key, UINT32 value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID key, UINT64 value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDouble(REFGUID key, double value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID key, REFGUID value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetString(REFGUID key, LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID key, IUnknown* value) = 0;
  // Keeps other threads out across several calls, for instance a read followed by a write that
  // depends on it. Pair it with UnlockStore on every path.
  virtual HRESULT STDMETHODCALLTYPE LockStore() = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockStore() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCount(UINT32* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes* destination) = 0;

 protected:
  ~IMFAttributes() = default;
};

// Single bits, so IsEqual can report a mixture: 0x3 means the same major type and subtype with
// some other item different.
inline constexpr DWORD MF_MEDIATYPE_EQUAL_MAJOR_TYPES = 0x1;
inline constexpr DWORD MF_MEDIATYPE_EQUAL_FORMAT_TYPES = 0x2;
inline constexpr DWORD MF_MEDIATYPE_EQUAL_FORMAT_DATA = 0x4;
inline constexpr DWORD MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA = 0x8;

struct IMFMediaType : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetMajorType(GUID* major) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsCompressedFormat(BOOL* compressed) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsEqual(IMFMediaType* other, DWORD* flags) = 0;

 protected:
  ~IMFMediaType() = default;
};

struct IMFMediaBuffer : IUnknown {
  // The two lengths may be null when the caller does not need them. Stop using `data` once the
  // matching Unlock has been called.
  virtual HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) = 0;
  // Lock does not track what is written, so a writer must report the number of valid bytes here;
  // readers go by this length, not by the capacity.
  virtual HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* length) = 0;

 protected:
  ~IMFMediaBuffer() = default;
};

struct IMFSample : IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD* flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD flags) = 0;
  // Times and durations count units of 100 nanoseconds: a frame at 25 per second lasts 400000.
  virtual HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* time) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG time) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* duration) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG duration) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD index, IMFMediaBuffer** buffer) = 0;
  // One buffer: that buffer. Several: their current bytes joined into a new
  // buffer, which then replaces them in the sample. None: E_UNEXPECTED.
  virtual HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer** buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD index) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveAllBuffers() = 0;
  // Adds up current lengths, not capacities: two buffers of 100 bytes that hold 10 and 20 give 30.
  virtual HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD* length) = 0;
  // The destination needs a capacity of at least GetTotalLength, or the copy ends with
  // MF_E_BUFFERTOOSMALL.
  virtual HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer* buffer) = 0;

 protected:
  ~IMFSample() = default;
};

// QueryInterface compares these values with the one the caller passes, so a single wrong digit
// makes the interface impossible to obtain.
inline constexpr IID IID_IMFAttributes = {0x2CD2D921, 0xC447, 0x44A7, {0xA1, 0x3C, 0x4A, 0xDA, 0xBF, 0xC2, 0x47, 0xE3}};
inline constexpr IID IID_IMFMediaType = {0x44AE0FA8, 0xEA31, 0x4109, {0x8D, 0x2E, 0x4C, 0xAE, 0x49, 0x97, 0xC5, 0x55}};
inline constexpr IID IID_IMFMediaBuffer = {
    0x045FA593, 0x8799, 0x42B8, {0xBC, 0x8D, 0x89, 0x68, 0xC6, 0x45, 0x35, 0x07}};
inline constexpr IID IID_IMFSample = {0xC40A00F2, 0xB93A, 0x4D80, {0xAE, 0x8C, 0x5A, 0x1C, 0x63, 0x4F, 0x58, 0xE4}};

// Media type attributes.
inline constexpr GUID MF_MT_MAJOR_TYPE = {0x48EBA18E, 0xF8C9, 0x4687, {0xBF, 0x11, 0x0A, 0x74, 0xC9, 0xF9, 0x6A, 0x8F}};
inline constexpr GUID MF_MT_SUBTYPE = {0xF7E34C9A, 0x42E8, 0x4714, {0xB7, 0x4B, 0xCB, 0x29, 0xD7, 0x2C, 0x35, 0xE5}};
inline constexpr GUID MF_MT_ALL_SAMPLES_INDEPENDENT = {
    0xC9173739, 0x5E56, 0x461C, {0xB7, 0x13, 0x46, 0xFB, 0x99, 0x5C, 0xB9, 0x5F}};
inline constexpr GUID MF_MT_FIXED_SIZE_SAMPLES = {
    0xB8EBEFAF, 0xB718, 0x4E04, {0xB0, 0xA9, 0x11, 0x67, 0x75, 0xE3, 0x32, 0x1B}};
inline constexpr GUID MF_MT_COMPRESSED = {0x3AFD0CEE, 0x18F2, 0x4BA5, {0xA1, 0x10, 0x8B, 0xEA, 0x50, 0x2E, 0x1F, 0x92}};
inline constexpr GUID MF_MT_SAMPLE_SIZE = {
    0xDAD3AB78, 0x1990, 0x408B, {0xBC, 0xE2, 0xEB, 0xA6, 0x73, 0xDA, 0xCC, 0x10}};
inline constexpr GUID MF_MT_USER_DATA = {0xB6BC765F, 0x4C3B, 0x40A4, {0xBD, 0x51, 0x25, 0x35, 0xB6, 0x6F, 0xE0, 0x9D}};
inline constexpr GUID MF_MT_AM_FORMAT_TYPE = {
    0x73D1072D, 0x1870, 0x4174, {0xA0, 0x63, 0x29, 0xFF, 0x4F, 0xF6, 0xC1, 0x1E}};
// A UINT64 with the width in the upper 32 bits and the height in the lower: 640 by 480 is
// 0x00000280000001E0.
inline constexpr GUID MF_MT_FRAME_SIZE = {0x1652C33D, 0xD6B2, 0x4012, {0xB8, 0x34, 0x72, 0x03, 0x08, 0x49, 0xA3, 0x7D}};
// Packed like the frame size, numerator above denominator: 30000/1001 is 0x00007530000003E9.
inline constexpr GUID MF_MT_FRAME_RATE = {0xC459A2E8, 0x3D2C, 0x4E44, {0xB1, 0x32, 0xFE, 0xE5, 0x15, 0x6C, 0x7B, 0xB0}};
inline constexpr GUID MF_MT_AVG_BITRATE = {
    0x20332624, 0xFB0D, 0x4D9E, {0xBD, 0x0D, 0xCB, 0xF6, 0x78, 0x6C, 0x10, 0x2E}};
inline constexpr GUID MF_MT_AVG_BIT_ERROR_RATE = {
    0x799CABD6, 0x3508, 0x4DB4, {0xA3, 0xC7, 0x56, 0x9C, 0xD5, 0x33, 0xDE, 0xB1}};
// Stored as a UINT32 but read as signed, where a negative value means the bottom row comes first
// in memory. A bottom-up RGB24 image 320 pixels wide has stride -960, stored as 0xFFFFFC40.
inline constexpr GUID MF_MT_DEFAULT_STRIDE = {
    0x644B4E48, 0x1E02, 0x4516, {0xB0, 0xEB, 0xC0, 0x1C, 0xA9, 0xD4, 0x9A, 0xC6}};

// Sample attributes.
inline constexpr GUID MFSampleExtension_CleanPoint = {
    0x9CDF01D8, 0xA0F0, 0x43BA, {0xB0, 0x77, 0xEA, 0xA0, 0x6C, 0xBD, 0x72, 0x8A}};
// Marks the first sample after a gap in the stream, so a decoder knows that it does not continue
// the one before.
inline constexpr GUID MFSampleExtension_Discontinuity = {
    0x9CDF01D9, 0xA0F0, 0x43BA, {0xB0, 0x77, 0xEA, 0xA0, 0x6C, 0xBD, 0x72, 0x8A}};

// Major types and video subtypes.
inline constexpr GUID MFMediaType_Video = {
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MFMediaType_Audio = {
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MFVideoFormat_RGB24 = {
    0x00000014, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MFVideoFormat_RGB32 = {
    0x00000016, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// `initialSize` is only a hint for how many items to make room for; the store can grow past it.
STDAPI MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize);
STDAPI MFCreateMediaType(IMFMediaType** type);
STDAPI MFCreateSample(IMFSample** sample);
STDAPI MFCreateMemoryBuffer(DWORD maxLength, IMFMediaBuffer** buffer);
// Loads the items of a blob written by MFGetAttributesAsBlob into `attributes`.
STDAPI MFInitAttributesFromBlob(IMFAttributes* attributes, const UINT8* buffer, UINT size);
// Gives the byte count to allocate before calling MFGetAttributesAsBlob. The items must not change
// between the two calls, or the size may no longer fit.
STDAPI MFGetAttributesAsBlobSize(IMFAttributes* attributes, UINT32* size);
STDAPI MFGetAttributesAsBlob(IMFAttributes* attributes, UINT8* buffer, UINT size);
