// SPDX-License-Identifier: BSD-2-Clause
// The platform layer's own behaviour where the transform relies on it: media
// type conversions, buffer joining, attribute blobs, the registry, and the
// small base services.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/com_ref.h"
#include "platform/windows_api.h"
#include "support/media_type_helpers.h"

namespace txw2 {
namespace {

// Checks the Media Foundation, DirectShow, registry and base calls of the platform layer against
// fixed expected results. Each test builds its own input, often with Pattern, whose counting bytes
// wrap at 256 and make lost or shifted data visible, sends it through a conversion or a store and
// compares what comes back. Objects are held by ComRef, while format blocks and registry keys are
// released explicitly. The registry is shared state, so its test clears it first and counts open
// handles at the end.
std::vector<uint8_t> Pattern(size_t size, uint8_t start) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(start + i);
  return bytes;
}

// A format block made of `header` (a video header whose bitmap header is at
// `bitmapAt`) and `trailing` bytes survives the trip into a media type and back.
TEST(MediaTypeConversion, VideoFormatBlocksComeBackUnchanged) {
  struct Case {
    GUID format;
    size_t headerSize;
    size_t bitmapAt;
    size_t trailing;
  };
  // The bitmap header follows the fixed fields, at byte 48 of VIDEOINFOHEADER and byte 72 of the
  // other two layouts. The 64 trailing bytes of the first case show that data behind the header is
  // carried along.
  const Case cases[] = {{FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), 72, 64},
                        {FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), 48, 0},
                        {FORMAT_MPEG2Video, 140, 72, 0}};  // another format type travels whole
  for (const Case& c : cases) {
    std::vector<uint8_t> block = Pattern(c.headerSize + c.trailing, 7);
    BITMAPINFOHEADER bitmap{40, 641, 480, 1, 24, 0x32575854, 0, 0, 0, 0, 0};
    // The counting bytes would make a nonsense bitmap header, so a real one is laid over them. Its
    // width of 641 and depth of 24 are looked for again at the end.
    std::memcpy(block.data() + c.bitmapAt, &bitmap, sizeof bitmap);
    AM_MEDIA_TYPE source{};
    source.majortype = MEDIATYPE_Video;
    source.subtype = MEDIASUBTYPE_RGB24;
    source.formattype = c.format;
    source.cbFormat = static_cast<ULONG>(block.size());
    // Borrowed from the vector, so source must not go to FreeAmMediaType; back owns its block and
    // does.
    source.pbFormat = block.data();
    ComRef<IMFMediaType> type;
    ASSERT_EQ(MFCreateMediaType(type.Receive()), S_OK);
    ASSERT_EQ(MFInitMediaTypeFromAMMediaType(type.Get(), &source), S_OK);
    GUID subtype{};
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_EQ(subtype, MFVideoFormat_RGB24) << "DirectShow RGB24 becomes the Media Foundation subtype";

    AM_MEDIA_TYPE back{};
    // GUID_NULL leaves the choice of format block to the conversion, which has to come back to the
    // original type.
    ASSERT_EQ(MFInitAMMediaTypeFromMFMediaType(type.Get(), GUID_NULL, &back), S_OK);
    EXPECT_EQ(back.formattype, c.format);
    EXPECT_EQ(back.subtype, MEDIASUBTYPE_RGB24);
    // The sizes must agree before the memcmp, which would otherwise read past the shorter block.
    ASSERT_EQ(back.cbFormat, block.size());
    EXPECT_EQ(std::memcmp(back.pbFormat, block.data(), block.size()), 0);
    BITMAPINFOHEADER found{};
    ASSERT_TRUE(FindBitmapHeader(back, &found));
    EXPECT_EQ(found.biBitCount, 24);
    EXPECT_EQ(found.biWidth, 641);
    FreeAmMediaType(&back);
  }
}

TEST(MediaTypeConversion, TypesBuiltFromAttributesGetAVideoInfoHeader) {
  ComRef<IMFMediaType> type;
  ASSERT_EQ(MFCreateMediaType(type.Receive()), S_OK);
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24);
  // Width goes in the upper 32 bits and height in the lower.
  type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{641} << 32) | 480);
  AM_MEDIA_TYPE am{};
  ASSERT_EQ(MFInitAMMediaTypeFromMFMediaType(type.Get(), GUID_NULL, &am), S_OK);
  EXPECT_EQ(am.formattype, FORMAT_VideoInfo);
  BITMAPINFOHEADER bitmap{};
  ASSERT_TRUE(FindBitmapHeader(am, &bitmap));
  EXPECT_EQ(bitmap.biBitCount, 24);
  // Rows are padded to 4 bytes: 641 * 3 = 1923 becomes 1924, and 1924 * 480 = 923520.
  EXPECT_EQ(bitmap.biSizeImage, 923520u);
  FreeAmMediaType(&am);
}

TEST(BitmapHeaderLookup, ShortBlocksAndOtherFormatsHaveNone) {
  // Larger than any minimum below, so only the claimed cbFormat decides the answer.
  std::vector<uint8_t> block(200, 0);
  AM_MEDIA_TYPE type{};
  type.pbFormat = block.data();
  BITMAPINFOHEADER bitmap{};
  const struct {
    GUID format;
    ULONG minimum;
  } places[] = {{FORMAT_VideoInfo, 88},
                {FORMAT_VideoInfo2, 112},
                {FORMAT_MPEGVideo, 96},
                {FORMAT_MPEG2Video, 132},
                {kFormatVideoInfoExtended, 144}};
  // Each minimum is the first length that holds the whole 40-byte bitmap header, for example 48 +
  // 40 = 88 for VIDEOINFOHEADER. One byte less has to fail.
  for (const auto& place : places) {
    type.formattype = place.format;
    type.cbFormat = place.minimum;
    EXPECT_TRUE(FindBitmapHeader(type, &bitmap));
    type.cbFormat = place.minimum - 1;
    EXPECT_FALSE(FindBitmapHeader(type, &bitmap));
  }
  // Plenty of bytes, but no known layout that says where a bitmap header would be.
  type.formattype = GUID_NULL;
  type.cbFormat = 200;
  EXPECT_FALSE(FindBitmapHeader(type, &bitmap));
}

TEST(Sample, ContiguousBufferJoinsTheBuffers) {
  ComRef<IMFSample> sample;
  ASSERT_EQ(MFCreateSample(sample.Receive()), S_OK);
  ComRef<IMFMediaBuffer> buffer;
  // A sample without buffers has nothing to join.
  EXPECT_EQ(sample->ConvertToContiguousBuffer(buffer.Receive()), E_UNEXPECTED);
  std::vector<uint8_t> all = Pattern(300, 1);
  // Cuts the 300 bytes into pieces of 1, 199 and 100 bytes, so the joins fall at uneven offsets.
  for (size_t from : {0, 1, 200}) {
    size_t to = from == 0 ? 1 : from == 1 ? 200 : 300;
    ComRef<IMFMediaBuffer> piece;
    ASSERT_EQ(MFCreateMemoryBuffer(500, piece.Receive()), S_OK);  // more room than bytes
    BYTE* data = nullptr;
    piece->Lock(&data, nullptr, nullptr);
    std::memcpy(data, all.data() + from, to - from);
    piece->Unlock();
    // A new memory buffer has a current length of 0, and the join goes by this length, not by the
    // capacity of 500.
    piece->SetCurrentLength(static_cast<DWORD>(to - from));
    sample->AddBuffer(piece.Get());
  }
  ASSERT_EQ(sample->ConvertToContiguousBuffer(buffer.Receive()), S_OK);
  BYTE* data = nullptr;
  DWORD length = 0;
  ASSERT_EQ(buffer->Lock(&data, nullptr, &length), S_OK);
  ASSERT_EQ(length, 300u);
  EXPECT_EQ(std::memcmp(data, all.data(), 300), 0);
  buffer->Unlock();
  DWORD count = 0;
  sample->GetBufferCount(&count);
  EXPECT_EQ(count, 1u) << "the joined buffer replaces the pieces";
  // The joined buffer has room for exactly the 300 bytes, so a longer length is refused.
  EXPECT_EQ(buffer->SetCurrentLength(301), E_INVALIDARG);
}

TEST(Attributes, CopyAndBlobRoundTrip) {
  ComRef<IMFAttributes> source, copy, loaded;
  ASSERT_EQ(MFCreateAttributes(source.Receive(), 0), S_OK);
  ASSERT_EQ(MFCreateAttributes(copy.Receive(), 0), S_OK);
  ASSERT_EQ(MFCreateAttributes(loaded.Receive(), 0), S_OK);
  const uint8_t bytes[] = {9, 8, 7};
  // One item of each of five value types. The keys serve only as distinct GUIDs here, so a string
  // under MF_MT_USER_DATA is fine.
  source->SetUINT32(MF_MT_SAMPLE_SIZE, 5);
  source->SetUINT64(MF_MT_FRAME_SIZE, 0x123456789ull);
  source->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24);
  source->SetString(MF_MT_USER_DATA, L"text");
  source->SetBlob(MF_MT_AM_FORMAT_TYPE, bytes, sizeof bytes);
  copy->SetUINT32(MF_MT_COMPRESSED, 1);  // the copy replaces what was there
  ASSERT_EQ(source->CopyAllItems(copy.Get()), S_OK);
  BOOL same = FALSE;
  // Matching all items also compares the counts, so an MF_MT_COMPRESSED left over in the copy
  // would show up.
  EXPECT_EQ(copy->Compare(source.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same), S_OK);
  EXPECT_TRUE(same);

  UINT32 size = 0;
  ASSERT_EQ(MFGetAttributesAsBlobSize(source.Get(), &size), S_OK);
  std::vector<UINT8> blob(size);
  ASSERT_EQ(MFGetAttributesAsBlob(source.Get(), blob.data(), size), S_OK);
  ASSERT_EQ(MFInitAttributesFromBlob(loaded.Get(), blob.data(), size), S_OK);
  EXPECT_EQ(loaded->Compare(source.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same), S_OK);
  EXPECT_TRUE(same);
  // Tries every proper prefix of the blob, the empty one included: a cut may fall inside a count,
  // a key or a value and must be noticed each time.
  for (UINT cut = 0; cut < size; ++cut) {
    ComRef<IMFAttributes> partial;
    MFCreateAttributes(partial.Receive(), 0);
    EXPECT_EQ(MFInitAttributesFromBlob(partial.Get(), blob.data(), cut), E_INVALIDARG) << "cut at " << cut;
  }
  UINT32 value = 0;
  // Typed getters do not convert: a UINT64 item is not readable as a UINT32, and this error
  // differs from that of an absent key.
  EXPECT_EQ(source->GetUINT32(MF_MT_FRAME_SIZE, &value), MF_E_INVALIDTYPE);
  EXPECT_EQ(source->GetUINT32(MF_MT_COMPRESSED, &value), MF_E_ATTRIBUTENOTFOUND);
}

TEST(Registry, KeysValuesAndTrees) {
  txw2::platform::RegistryClear();
  HKEY key = nullptr;
  DWORD disposition = 0;
  // One call creates the whole path, including the missing parents A and A\B.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_TRUE(txw2::platform::RegistryHasKey("HKCR\\A\\B"));
  const BYTE value[] = "Both";
  ASSERT_EQ(RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, value, sizeof value), ERROR_SUCCESS);
  BYTE small[2];
  DWORD size = sizeof small, type = 0;
  // Value names ignore case too. Two bytes are too few for the 5 of "Both" with its terminator, so
  // the call fails but reports the size needed.
  EXPECT_EQ(RegQueryValueExA(key, "threadingmodel", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof value);
  RegCloseKey(key);
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "a\\b\\c", 0, KEY_READ, &opened), ERROR_SUCCESS) << "case-insensitive";
  RegCloseKey(opened);
  // Deletes B itself along with everything under it and leaves the parent A in place.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "A\\B"), ERROR_SUCCESS);
  EXPECT_FALSE(txw2::platform::RegistryHasKey("HKCR\\A\\B\\C"));
  EXPECT_TRUE(txw2::platform::RegistryHasKey("HKCR\\A"));
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "A\\B"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Missing", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
  // Both keys were closed, and the failed open must not have left a handle behind.
  EXPECT_EQ(txw2::platform::RegistryOpenHandles(), 0);
}

TEST(BaseServices, GuidTextMulDivAndSimdLevel) {
  wchar_t text[39];
  // The text has 38 characters and needs a 39th place for the terminator. The count returned on
  // success includes it.
  EXPECT_EQ(StringFromGUID2(MFVideoFormat_RGB24, text, 38), 0);
  ASSERT_EQ(StringFromGUID2(MFVideoFormat_RGB24, text, 39), 39);
  EXPECT_STREQ(text, L"{00000014-0000-0010-8000-00AA00389B71}");
  // The product is formed in 64 bits and the quotient rounded to nearest, halves away from zero: 3
  // * 1 / 2 gives 2 and -3 * 1 / 2 gives -2. A zero denominator, or a result beyond 32 bits such
  // as 0x40000000 * 4, gives -1.
  const struct {
    int number, numerator, denominator, result;
  } divisions[] = {
      {923520, 80000000, 400000, 184704000}, {3, 1, 2, 2}, {-3, 1, 2, -2}, {5, 1, 0, -1}, {0x40000000, 4, 1, -1},
      {923520, 80000000, 333333, 221645022}};
  for (const auto& d : divisions) EXPECT_EQ(MulDiv(d.number, d.numerator, d.denominator), d.result);
  EXPECT_EQ(SimdLevelFromFeatures(0), 0);
  EXPECT_EQ(SimdLevelFromFeatures(1u << 23), 1);
  EXPECT_EQ(SimdLevelFromFeatures((1u << 23) | (1u << 25)), 2);
  // Bit 25 alone is enough for level 2; bit 23 is not required with it.
  EXPECT_EQ(SimdLevelFromFeatures(1u << 25), 2);
  int level = QuerySimdLevel();
  // The level depends on the machine running the test, so in general only its range can be
  // checked.
  EXPECT_TRUE(level >= 0 && level <= 2);
#if defined(__x86_64__)
  EXPECT_EQ(level, 2) << "SSE is part of x86-64";
#endif
}

}  // namespace
}  // namespace txw2
