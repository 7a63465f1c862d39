// SPDX-License-Identifier: BSD-2-Clause
// Stream and type queries, and the sample-flow refusals, that need no media
// type conversion by the host (so they run on any Media Foundation).
#include "tests/windows/host_checks.h"

namespace txw2::wintest {
namespace {

// Holds just a major type and a subtype, no frame size, so it suits calls judged on those two
// values alone. Creation failure gives back a null pointer, which the callers pass on unchecked;
// SetInputType reads null as a request to clear.
ComRef<IMFMediaType> VideoType(REFGUID subtype) {
  ComRef<IMFMediaType> type;
  if (SUCCEEDED(MFCreateMediaType(type.Receive()))) {
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
  }
  return type;
}

// The length is set because a new memory buffer reports a current length of zero, whatever its
// capacity. If either creation fails, the result is null or a sample that has no buffer.
ComRef<IMFSample> SampleWithBuffer() {
  ComRef<IMFSample> sample;
  ComRef<IMFMediaBuffer> buffer;
  if (SUCCEEDED(MFCreateSample(sample.Receive())) && SUCCEEDED(MFCreateMemoryBuffer(64, buffer.Receive()))) {
    buffer->SetCurrentLength(64);
    sample->AddBuffer(buffer.Get());
  }
  return sample;
}

// Expects a transform with no types set: both cbSize values are zero here, while the output one
// becomes the frame's byte count once types are negotiated.
void CheckStreamShape(IMFTransform* transform) {
  DWORD a = 0, b = 0, c = 0, d = 0;
  TXW2_CHECK_HR(transform->GetStreamLimits(&a, &b, &c, &d), S_OK);
  // Minimum and maximum are both one in each direction, so the stream layout is fixed; the
  // refusals to add or delete streams below follow from that.
  TXW2_CHECK(a == 1 && b == 1 && c == 1 && d == 1);
  TXW2_CHECK_HR(transform->GetStreamLimits(&a, nullptr, &c, &d), E_POINTER);
  TXW2_CHECK_HR(transform->GetStreamCount(&a, &b), S_OK);
  TXW2_CHECK(a == 1 && b == 1);
  // For a transform with fixed streams, E_NOTIMPL tells the host that identifiers are plain
  // indexes, which is why stream 0 is used throughout.
  TXW2_CHECK_HR(transform->GetStreamIDs(1, &a, 1, &b), E_NOTIMPL);

  MFT_INPUT_STREAM_INFO input{};
  TXW2_CHECK_HR(transform->GetInputStreamInfo(0, &input), S_OK);
  // 3 is whole samples (1) plus one sample per buffer (2).
  TXW2_CHECK(input.dwFlags == 3 && input.cbSize == 0 && input.hnsMaxLatency == 0 && input.cbMaxLookahead == 0);
  MFT_OUTPUT_STREAM_INFO output{};
  TXW2_CHECK_HR(transform->GetOutputStreamInfo(0, &output), S_OK);
  // 7 adds fixed sample size (4) to the same two flags. The flag for a transform that provides its
  // own samples (0x100) is absent, so the caller must bring the output sample.
  TXW2_CHECK(output.dwFlags == 7 && output.cbSize == 0 && output.cbAlignment == 0);

  // A raw pointer, so the reference handed out by GetAttributes has to be released by hand.
  IMFAttributes* attributes = nullptr;
  TXW2_CHECK_HR(transform->GetAttributes(&attributes), S_OK);  // the transform's own store
  if (attributes != nullptr) attributes->Release();
  attributes = nullptr;
  TXW2_CHECK_HR(transform->GetInputStreamAttributes(0, &attributes), E_NOTIMPL);
  TXW2_CHECK_HR(transform->GetOutputStreamAttributes(0, &attributes), E_NOTIMPL);
  TXW2_CHECK_HR(transform->DeleteInputStream(0), E_NOTIMPL);
  TXW2_CHECK_HR(transform->AddInputStreams(1, &a), E_NOTIMPL);
  TXW2_CHECK_HR(transform->SetOutputBounds(0, 1), E_NOTIMPL);
  TXW2_CHECK_HR(transform->ProcessEvent(0, nullptr), E_NOTIMPL);
}

// Pins the order of argument checks as well as the codes: the stream number is judged first.
void CheckStreamNumbers(IMFTransform* transform) {
  MFT_INPUT_STREAM_INFO input{};
  MFT_OUTPUT_STREAM_INFO output{};
  ComRef<IMFMediaType> type;
  DWORD flags = 0;
  TXW2_CHECK_HR(transform->GetInputStreamInfo(1, &input), MF_E_INVALIDSTREAMNUMBER);
  TXW2_CHECK_HR(transform->GetOutputStreamInfo(1, &output), MF_E_INVALIDSTREAMNUMBER);
  TXW2_CHECK_HR(transform->GetInputAvailableType(1, 0, type.Receive()), MF_E_INVALIDSTREAMNUMBER);
  TXW2_CHECK_HR(transform->GetOutputAvailableType(1, 0, type.Receive()), MF_E_INVALIDSTREAMNUMBER);
  // The null type shows the order: on stream 0 the same call clears the type and returns S_OK, so
  // stream 1 must be refused before the type is looked at.
  TXW2_CHECK_HR(transform->SetInputType(1, nullptr, 0), MF_E_INVALIDSTREAMNUMBER);
  TXW2_CHECK_HR(transform->SetOutputType(1, nullptr, 0), MF_E_INVALIDSTREAMNUMBER);
  TXW2_CHECK_HR(transform->GetInputCurrentType(1, type.Receive()), MF_E_INVALIDSTREAMNUMBER);
  TXW2_CHECK_HR(transform->GetOutputCurrentType(1, type.Receive()), MF_E_INVALIDSTREAMNUMBER);
  TXW2_CHECK_HR(transform->GetInputStatus(1, &flags), MF_E_INVALIDSTREAMNUMBER);
  TXW2_CHECK_HR(transform->GetInputStreamInfo(0, nullptr), E_POINTER);
  // A null result pointer gives E_INVALIDARG from the two available-type calls, but E_POINTER from
  // the current-type, info and status calls.
  TXW2_CHECK_HR(transform->GetInputAvailableType(0, 0, nullptr), E_INVALIDARG);
  TXW2_CHECK_HR(transform->GetOutputAvailableType(0, 0, nullptr), E_INVALIDARG);
  TXW2_CHECK_HR(transform->GetInputCurrentType(0, nullptr), E_POINTER);
  TXW2_CHECK_HR(transform->GetInputStatus(0, nullptr), E_POINTER);
  TXW2_CHECK_HR(transform->GetOutputStatus(nullptr), E_POINTER);
}

// Types before an input type is set, and the refusals that come before any
// conversion: wrong major type or subtype, unknown flags, RGB32 output.
void CheckTypesWithoutInput(IMFTransform* transform) {
  ComRef<IMFMediaType> type;
  TXW2_CHECK_HR(transform->GetOutputAvailableType(0, 0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
  TXW2_CHECK_HR(transform->GetInputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
  TXW2_CHECK_HR(transform->GetOutputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
  if (TXW2_CHECK_HR(transform->GetInputAvailableType(0, 0, type.Receive()), S_OK)) {
    GUID guid = GUID_NULL;
    TXW2_CHECK(SUCCEEDED(type->GetGUID(MF_MT_MAJOR_TYPE, &guid)) && guid == MFMediaType_Video);
    TXW2_CHECK(SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &guid)) && guid == kSubtypeTxw2);
  }
  TXW2_CHECK_HR(transform->GetInputAvailableType(0, 1, type.Receive()), MF_E_NO_MORE_TYPES);

  // The type itself is the right one, so the refusal can come only from flag 2; the one flag
  // defined here is MFT_SET_TYPE_TEST_ONLY, which is 1.
  TXW2_CHECK_HR(transform->SetInputType(0, VideoType(kSubtypeTxw2).Get(), 2), E_INVALIDARG);
  TXW2_CHECK_HR(transform->SetInputType(0, VideoType(MFVideoFormat_RGB24).Get(), 0), MF_E_INVALIDMEDIATYPE);
  // Starts from the accepted subtype and swaps the major type, so that the major type is the
  // single thing wrong.
  ComRef<IMFMediaType> audio = VideoType(kSubtypeTxw2);
  if (audio) audio->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  TXW2_CHECK_HR(transform->SetInputType(0, audio.Get(), MFT_SET_TYPE_TEST_ONLY), MF_E_INVALIDMEDIATYPE);
  TXW2_CHECK_HR(transform->SetInputType(0, nullptr, 0), S_OK);  // clearing what is not set
  // Also shows that none of the refused types above was stored.
  TXW2_CHECK_HR(transform->GetInputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);

  TXW2_CHECK_HR(transform->SetOutputType(0, VideoType(MFVideoFormat_RGB32).Get(), 0), MF_E_INVALIDMEDIATYPE);
  TXW2_CHECK_HR(transform->SetOutputType(0, VideoType(MFVideoFormat_RGB24).Get(), 4), E_INVALIDARG);
  // A test-only call is answered from the type alone, so RGB24 passes without an input type. The
  // same type with flags 0 would have to be stored, and that needs the input type first.
  TXW2_CHECK_HR(transform->SetOutputType(0, VideoType(MFVideoFormat_RGB24).Get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
  TXW2_CHECK_HR(transform->SetOutputType(0, VideoType(MFVideoFormat_RGB24).Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
  TXW2_CHECK_HR(transform->GetOutputCurrentType(0, type.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
}

// The sample flow without negotiated types: nothing is accepted, nothing held.
void CheckFlowWithoutTypes(IMFTransform* transform) {
  // Starts at a value neither query returns, so a call that succeeds without writing the flags is
  // caught.
  DWORD flags = 0xFFFF;
  TXW2_CHECK_HR(transform->GetInputStatus(0, &flags), S_OK);
  TXW2_CHECK(flags == MFT_INPUT_STATUS_ACCEPT_DATA);
  TXW2_CHECK_HR(transform->GetOutputStatus(&flags), S_OK);
  TXW2_CHECK(flags == 0);

  ComRef<IMFSample> sample = SampleWithBuffer();
  TXW2_CHECK_HR(transform->ProcessInput(0, nullptr, 0), E_POINTER);
  TXW2_CHECK_HR(transform->ProcessInput(1, sample.Get(), 0), MF_E_INVALIDSTREAMNUMBER);
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 1), E_INVALIDARG);
  // With every argument valid, the missing types are what is left to refuse, even though
  // GetInputStatus has just reported that data is accepted.
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 0), MF_E_NOTACCEPTING);

  ComRef<IMFSample> output = SampleWithBuffer();
  MFT_OUTPUT_DATA_BUFFER buffer{0, output.Get(), 0, nullptr};
  MFT_OUTPUT_DATA_BUFFER empty{0, nullptr, 0, nullptr};
  DWORD status = 0;
  // Each call up to the last has one fault: a flag, a null array, a null status, a count of two, a
  // missing sample. The count of two must be refused before a second element is read, since only
  // one exists.
  TXW2_CHECK_HR(transform->ProcessOutput(1, 1, &buffer, &status), E_INVALIDARG);
  TXW2_CHECK_HR(transform->ProcessOutput(0, 1, nullptr, &status), E_POINTER);
  TXW2_CHECK_HR(transform->ProcessOutput(0, 1, &buffer, nullptr), E_POINTER);
  TXW2_CHECK_HR(transform->ProcessOutput(0, 2, &buffer, &status), E_INVALIDARG);
  TXW2_CHECK_HR(transform->ProcessOutput(0, 1, &empty, &status), E_INVALIDARG);
  // A well-formed call with nothing held asks for more input; it does not report the missing
  // types.
  TXW2_CHECK_HR(transform->ProcessOutput(0, 1, &buffer, &status), MF_E_TRANSFORM_NEED_MORE_INPUT);

  const MFT_MESSAGE_TYPE accepted[] = {MFT_MESSAGE_COMMAND_FLUSH,          MFT_MESSAGE_COMMAND_DRAIN,
                                       MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, MFT_MESSAGE_NOTIFY_END_STREAMING,
                                       MFT_MESSAGE_NOTIFY_END_OF_STREAM,   MFT_MESSAGE_NOTIFY_START_OF_STREAM};
  for (MFT_MESSAGE_TYPE message : accepted) TXW2_CHECK_HR(transform->ProcessMessage(message, 0), S_OK);
  // Refused even with parameter 0, which stands for no manager.
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0), E_NOTIMPL);
}

}  // namespace

// Creates the transform directly by class identifier, so COM must be running and the class
// registered. The four checks share one object, and the last two rely on no type having been set
// by those before them.
void CheckStreamQueries() {
  BeginSection("stream and type queries");
  ComRef<IMFTransform> transform;
  if (!TXW2_CHECK_HR(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                      reinterpret_cast<void**>(transform.Receive())),
                     S_OK)) {
    return;
  }
  CheckStreamShape(transform.Get());
  CheckStreamNumbers(transform.Get());
  CheckTypesWithoutInput(transform.Get());
  CheckFlowWithoutTypes(transform.Get());
}

}  // namespace txw2::wintest
