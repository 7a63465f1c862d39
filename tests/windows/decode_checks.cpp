// SPDX-License-Identifier: BSD-2-Clause
// The whole sample flow of the lossless fixture frame: input type from a
// DirectShow-style VIDEOINFOHEADER2 block with the stream's frame descriptor
// behind it, the offered RGB24 output type, and frames through ProcessInput
// and ProcessOutput. The host's media type conversions are probed first and
// those it lacks are replaced in the module (conversion_patch.cpp).
#include <cstring>
#include <vector>

#include "tests/windows/host_checks.h"
#include "tests/windows/lossless_frame.h"

namespace txw2::wintest {
namespace {

constexpr LONG kWidth = kLosslessWidth;  // the geometry of the lossless fixture frame
constexpr LONG kHeight = kLosslessHeight;
constexpr DWORD kStride = 52;  // 17 x 3 = 51 bytes, rounded up to 4
// The input size, offered sample size, output size and delivered length are all compared with this
// one number, so it counts padded rows of 52 bytes, not 51.
constexpr DWORD kFrameBytes = kStride * kHeight;

// The format block belongs to the local form and `form.type.pbFormat` points into it, so the
// conversion has to finish before this function returns. The frame duration of 400000 is in 100 ns
// units: 40 ms, or 25 frames a second. A failure on either call returns an empty reference, which
// the caller tests.
ComRef<IMFMediaType> MakeInputType() {
  CompressedForm form;
  MakeCompressedForm(kWidth, kHeight, MakeDescriptorBlock(kWidth, kHeight), 400000, &form);
  ComRef<IMFMediaType> type;
  if (FAILED(MFCreateMediaType(type.Receive())) || FAILED(HostConversions().fromAm(type.Get(), &form.type))) {
    type.Reset();
  }
  return type;
}

// Leaves both stream types set on the transform. The frame checks that follow send samples without
// setting any type, so they depend on this having run to its end.
void CheckNegotiation(IMFTransform* transform) {
  ComRef<IMFMediaType> input = MakeInputType();
  if (!TXW2_CHECK(static_cast<bool>(input))) return;
  // The test-only call has to come before the real one: the query after it shows that a tested
  // type is accepted but not stored.
  TXW2_CHECK_HR(transform->SetInputType(0, input.Get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
  ComRef<IMFMediaType> current;
  TXW2_CHECK_HR(transform->GetInputCurrentType(0, current.Receive()), MF_E_TRANSFORM_TYPE_NOT_SET);
  TXW2_CHECK_HR(transform->SetInputType(0, input.Get(), 0), S_OK);
  MFT_INPUT_STREAM_INFO inputInfo{};
  TXW2_CHECK_HR(transform->GetInputStreamInfo(0, &inputInfo), S_OK);
  TXW2_CHECK(inputInfo.cbSize == kFrameBytes);

  ComRef<IMFMediaType> offered;
  if (!TXW2_CHECK_HR(transform->GetOutputAvailableType(0, 0, offered.Receive()), S_OK)) return;
  GUID subtype = GUID_NULL;
  UINT64 frameSize = 0;
  UINT32 sampleSize = 0;
  TXW2_CHECK(SUCCEEDED(offered->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_RGB24);
  // The frame size attribute packs the width into the high 32 bits and the height into the low 32,
  // so a width of 17 appears as 17 << 32 with the height or-ed in.
  TXW2_CHECK(SUCCEEDED(offered->GetUINT64(MF_MT_FRAME_SIZE, &frameSize)) &&
             frameSize == ((UINT64{kWidth} << 32) | kHeight));
  TXW2_CHECK(SUCCEEDED(offered->GetUINT32(MF_MT_SAMPLE_SIZE, &sampleSize)) && sampleSize == kFrameBytes);
  // Index 0 was the RGB24 type, so refusing index 1 shows that it is the only one offered.
  TXW2_CHECK_HR(transform->GetOutputAvailableType(0, 1, current.Receive()), MF_E_NO_MORE_TYPES);
  TXW2_CHECK_HR(transform->SetOutputType(0, offered.Get(), 0), S_OK);
  MFT_OUTPUT_STREAM_INFO outputInfo{};
  TXW2_CHECK_HR(transform->GetOutputStreamInfo(0, &outputInfo), S_OK);
  TXW2_CHECK(outputInfo.cbSize == kFrameBytes);
}

// A frame that does not decode is delivered all the same: S_OK, the full frame
// length, the input's time and duration; the held sample is consumed.
void CheckDamagedFrame(IMFTransform* transform) {
  // The bytes follow a fixed formula, so every run sends the same junk: 11, 48, 85 and so on,
  // wrapping at 256 (the eighth is 270 - 256 = 14).
  std::vector<BYTE> junk(200);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<BYTE>(i * 37 + 11);
  ComRef<IMFSample> sample = MakeInputSample(junk.data(), junk.size(), 1000, 400000);
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 0), S_OK);
  // The transform holds one input at a time. Until the output is drawn, a second sample is
  // refused, the status reports a sample ready, and the input type cannot be cleared with a null
  // type. These three checks therefore stand before the first ProcessOneOutput.
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 0), MF_E_NOTACCEPTING);
  DWORD flags = 0;
  TXW2_CHECK_HR(transform->GetOutputStatus(&flags), S_OK);
  TXW2_CHECK(flags == MFT_OUTPUT_STATUS_SAMPLE_READY);
  TXW2_CHECK_HR(transform->SetInputType(0, nullptr, 0), MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING);

  ComRef<IMFSample> output = MakeOutputSample(kFrameBytes);
  TXW2_CHECK_HR(ProcessOneOutput(transform, output.Get()), S_OK);
  ComRef<IMFMediaBuffer> buffer;
  DWORD length = 0;
  LONGLONG value = 0;
  // A new memory buffer reports a current length of 0, so a full frame length here can only have
  // been set by the transform.
  TXW2_CHECK(SUCCEEDED(output->GetBufferByIndex(0, buffer.Receive())) && SUCCEEDED(buffer->GetCurrentLength(&length)) &&
             length == kFrameBytes);
  TXW2_CHECK(SUCCEEDED(output->GetSampleTime(&value)) && value == 1000);
  TXW2_CHECK(SUCCEEDED(output->GetSampleDuration(&value)) && value == 400000);
  // Asking again without new input shows that the failed decode used up its sample and does not
  // deliver it twice.
  TXW2_CHECK_HR(ProcessOneOutput(transform, output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT);

  // A flush drops the held sample.
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 0), S_OK);
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
  TXW2_CHECK_HR(ProcessOneOutput(transform, output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

// A real frame, handed in as two buffers that the transform joins, decodes to
// its picture.
void CheckLosslessFrame(IMFTransform* transform) {
  // The time differs from the damaged frame's 1000, so a time left over from that frame would show
  // in the last check. The types set during negotiation must also have outlived the flush.
  ComRef<IMFSample> sample = MakeInputSample(kLosslessFrame, sizeof kLosslessFrame, 2000, 0, 2);
  if (!TXW2_CHECK(static_cast<bool>(sample))) return;
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 0), S_OK);
  ComRef<IMFSample> output = MakeOutputSample(kFrameBytes);
  TXW2_CHECK_HR(ProcessOneOutput(transform, output.Get()), S_OK);
  ComRef<IMFMediaBuffer> buffer;
  BYTE* data = nullptr;
  DWORD length = 0;
  // `data` is valid only between Lock and Unlock, so the length and the picture are compared
  // before the buffer is unlocked.
  if (TXW2_CHECK(SUCCEEDED(output->ConvertToContiguousBuffer(buffer.Receive())) &&
                 SUCCEEDED(buffer->Lock(&data, nullptr, &length)))) {
    TXW2_CHECK(length == kFrameBytes);
    TXW2_CHECK(MatchesLosslessPicture(data, kStride));
    buffer->Unlock();
  }
  LONGLONG value = 0;
  TXW2_CHECK(SUCCEEDED(output->GetSampleTime(&value)) && value == 2000);
}

}  // namespace

// Returns an empty reference when the sample or one of its buffers cannot be made. `pieces` must
// be at least 1; with 0 the sample would carry no buffer.
ComRef<IMFSample> MakeInputSample(const BYTE* data, size_t size, LONGLONG time, LONGLONG duration, int pieces) {
  ComRef<IMFSample> sample;
  if (FAILED(MFCreateSample(sample.Receive()))) return {};
  for (int piece = 0; piece < pieces; ++piece) {
    // Each piece ends where the next begins, because both use the same rounded-down expression. No
    // byte is lost or doubled when the size does not divide: 7 bytes in 2 pieces give 0 to 3 and 3
    // to 7.
    const size_t begin = size * piece / pieces, end = size * (piece + 1) / pieces;
    ComRef<IMFMediaBuffer> buffer;
    BYTE* bytes = nullptr;
    if (FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(end - begin), buffer.Receive())) ||
        FAILED(buffer->Lock(&bytes, nullptr, nullptr))) {
      return {};
    }
    if (end > begin) std::memcpy(bytes, data + begin, end - begin);
    buffer->Unlock();
    // Writing through the locked pointer does not change the length, which starts at 0; without
    // this call the receiver would find an empty buffer.
    buffer->SetCurrentLength(static_cast<DWORD>(end - begin));
    sample->AddBuffer(buffer.Get());
  }
  sample->SetSampleTime(time);
  sample->SetSampleDuration(duration);
  return sample;
}

ComRef<IMFSample> MakeOutputSample(DWORD capacity) {
  ComRef<IMFSample> sample;
  ComRef<IMFMediaBuffer> buffer;
  if (SUCCEEDED(MFCreateSample(sample.Receive())) && SUCCEEDED(MFCreateMemoryBuffer(capacity, buffer.Receive()))) {
    sample->AddBuffer(buffer.Get());
  }
  return sample;
}

HRESULT ProcessOneOutput(IMFTransform* transform, IMFSample* output) {
  // The caller supplies the sample, and only the HRESULT goes back to it. Both status words start
  // at 0xFFFF instead of zero and are not passed on.
  MFT_OUTPUT_DATA_BUFFER buffer{0, output, 0xFFFF, nullptr};
  DWORD status = 0xFFFF;
  return transform->ProcessOutput(0, 1, &buffer, &status);
}

DescriptorBlock MakeDescriptorBlock(LONG width, LONG height) {
  DescriptorBlock block{};
  // `field` counts 32-bit words, so field 9 fills bytes 36 to 39 and 15 is the highest that fits
  // in the 64 bytes. Fields not put stay zero.
  auto put = [&](size_t field, DWORD value) { std::memcpy(block.data() + 4 * field, &value, 4); };
  put(0, 60);
  put(6, 24);
  put(7, 111111);
  put(9, static_cast<DWORD>(width));
  put(10, static_cast<DWORD>(height));
  return block;
}

void MakeCompressedForm(LONG width, LONG height, const DescriptorBlock& descriptor, REFERENCE_TIME frameDuration,
                        CompressedForm* form) {
  VIDEOINFOHEADER2 header{};
  header.rcSource = {0, 0, width, height};
  header.rcTarget = header.rcSource;
  header.AvgTimePerFrame = frameDuration;
  // Using the frame's own width and height as the picture aspect ratio describes square pixels.
  header.dwPictAspectRatioX = static_cast<DWORD>(width);
  header.dwPictAspectRatioY = static_cast<DWORD>(height);
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = width;
  header.bmiHeader.biHeight = height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  // A subtype GUID built from a four-character code holds that code in its first field, the value
  // biCompression expects.
  header.bmiHeader.biCompression = kSubtypeTxw2.Data1;
  const BYTE* raw = reinterpret_cast<const BYTE*>(&header);
  form->block.assign(raw, raw + sizeof header);
  form->block.insert(form->block.end(), descriptor.begin(), descriptor.end());
  form->type = AM_MEDIA_TYPE{};
  form->type.majortype = MEDIATYPE_Video;
  form->type.subtype = kSubtypeTxw2;
  form->type.bTemporalCompression = TRUE;
  form->type.formattype = FORMAT_VideoInfo2;
  // Size and pointer are taken only after the descriptor is appended, since the insert may move
  // the vector's storage. With the header's 112 bytes and the descriptor's 64, cbFormat is 176.
  form->type.cbFormat = static_cast<ULONG>(form->block.size());
  form->type.pbFormat = form->block.data();
}

// The conversions are prepared before the transform is created and given a type. One transform
// then serves all three checks, in this order, because each relies on the state the one before
// leaves. False means only that the flow could not start; failures inside the checks are counted
// but still return true.
bool CheckDecode() {
  BeginSection("sample flow");
  if (!TXW2_CHECK(PrepareConversions(TheModule().handle))) return false;
  ComRef<IMFTransform> transform;
  if (!TXW2_CHECK_HR(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                      reinterpret_cast<void**>(transform.Receive())),
                     S_OK)) {
    return false;
  }
  CheckNegotiation(transform.Get());
  CheckDamagedFrame(transform.Get());
  CheckLosslessFrame(transform.Get());
  return true;
}

}  // namespace txw2::wintest
