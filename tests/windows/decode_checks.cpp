// The whole sample flow: input type from a DirectShow-style VIDEOINFOHEADER2
// block with the stream's frame descriptor behind it, the offered RGB24 output
// type, and frames through ProcessInput and ProcessOutput.
//
// The transform converts media types with MFInitAMMediaTypeFromMFMediaType and
// MFInitMediaTypeFromAMMediaType. A host whose Media Foundation lacks them (a
// stub there may end the process) cannot run this group, so a child process
// tries the conversions first and the group runs only when the child succeeds.
#include <cstring>
#include <vector>

#include "tests/windows/host_checks.h"
#include "tests/windows/lossless_frame.h"

namespace txw2::wintest {
namespace {

constexpr LONG kWidth = kLosslessWidth;  // the geometry of the lossless fixture frame
constexpr LONG kHeight = kLosslessHeight;
constexpr DWORD kStride = 52;  // 17 x 3 = 51 bytes, rounded up to 4
constexpr DWORD kFrameBytes = kStride * kHeight;
constexpr size_t kDescriptorOffset = 112;

// The stream's descriptor block behind the VIDEOINFOHEADER2: sixteen dwords,
// 24 bits per pixel, no chroma subsampling.
std::vector<BYTE> DescriptorBlock() {
  std::vector<BYTE> block(64, 0);
  auto put = [&](size_t field, DWORD value) { std::memcpy(block.data() + 4 * field, &value, 4); };
  put(0, 60);
  put(6, 24);
  put(7, 111111);
  put(9, kWidth);
  put(10, kHeight);
  return block;
}

// The format block of the compressed type and the DirectShow type around it.
struct CompressedForm {
  std::vector<BYTE> block;
  AM_MEDIA_TYPE type{};
};

CompressedForm MakeCompressedForm() {
  CompressedForm form;
  VIDEOINFOHEADER2 header{};
  header.rcSource = {0, 0, kWidth, kHeight};
  header.rcTarget = header.rcSource;
  header.AvgTimePerFrame = 400000;
  header.dwPictAspectRatioX = kWidth;
  header.dwPictAspectRatioY = kHeight;
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = kWidth;
  header.bmiHeader.biHeight = kHeight;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biCompression = kSubtypeTxw2.Data1;
  const BYTE* raw = reinterpret_cast<const BYTE*>(&header);
  form.block.assign(raw, raw + sizeof header);
  std::vector<BYTE> descriptor = DescriptorBlock();
  form.block.insert(form.block.end(), descriptor.begin(), descriptor.end());
  form.type.majortype = MEDIATYPE_Video;
  form.type.subtype = kSubtypeTxw2;
  form.type.bTemporalCompression = TRUE;
  form.type.formattype = FORMAT_VideoInfo2;
  form.type.cbFormat = static_cast<ULONG>(form.block.size());
  form.type.pbFormat = form.block.data();
  return form;
}

ComRef<IMFMediaType> MakeInputType() {
  CompressedForm form = MakeCompressedForm();
  ComRef<IMFMediaType> type;
  if (FAILED(MFCreateMediaType(type.Receive())) || FAILED(MFInitMediaTypeFromAMMediaType(type.Get(), &form.type))) {
    type.Reset();
  }
  return type;
}

ComRef<IMFSample> MakeSample(const std::vector<BYTE>& bytes, LONGLONG time, LONGLONG duration) {
  ComRef<IMFSample> sample;
  ComRef<IMFMediaBuffer> buffer;
  if (FAILED(MFCreateSample(sample.Receive())) ||
      FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), buffer.Receive()))) {
    return {};
  }
  BYTE* data = nullptr;
  buffer->Lock(&data, nullptr, nullptr);
  std::memcpy(data, bytes.data(), bytes.size());
  buffer->Unlock();
  buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
  sample->AddBuffer(buffer.Get());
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

HRESULT Decode(IMFTransform* transform, IMFSample* output) {
  MFT_OUTPUT_DATA_BUFFER buffer{0, output, 0xFFFF, nullptr};
  DWORD status = 0xFFFF;
  return transform->ProcessOutput(0, 1, &buffer, &status);
}

void CheckNegotiation(IMFTransform* transform) {
  ComRef<IMFMediaType> input = MakeInputType();
  if (!TXW2_CHECK(static_cast<bool>(input))) return;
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
  TXW2_CHECK(SUCCEEDED(offered->GetUINT64(MF_MT_FRAME_SIZE, &frameSize)) &&
             frameSize == ((UINT64{kWidth} << 32) | kHeight));
  TXW2_CHECK(SUCCEEDED(offered->GetUINT32(MF_MT_SAMPLE_SIZE, &sampleSize)) && sampleSize == kFrameBytes);
  TXW2_CHECK_HR(transform->GetOutputAvailableType(0, 1, current.Receive()), MF_E_NO_MORE_TYPES);
  TXW2_CHECK_HR(transform->SetOutputType(0, offered.Get(), 0), S_OK);
  MFT_OUTPUT_STREAM_INFO outputInfo{};
  TXW2_CHECK_HR(transform->GetOutputStreamInfo(0, &outputInfo), S_OK);
  TXW2_CHECK(outputInfo.cbSize == kFrameBytes);
}

// A frame that does not decode is delivered all the same: S_OK, the full frame
// length, the input's time and duration; the held sample is consumed.
void CheckDamagedFrame(IMFTransform* transform) {
  std::vector<BYTE> junk(200);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<BYTE>(i * 37 + 11);
  ComRef<IMFSample> sample = MakeSample(junk, 1000, 400000);
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 0), S_OK);
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 0), MF_E_NOTACCEPTING);
  DWORD flags = 0;
  TXW2_CHECK_HR(transform->GetOutputStatus(&flags), S_OK);
  TXW2_CHECK(flags == MFT_OUTPUT_STATUS_SAMPLE_READY);
  TXW2_CHECK_HR(transform->SetInputType(0, nullptr, 0), MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING);

  ComRef<IMFSample> output = MakeOutputSample(kFrameBytes);
  TXW2_CHECK_HR(Decode(transform, output.Get()), S_OK);
  ComRef<IMFMediaBuffer> buffer;
  DWORD length = 0;
  LONGLONG value = 0;
  TXW2_CHECK(SUCCEEDED(output->GetBufferByIndex(0, buffer.Receive())) && SUCCEEDED(buffer->GetCurrentLength(&length)) &&
             length == kFrameBytes);
  TXW2_CHECK(SUCCEEDED(output->GetSampleTime(&value)) && value == 1000);
  TXW2_CHECK(SUCCEEDED(output->GetSampleDuration(&value)) && value == 400000);
  TXW2_CHECK_HR(Decode(transform, output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT);

  // A flush drops the held sample.
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 0), S_OK);
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
  TXW2_CHECK_HR(Decode(transform, output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

// A real frame, handed in as two buffers that the transform joins, decodes to
// its picture.
void CheckLosslessFrame(IMFTransform* transform) {
  ComRef<IMFSample> sample;
  if (!TXW2_CHECK(SUCCEEDED(MFCreateSample(sample.Receive())))) return;
  const size_t cut = sizeof kLosslessFrame / 3;
  const std::vector<BYTE> pieces[] = {{kLosslessFrame, kLosslessFrame + cut},
                                      {kLosslessFrame + cut, kLosslessFrame + sizeof kLosslessFrame}};
  for (const std::vector<BYTE>& piece : pieces) {
    ComRef<IMFSample> part = MakeSample(piece, 0, 0);
    ComRef<IMFMediaBuffer> buffer;
    if (part && SUCCEEDED(part->GetBufferByIndex(0, buffer.Receive()))) sample->AddBuffer(buffer.Get());
  }
  sample->SetSampleTime(2000);
  TXW2_CHECK_HR(transform->ProcessInput(0, sample.Get(), 0), S_OK);
  ComRef<IMFSample> output = MakeOutputSample(kFrameBytes);
  TXW2_CHECK_HR(Decode(transform, output.Get()), S_OK);
  ComRef<IMFMediaBuffer> buffer;
  BYTE* data = nullptr;
  DWORD length = 0;
  if (TXW2_CHECK(SUCCEEDED(output->ConvertToContiguousBuffer(buffer.Receive())) &&
                 SUCCEEDED(buffer->Lock(&data, nullptr, &length)))) {
    TXW2_CHECK(length == kFrameBytes);
    TXW2_CHECK(MatchesLosslessPicture(data, kStride));
    buffer->Unlock();
  }
  LONGLONG value = 0;
  TXW2_CHECK(SUCCEEDED(output->GetSampleTime(&value)) && value == 2000);
}

LONG WINAPI EndQuietly(EXCEPTION_POINTERS*) {
  ExitProcess(9);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int ProbeConversion() {
  // A stub or a fault ends this child with its own code, quietly.
  SetUnhandledExceptionFilter(EndQuietly);
  if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) return 1;
  ComRef<IMFMediaType> type = MakeInputType();
  if (!type) return 2;
  AM_MEDIA_TYPE back{};
  if (FAILED(MFInitAMMediaTypeFromMFMediaType(type.Get(), GUID_NULL, &back))) return 3;
  std::vector<BYTE> descriptor = DescriptorBlock();
  bool same = back.formattype == FORMAT_VideoInfo2 && back.pbFormat != nullptr &&
              back.cbFormat >= kDescriptorOffset + descriptor.size() &&
              reinterpret_cast<VIDEOINFOHEADER2*>(back.pbFormat)->bmiHeader.biBitCount == 24 &&
              std::memcmp(back.pbFormat + kDescriptorOffset, descriptor.data(), descriptor.size()) == 0;
  CoTaskMemFree(back.pbFormat);
  if (!same) return 4;
  MFShutdown();
  return 0;
}

void CheckDecode() {
  BeginSection("sample flow");
  long probe = RunProcess(L"\"" + ThisProgram() + L"\" --probe-conversion");
  if (probe != 0) {
    Note("   skipped: this host's Media Foundation does not convert the media types the transform needs "
         "(probe exit %ld)\n",
         probe);
    return;
  }
  ComRef<IMFTransform> transform;
  if (!TXW2_CHECK_HR(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMFTransform,
                                      reinterpret_cast<void**>(transform.Receive())),
                     S_OK)) {
    return;
  }
  CheckNegotiation(transform.Get());
  CheckDamagedFrame(transform.Get());
  CheckLosslessFrame(transform.Get());
}

}  // namespace txw2::wintest
