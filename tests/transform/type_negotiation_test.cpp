// SPDX-License-Identifier: BSD-2-Clause
// Stream and type queries of the transform, through its COM interfaces.
#include <cstring>

#include "support/media_type_helpers.h"
#include "tests/transform/host_fixture.h"

namespace txw2::test {
namespace {

// Checks how the transform negotiates its single input and single output stream, one COM call at a
// time, against the exact result codes and type fields. A test makes its own transform, so no
// state passes from one test to the next. Within a test the order of calls matters: the input type
// comes first, because output types are refused or unavailable without it, and the frame sizes
// follow from the types set. The packing helper puts the width in the high 32 bits and the height
// in the low 32, the layout of MF_MT_FRAME_SIZE.
UINT64 FrameSize(UINT32 width, UINT32 height) { return (UINT64{width} << 32) | height; }

TEST(TypeNegotiation, StreamShapeAndUnsupportedMethods) {
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  DWORD a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(transform->GetStreamLimits(&a, &b, &c, &d), S_OK);
  EXPECT_EQ(a, 1u) << "input minimum";
  EXPECT_EQ(b, 1u) << "input maximum";
  EXPECT_EQ(c, 1u) << "output minimum";
  EXPECT_EQ(d, 1u) << "output maximum";
  // Cleared so that the ones expected below must come from GetStreamCount and are not left over
  // from GetStreamLimits.
  a = b = 0;
  EXPECT_EQ(transform->GetStreamCount(&a, &b), S_OK);
  EXPECT_EQ(a, 1u) << "inputs";
  EXPECT_EQ(b, 1u) << "outputs";
  IMFAttributes* attributes = nullptr;
  EXPECT_EQ(transform->GetStreamIDs(1, &a, 1, &b), E_NOTIMPL);
  EXPECT_EQ(transform->GetInputStreamAttributes(0, &attributes), E_NOTIMPL);
  EXPECT_EQ(transform->GetOutputStreamAttributes(0, &attributes), E_NOTIMPL);
  EXPECT_EQ(transform->DeleteInputStream(0), E_NOTIMPL);
  EXPECT_EQ(transform->AddInputStreams(1, &a), E_NOTIMPL);
  EXPECT_EQ(transform->SetOutputBounds(0, 1), E_NOTIMPL);
  EXPECT_EQ(transform->ProcessEvent(0, nullptr), E_NOTIMPL);
}

// Stream 0 is the one valid number in each direction. A null pointer has two answers: the
// available-type queries return E_INVALIDARG, the other getters E_POINTER.
TEST(TypeNegotiation, StreamNumbersAndPointersAreChecked) {
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  MFT_INPUT_STREAM_INFO input{};
  MFT_OUTPUT_STREAM_INFO output{};
  IMFMediaType* type = nullptr;
  DWORD flags = 0;
  EXPECT_EQ(transform->GetInputStreamInfo(1, &input), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(transform->GetOutputStreamInfo(1, &output), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(transform->GetInputAvailableType(1, 0, &type), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(transform->GetOutputAvailableType(1, 0, &type), MF_E_INVALIDSTREAMNUMBER);
  // The type is null as well, and on stream 0 a null type is a valid request to clear, so the
  // stream number has to be judged first.
  EXPECT_EQ(transform->SetInputType(1, nullptr, 0), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(transform->SetOutputType(1, nullptr, 0), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(transform->GetInputCurrentType(1, &type), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(transform->GetOutputCurrentType(1, &type), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(transform->GetInputStatus(1, &flags), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(transform->GetInputStreamInfo(0, nullptr), E_POINTER);
  EXPECT_EQ(transform->GetOutputStreamInfo(0, nullptr), E_POINTER);
  EXPECT_EQ(transform->GetInputAvailableType(0, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(transform->GetOutputAvailableType(0, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(transform->GetInputCurrentType(0, nullptr), E_POINTER);
  EXPECT_EQ(transform->GetInputStatus(0, nullptr), E_POINTER);
  EXPECT_EQ(transform->GetOutputStatus(nullptr), E_POINTER);
}

// Follows one transform from no type, through test-only sets, to a stored input type and back to
// none. The steps build on each other and cannot be reordered.
TEST(TypeNegotiation, TypesBeforeAndAfterTestOnlySets) {
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  ComRef<IMFMediaType> type;
  EXPECT_EQ(transform->GetOutputAvailableType(0, 0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
  EXPECT_EQ(transform->GetInputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
  EXPECT_EQ(transform->GetOutputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);

  // Without an input type the partial compressed type is offered.
  ASSERT_EQ(transform->GetInputAvailableType(0, 0, type.Receive()), S_OK);
  GUID guid{};
  EXPECT_EQ(type->GetGUID(MF_MT_MAJOR_TYPE, &guid), S_OK);
  EXPECT_EQ(guid, MFMediaType_Video);
  EXPECT_EQ(type->GetGUID(MF_MT_SUBTYPE, &guid), S_OK);
  EXPECT_EQ(guid, MFVideoFormat_TXW2);
  EXPECT_EQ(transform->GetInputAvailableType(0, 1, type.Receive()), MF_E_NO_MORE_TYPES);

  auto input = MakeInputType();
  // A test-only set gives the verdict without storing anything: the current type stays unset and
  // the input size stays 0.
  EXPECT_EQ(transform->SetInputType(0, input.Get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
  EXPECT_EQ(transform->GetInputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
  MFT_INPUT_STREAM_INFO info{};
  EXPECT_EQ(transform->GetInputStreamInfo(0, &info), S_OK);
  EXPECT_EQ(info.cbSize, 0u);

  // Test-only passes on the output side too, and changes nothing.
  auto rgb24 = MakeVideoType(MFVideoFormat_RGB24);
  EXPECT_EQ(transform->SetOutputType(0, rgb24.Get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
  // The same type that just passed as a test is refused when it is really set, because the output
  // needs a stored input type first.
  EXPECT_EQ(transform->SetOutputType(0, rgb24.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
  EXPECT_EQ(transform->GetOutputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);

  ASSERT_EQ(transform->SetInputType(0, input.Get(), 0), S_OK);
  ASSERT_EQ(transform->GetInputAvailableType(0, 0, type.Receive()), S_OK);
  EXPECT_EQ(type.Get(), input.Get()) << "with an input type set, it is the one offered";
  EXPECT_EQ(transform->GetInputAvailableType(0, 1, type.Receive()), MF_E_NO_MORE_TYPES);
  ASSERT_EQ(transform->GetInputCurrentType(0, type.Receive()), S_OK);
  EXPECT_NE(type.Get(), input.Get()) << "the current type is a copy";
  BOOL same = FALSE;
  // The pointers differ, so equality is checked by content: MF_ATTRIBUTES_MATCH_ALL_ITEMS needs
  // the same attributes with the same values on both sides.
  EXPECT_EQ(type->Compare(input.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same), S_OK);
  EXPECT_TRUE(same);

  // A null type clears the input type again.
  EXPECT_EQ(transform->SetInputType(0, nullptr, 0), S_OK);
  EXPECT_EQ(transform->GetInputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
}

TEST(TypeNegotiation, RefusedTypesAndFlags) {
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  auto input = MakeInputType();
  // MFT_SET_TYPE_TEST_ONLY is 1, so 2 is an unknown flag and 3 mixes it with the known one. The
  // known bit does not excuse the other.
  EXPECT_EQ(transform->SetInputType(0, input.Get(), 2), E_INVALIDARG);
  EXPECT_EQ(transform->SetInputType(0, input.Get(), 3), E_INVALIDARG);

  // A case starts from the default fields and changes just what its label names, so a failure
  // points at one rule.
  struct Case {
    const char* what;
    InputTypeFields inputTypeFields;
  };
  InputTypeFields bits32;
  bits32.bitCount = 32;
  InputTypeFields otherSubtype;
  otherSubtype.subtype = MFVideoFormat_RGB24;
  InputTypeFields zeroWidth;
  zeroWidth.width = 0;
  InputTypeFields zeroHeight;
  zeroHeight.height = 0;
  // At 3 bytes a pixel the row is 0x120000000 bytes, which would wrap to a plausible 0x20000000 in
  // 32 bits. Height 1 keeps the frame product from being the cause.
  InputTypeFields hugeStride;  // the stride alone passes 32 bits
  hugeStride.width = 0x60000000;
  hugeStride.height = 1;
  // Here the stride fits and the product does not: 0x180000000 would wrap to 0x80000000.
  InputTypeFields hugeFrame;  // stride 196608, times 32768 rows = 2^32.5
  hugeFrame.width = 65536;
  hugeFrame.height = 32768;
  const Case cases[] = {{"32 bits per pixel", bits32}, {"not TXW2", otherSubtype},      {"zero width", zeroWidth},
                        {"zero height", zeroHeight},   {"stride overflow", hugeStride}, {"frame overflow", hugeFrame}};
  for (const Case& c : cases) {
    EXPECT_EQ(transform->SetInputType(0, MakeInputType(c.inputTypeFields).Get(), 0), MF_E_INVALIDMEDIATYPE) << c.what;
    // The test-only path must refuse what the real set refuses, or a host would be told that a
    // type works and then fail to set it.
    EXPECT_EQ(transform->SetInputType(0, MakeInputType(c.inputTypeFields).Get(), MFT_SET_TYPE_TEST_ONLY),
              MF_E_INVALIDMEDIATYPE)
        << c.what;
  }
  // Made as a video type with the right subtype, then given another major type, so that the major
  // type is the one thing wrong.
  auto audio = MakeVideoType(MFVideoFormat_TXW2);
  audio->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  EXPECT_EQ(transform->SetInputType(0, audio.Get(), 0), MF_E_INVALIDMEDIATYPE);
  // A frame size that disagrees with the bitmap header and overflows is refused as well.
  auto wide = MakeInputType();
  wide->SetUINT64(MF_MT_FRAME_SIZE, FrameSize(0xFFFFFFF0u, 2));
  EXPECT_EQ(transform->SetInputType(0, wide.Get(), 0), MF_E_INVALIDMEDIATYPE);
  ComRef<IMFMediaType> type;
  EXPECT_EQ(transform->GetInputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET) << "nothing changed";

  // With a valid input type stored, the refusals below are about the output type or the flags and
  // not about a missing input.
  ASSERT_EQ(transform->SetInputType(0, input.Get(), 0), S_OK);
  EXPECT_EQ(transform->SetOutputType(0, MakeVideoType(MFVideoFormat_RGB32).Get(), 0), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(transform->SetOutputType(0, MakeVideoType(MFVideoFormat_RGB24).Get(), 2), E_INVALIDARG);
  EXPECT_EQ(transform->GetOutputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
}

// VIDEOINFOHEADER has its bitmap header at byte 48, VIDEOINFOHEADER2 at byte 72, so the format
// type decides where the fields are found.
TEST(TypeNegotiation, OtherFormatBlocksWithABitmapHeaderAreAccepted) {
  InputTypeFields plain;
  plain.formatType = FORMAT_VideoInfo;
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  EXPECT_EQ(transform->SetInputType(0, MakeInputType(plain).Get(), 0), S_OK);
}

// Rows are padded to 4 bytes: 641 x 3 = 1923 becomes 1924, and 1924 x 480 = 923520. The odd width
// makes a missing padding show.
TEST(TypeNegotiation, FrameSizeOf641By480) {
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  ASSERT_EQ(transform->SetInputType(0, MakeInputType().Get(), 0), S_OK);
  MFT_INPUT_STREAM_INFO input{};
  MFT_OUTPUT_STREAM_INFO output{};
  ASSERT_EQ(transform->GetInputStreamInfo(0, &input), S_OK);
  EXPECT_EQ(input.cbSize, 923520u);
  // Whole samples (1) and a single sample per buffer (2); the output flags below add the fixed
  // sample size (4).
  EXPECT_EQ(input.dwFlags, 3u);
  ASSERT_EQ(transform->GetOutputStreamInfo(0, &output), S_OK);
  EXPECT_EQ(output.cbSize, 0u) << "no output type yet";
  EXPECT_EQ(output.dwFlags, 7u);

  ASSERT_EQ(transform->SetOutputType(0, MakeVideoType(MFVideoFormat_RGB24).Get(), 0), S_OK);
  ASSERT_EQ(transform->GetOutputStreamInfo(0, &output), S_OK);
  EXPECT_EQ(output.cbSize, 923520u);
  EXPECT_EQ(output.cbAlignment, 0u);
}

TEST(TypeNegotiation, OfferedOutputTypeDescribesTheDecodedFrame) {
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  ASSERT_EQ(transform->SetInputType(0, MakeInputType().Get(), 0), S_OK);
  ComRef<IMFMediaType> offered;
  ASSERT_EQ(transform->GetOutputAvailableType(0, 0, offered.Receive()), S_OK);
  EXPECT_EQ(transform->GetOutputAvailableType(0, 1, offered.Receive()), MF_E_NO_MORE_TYPES);
  // Fetched again because the refused query for index 1 was given the same reference, and the
  // checks below need the type of index 0.
  ASSERT_EQ(transform->GetOutputAvailableType(0, 0, offered.Receive()), S_OK);
  GUID subtype{};
  EXPECT_EQ(offered->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
  EXPECT_EQ(subtype, MFVideoFormat_RGB24);

  // The conversion allocates the format block, which belongs to the caller and is freed at the end
  // of the test.
  AM_MEDIA_TYPE am{};
  ASSERT_EQ(MFInitAMMediaTypeFromMFMediaType(offered.Get(), GUID_NULL, &am), S_OK);
  EXPECT_EQ(am.formattype, FORMAT_VideoInfo);
  EXPECT_EQ(am.subtype, MEDIASUBTYPE_RGB24);
  // An exact size: nothing follows the header, so the descriptor block of the compressed type is
  // not carried into the RGB24 type. It also guarantees enough bytes for the copy below.
  ASSERT_EQ(am.cbFormat, sizeof(VIDEOINFOHEADER));
  VIDEOINFOHEADER header;
  std::memcpy(&header, am.pbFormat, sizeof header);
  EXPECT_EQ(header.rcSource.right, 641) << "the first 48 bytes are the input's";
  EXPECT_EQ(header.AvgTimePerFrame, 400000);
  EXPECT_EQ(header.bmiHeader.biSize, 40u);
  EXPECT_EQ(header.bmiHeader.biWidth, 641);
  // A positive height means a bottom-up picture in a Windows bitmap header.
  EXPECT_EQ(header.bmiHeader.biHeight, 480);
  EXPECT_EQ(header.bmiHeader.biPlanes, 1);
  EXPECT_EQ(header.bmiHeader.biBitCount, 24);
  EXPECT_EQ(header.bmiHeader.biCompression, BI_RGB);
  EXPECT_EQ(header.bmiHeader.biSizeImage, 923520u);
  // The frame time of 400000 units of 100 ns is 40 ms, which gives the 25 frames a second.
  EXPECT_EQ(header.dwBitRate, 184704000u) << "923520 bytes x 8 bits x 25 frames a second";
  EXPECT_TRUE(am.bFixedSizeSamples);
  EXPECT_EQ(am.lSampleSize, 923520u);
  EXPECT_FALSE(am.bTemporalCompression);
  CoTaskMemFree(am.pbFormat);
}

}  // namespace
}  // namespace txw2::test
