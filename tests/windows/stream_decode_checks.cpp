// SPDX-License-Identifier: BSD-2-Clause
// Whole streams through the sample flow, as a host plays them: the transform
// found by MFTEnumEx and made by IMFActivate, the input type from the stream's
// DirectShow form, the RGB24 output type picked from those offered, and every
// frame through ProcessInput and ProcessOutput in Media Foundation's own
// samples and memory buffers (input cut into one to three buffers, some output
// samples of two buffers). Each delivered frame must equal, byte for byte, the
// codec core's DecodeFrame of the same frame in this process and, when given,
// the digest of the Linux build's decode. Between streams the types change on
// the same transform object; the first stream also meets a too-small output
// buffer, a drain and a flush, and is read once more through the host's source
// reader where the host's media source opens it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/common/result_codes.h"
#include "codec/frontend/api/decode_frame.h"
#include "platform/cpu_features.h"
#include "tests/windows/avi_file.h"
#include "tests/windows/host_checks.h"

#include <bcrypt.h>  // after windows.h, which it needs
#include <mfreadwrite.h>
#include <tlhelp32.h>

namespace txw2::wintest {
namespace {

struct LoadedStream {
  std::string name;  // file name, for the report
  AviStream avi;
  std::vector<std::string> digests;  // one per frame; empty when none were given
  DWORD stride = 0;
  DWORD frameBytes = 0;
};

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 128 ? static_cast<char>(c) : '?';
  return narrow;
}

std::string FileName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return Narrow(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// Lower-case hex SHA-256 of the bytes, through the host's BCrypt; empty when it fails.
std::string Sha256Hex(const BYTE* data, size_t size) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  UCHAR digest[32];
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return {};
  NTSTATUS status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  if (status == 0) status = BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0);
  if (status == 0) status = BCryptFinishHash(hash, digest, sizeof digest, 0);
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (status != 0) return {};
  std::string text;
  char pair[3];
  for (UCHAR byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

// One digest per line, the first 64 characters of each (sha256sum's layout).
bool ReadDigests(const std::wstring& path, std::vector<std::string>* digests) {
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return false;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strlen(line) >= 64) digests->emplace_back(line, 64);
  }
  std::fclose(file);
  return true;
}

bool LoadStream(const StreamFile& file, LoadedStream* stream) {
  stream->name = FileName(file.path);
  std::string error;
  if (!ReadAviStream(file.path, &stream->avi, &error)) {
    Note("   %s: %s\n", stream->name.c_str(), error.c_str());
    return false;
  }
  if (!file.digests.empty() && !ReadDigests(file.digests, &stream->digests)) {
    Note("   %s: cannot read the digests %ls\n", stream->name.c_str(), file.digests.c_str());
    return false;
  }
  stream->stride = static_cast<DWORD>(RgbStride(stream->avi.width));
  stream->frameBytes = stream->stride * static_cast<DWORD>(stream->avi.height);
  return true;
}

// The codec core's decode of one frame with the descriptor the transform
// builds from the stream's descriptor block, into a zeroed frame.
int32_t ReferenceDecode(const LoadedStream& stream, const std::vector<BYTE>& frame, std::vector<BYTE>* picture) {
  auto field = [&](size_t index) {
    uint32_t value;
    std::memcpy(&value, stream.avi.descriptor.data() + 4 * index, sizeof value);
    return value;
  };
  FrameDescriptor descriptor{};
  descriptor.size = sizeof descriptor;
  descriptor.reserved1 = field(1);
  descriptor.reserved2 = field(2);
  descriptor.reserved3 = field(3);
  descriptor.inputLength = static_cast<uint32_t>(frame.size());
  descriptor.stride = static_cast<int32_t>(stream.stride);
  descriptor.bitsPerPixel = static_cast<int32_t>(field(6));
  descriptor.samplingCode = static_cast<int32_t>(field(7));
  descriptor.quantSelector = static_cast<int32_t>(field(8));
  descriptor.width = static_cast<int32_t>(field(9));
  descriptor.height = static_cast<int32_t>(field(10));
  descriptor.reserved11 = field(11);
  descriptor.reserved12 = field(12);
  descriptor.simdLevel = QuerySimdLevel();
  picture->assign(stream.frameBytes, 0);
  return DecodeFrame(frame.data(), picture->data(), &descriptor);
}

// The transform as a host finds it: MFTEnumEx for the TXW2 to RGB24 pair,
// then ActivateObject on the entry of our class.
ComRef<IMFTransform> ActivateTransform() {
  MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, kSubtypeTxw2}, output{MFMediaType_Video, MFVideoFormat_RGB24};
  IMFActivate** found = nullptr;
  UINT32 count = 0;
  ComRef<IMFTransform> transform;
  if (FAILED(MFTEnumEx(MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_SYNCMFT, &input, &output, &found, &count))) return {};
  for (UINT32 i = 0; i < count; ++i) {
    GUID clsid = GUID_NULL;
    if (!transform && SUCCEEDED(found[i]->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid)) && clsid == kClsid) {
      found[i]->ActivateObject(IID_IMFTransform, reinterpret_cast<void**>(transform.Receive()));
    }
    found[i]->Release();
  }
  CoTaskMemFree(found);
  return transform;
}

// Input type from the stream's DirectShow form; output type: the RGB24 one of
// those the transform offers.
bool Negotiate(IMFTransform* transform, const LoadedStream& stream) {
  CompressedForm form;
  MakeCompressedForm(stream.avi.width, stream.avi.height, stream.avi.descriptor, stream.avi.frameDuration, &form);
  ComRef<IMFMediaType> input;
  if (!TXW2_CHECK(SUCCEEDED(MFCreateMediaType(input.Receive())) &&
                  SUCCEEDED(HostConversions().fromAm(input.Get(), &form.type)))) {
    return false;
  }
  if (!TXW2_CHECK_HR(transform->SetInputType(0, input.Get(), 0), S_OK)) return false;
  ComRef<IMFMediaType> chosen;
  for (DWORD index = 0;; ++index) {
    ComRef<IMFMediaType> offered;
    HRESULT hr = transform->GetOutputAvailableType(0, index, offered.Receive());
    if (hr == MF_E_NO_MORE_TYPES) break;
    if (!TXW2_CHECK_HR(hr, S_OK)) return false;
    GUID subtype = GUID_NULL;
    if (!chosen && SUCCEEDED(offered->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFVideoFormat_RGB24) {
      chosen = offered;
    }
  }
  if (!TXW2_CHECK(static_cast<bool>(chosen))) return false;
  UINT64 frameSize = 0;
  TXW2_CHECK(SUCCEEDED(chosen->GetUINT64(MF_MT_FRAME_SIZE, &frameSize)) &&
             frameSize == ((static_cast<UINT64>(stream.avi.width) << 32) | static_cast<UINT64>(stream.avi.height)));
  if (!TXW2_CHECK_HR(transform->SetOutputType(0, chosen.Get(), 0), S_OK)) return false;
  MFT_OUTPUT_STREAM_INFO info{};
  return TXW2_CHECK_HR(transform->GetOutputStreamInfo(0, &info), S_OK) && TXW2_CHECK(info.cbSize == stream.frameBytes);
}

// An output sample of `buffers` zeroed memory buffers that hold `bytes` in all;
// with more than one, each is marked full, so that joining them gives a
// buffer of the whole frame.
ComRef<IMFSample> MakeZeroedOutput(DWORD bytes, int buffers) {
  ComRef<IMFSample> sample;
  if (FAILED(MFCreateSample(sample.Receive()))) return {};
  for (int piece = 0; piece < buffers; ++piece) {
    const DWORD size = bytes / buffers + (piece == buffers - 1 ? bytes % buffers : 0);
    ComRef<IMFMediaBuffer> buffer;
    BYTE* data = nullptr;
    if (FAILED(MFCreateMemoryBuffer(size, buffer.Receive())) || FAILED(buffer->Lock(&data, nullptr, nullptr)))
      return {};
    std::memset(data, 0, size);
    buffer->Unlock();
    if (buffers > 1) buffer->SetCurrentLength(size);
    sample->AddBuffer(buffer.Get());
  }
  return sample;
}

// The delivered frame's bytes, after the checks of its length, time, duration
// and clean-point flag; empty when the sample has none.
std::vector<BYTE> DeliveredBytes(IMFSample* output, const LoadedStream& stream, LONGLONG time) {
  ComRef<IMFMediaBuffer> buffer;
  BYTE* data = nullptr;
  DWORD length = 0;
  std::vector<BYTE> bytes;
  if (TXW2_CHECK(SUCCEEDED(output->ConvertToContiguousBuffer(buffer.Receive())) &&
                 SUCCEEDED(buffer->Lock(&data, nullptr, &length)))) {
    TXW2_CHECK(length == stream.frameBytes);
    bytes.assign(data, data + length);
    buffer->Unlock();
  }
  LONGLONG value = 0;
  UINT32 cleanPoint = 0;
  TXW2_CHECK(SUCCEEDED(output->GetSampleTime(&value)) && value == time);
  TXW2_CHECK(SUCCEEDED(output->GetSampleDuration(&value)) && value == stream.avi.frameDuration);
  TXW2_CHECK(SUCCEEDED(output->GetUINT32(MFSampleExtension_CleanPoint, &cleanPoint)) && cleanPoint == 1);
  return bytes;
}

ComRef<IMFSample> InputSample(const LoadedStream& stream, size_t index, int pieces) {
  const std::vector<BYTE>& frame = stream.avi.frames[index];
  const LONGLONG time = static_cast<LONGLONG>(index) * stream.avi.frameDuration;
  ComRef<IMFSample> sample = MakeInputSample(frame.data(), frame.size(), time, stream.avi.frameDuration, pieces);
  if (sample) sample->SetUINT32(MFSampleExtension_CleanPoint, 1);
  return sample;
}

struct FrameTally {
  int delivered = 0;
  int matchReference = 0;
  int matchDigest = 0;
};

// Compares a delivered frame with the in-process decode (which must succeed)
// and the Linux digest.
void CompareFrame(const LoadedStream& stream, size_t index, const std::vector<BYTE>& bytes, FrameTally* tally) {
  ++tally->delivered;
  std::vector<BYTE> reference;
  TXW2_CHECK(ReferenceDecode(stream, stream.avi.frames[index], &reference) == DEC_OK);
  bool sameAsReference = bytes == reference;
  if (sameAsReference) ++tally->matchReference;
  bool sameAsLinux = index < stream.digests.size() && Sha256Hex(bytes.data(), bytes.size()) == stream.digests[index];
  if (sameAsLinux) ++tally->matchDigest;
  if (!TXW2_CHECK(sameAsReference && (stream.digests.empty() || sameAsLinux))) {
    Note("   %s frame %d: %s DecodeFrame, %s the Linux digest\n", stream.name.c_str(), static_cast<int>(index),
         sameAsReference ? "matches" : "differs from", sameAsLinux ? "matches" : "differs from");
  }
}

// One line per pass over a stream, which windows-tests.sh reads for its summary:
//   stream NAME[ HOW]: F frames of W x H, D delivered, R match DecodeFrame, L match the Linux digests
void Report(const LoadedStream& stream, const char* how, const FrameTally& tally) {
  const int frames = static_cast<int>(stream.avi.frames.size());
  std::string digests = stream.digests.empty() ? "no Linux digests given"
                                               : std::to_string(tally.matchDigest) + " match the Linux digests";
  Note("stream %s%s: %d frame%s of %d x %d, %d delivered, %d match DecodeFrame, %s\n", stream.name.c_str(), how, frames,
       frames == 1 ? "" : "s", static_cast<int>(stream.avi.width), static_cast<int>(stream.avi.height), tally.delivered,
       tally.matchReference, digests.c_str());
}

// Decodes frame `index` through one ProcessInput and one ProcessOutput.
void DecodeFrameThrough(IMFTransform* transform, const LoadedStream& stream, size_t index, int inputPieces,
                        int outputBuffers, FrameTally* tally) {
  ComRef<IMFSample> input = InputSample(stream, index, inputPieces);
  ComRef<IMFSample> output = MakeZeroedOutput(stream.frameBytes, outputBuffers);
  if (!TXW2_CHECK(input && output) || !TXW2_CHECK_HR(transform->ProcessInput(0, input.Get(), 0), S_OK)) return;
  if (!TXW2_CHECK_HR(ProcessOneOutput(transform, output.Get()), S_OK)) return;
  DWORD count = 0;
  TXW2_CHECK(SUCCEEDED(output->GetBufferCount(&count)) && count == 1);  // several buffers are joined into one
  std::vector<BYTE> bytes =
      DeliveredBytes(output.Get(), stream, static_cast<LONGLONG>(index) * stream.avi.frameDuration);
  CompareFrame(stream, index, bytes, tally);
}

void DecodeStream(IMFTransform* transform, const LoadedStream& stream, FrameTally* tally) {
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0), S_OK);
  for (size_t index = 0; index < stream.avi.frames.size(); ++index) {
    DecodeFrameThrough(transform, stream, index, static_cast<int>(index % 3) + 1, index % 4 == 3 ? 2 : 1, tally);
  }
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
  ComRef<IMFSample> output = MakeZeroedOutput(stream.frameBytes, 1);
  TXW2_CHECK_HR(ProcessOneOutput(transform, output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT);
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0), S_OK);
}

// A buffer one byte short is refused and the input kept for a larger one; a
// drain delivers the held frame; a flush drops it.
void CheckHeldFrame(IMFTransform* transform, const LoadedStream& stream) {
  const size_t index = stream.avi.frames.size() > 1 ? 1 : 0;
  ComRef<IMFSample> input = InputSample(stream, index, 1);
  ComRef<IMFSample> small = MakeZeroedOutput(stream.frameBytes - 1, 1);
  TXW2_CHECK_HR(transform->ProcessInput(0, input.Get(), 0), S_OK);
  TXW2_CHECK_HR(ProcessOneOutput(transform, small.Get()), MF_E_BUFFERTOOSMALL);
  DWORD flags = 0;
  TXW2_CHECK(SUCCEEDED(transform->GetOutputStatus(&flags)) && flags == MFT_OUTPUT_STATUS_SAMPLE_READY);
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
  ComRef<IMFSample> output = MakeZeroedOutput(stream.frameBytes, 1);
  FrameTally tally;
  if (TXW2_CHECK_HR(ProcessOneOutput(transform, output.Get()), S_OK)) {
    const LONGLONG time = static_cast<LONGLONG>(index) * stream.avi.frameDuration;
    CompareFrame(stream, index, DeliveredBytes(output.Get(), stream, time), &tally);
  }
  TXW2_CHECK_HR(ProcessOneOutput(transform, output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT);

  TXW2_CHECK_HR(transform->ProcessInput(0, input.Get(), 0), S_OK);
  TXW2_CHECK_HR(transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
  TXW2_CHECK(SUCCEEDED(transform->GetInputStatus(0, &flags)) && flags == MFT_INPUT_STATUS_ACCEPT_DATA);
  TXW2_CHECK_HR(ProcessOneOutput(transform, output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

// CODECAPI_AVDecNumWorkerThreads: the decoder's worker thread count.
constexpr GUID kWorkerThreadsApi = {0x9561C3E8, 0xEA9E, 0x4435, {0x9B, 0x1E, 0xA9, 0x3E, 0x69, 0x18, 0x94, 0xD8}};
constexpr UINT32 kWorkerThreads = 4;
constexpr IID kCodecApiIid = {0x901DB4C7, 0x31CE, 0x41A2, {0x85, 0xDC, 0x8F, 0xA0, 0xBF, 0x41, 0xB8, 0xDA}};

// Threads of this process, or -1 when the host cannot say.
int CountThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// The first stream again with the transform's decode spread over worker
// threads of the host (set through ICodecAPI; the transform keeps them across
// frames): the same bytes as one thread.
void CheckWorkerThreads(IMFTransform* transform, const LoadedStream& stream) {
  ComRef<ICodecAPI> codecApi;
  if (FAILED(transform->QueryInterface(kCodecApiIid, reinterpret_cast<void**>(codecApi.Receive())))) {
    Note("   worker threads: skipped: the transform does not answer ICodecAPI\n");
    return;
  }
  TXW2_CHECK_HR(codecApi->IsSupported(&kWorkerThreadsApi), S_OK);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_UI4;
  value.ulVal = kWorkerThreads;
  if (!TXW2_CHECK_HR(codecApi->SetValue(&kWorkerThreadsApi, &value), S_OK)) return;
  VARIANT current;
  VariantInit(&current);
  TXW2_CHECK(SUCCEEDED(codecApi->GetValue(&kWorkerThreadsApi, &current)) && current.vt == VT_UI4 &&
             current.ulVal == kWorkerThreads);
  const int threadsBefore = CountThreads();
  FrameTally tally;
  if (Negotiate(transform, stream)) DecodeStream(transform, stream, &tally);
  TXW2_CHECK(tally.delivered == static_cast<int>(stream.avi.frames.size()));
  const int threadsAfter = CountThreads();
  Note("   worker threads: %d threads in the process before the decode, %d after\n", threadsBefore, threadsAfter);
  TXW2_CHECK(threadsAfter >= threadsBefore + static_cast<int>(kWorkerThreads) - 1);
  Report(stream, (" on " + std::to_string(kWorkerThreads) + " worker threads").c_str(), tally);
  value.ulVal = 1;
  TXW2_CHECK_HR(codecApi->SetValue(&kWorkerThreadsApi, &value), S_OK);
}

// The first stream through the host's source reader, which must find the
// registered transform itself to deliver RGB24. Hosts whose media source
// cannot open the file, or that find no transform for it, skip visibly.
void CheckSourceReader(const StreamFile& file, const LoadedStream& stream) {
  ComRef<IMFSourceReader> reader;
  HRESULT hr = MFCreateSourceReaderFromURL(file.path.c_str(), nullptr, reader.Receive());
  if (FAILED(hr)) {
    Note("   source reader: skipped: the host opens no media source for %s (0x%08lX)\n", stream.name.c_str(),
         static_cast<unsigned long>(hr));
    return;
  }
  const auto video = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
  ComRef<IMFMediaType> rgb;
  hr = MFCreateMediaType(rgb.Receive());
  if (SUCCEEDED(hr)) hr = rgb->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  if (SUCCEEDED(hr)) hr = rgb->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24);
  if (SUCCEEDED(hr)) hr = reader->SetCurrentMediaType(video, nullptr, rgb.Get());
  if (FAILED(hr)) {
    Note("   source reader: skipped: the host's source reader finds no transform to RGB24 (0x%08lX)\n",
         static_cast<unsigned long>(hr));
    return;
  }
  FrameTally tally;
  // Reads stop at the end of the stream, an error, or a frame too many; a
  // read that gives no sample (a stream tick) counts towards the bound too.
  for (size_t index = 0, reads = 0; reads <= 2 * stream.avi.frames.size(); ++reads) {
    DWORD flags = 0;
    ComRef<IMFSample> sample;
    if (!TXW2_CHECK_HR(reader->ReadSample(video, 0, nullptr, &flags, nullptr, sample.Receive()), S_OK)) break;
    if (!TXW2_CHECK((flags & MF_SOURCE_READERF_ERROR) == 0) || (flags & MF_SOURCE_READERF_ENDOFSTREAM)) break;
    if (!sample) continue;
    if (!TXW2_CHECK(index < stream.avi.frames.size())) break;
    ComRef<IMFMediaBuffer> buffer;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (!TXW2_CHECK(SUCCEEDED(sample->ConvertToContiguousBuffer(buffer.Receive())) &&
                    SUCCEEDED(buffer->Lock(&data, nullptr, &length)))) {
      break;
    }
    std::vector<BYTE> bytes(data, data + length);
    buffer->Unlock();
    CompareFrame(stream, index++, bytes, &tally);
  }
  TXW2_CHECK(tally.delivered == static_cast<int>(stream.avi.frames.size()));
  Report(stream, " through the source reader", tally);
}

}  // namespace

void CheckStreams(const std::vector<StreamFile>& files) {
  BeginSection("streams through the sample flow");
  if (files.empty()) {
    Note("   skipped: no stream given (--stream file.avi [digests])\n");
    return;
  }
  std::vector<LoadedStream> streams(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!TXW2_CHECK(LoadStream(files[i], &streams[i]))) return;
  }
  ComRef<IMFTransform> transform = ActivateTransform();
  if (!TXW2_CHECK(static_cast<bool>(transform))) return;
  std::vector<FrameTally> tallies(streams.size());
  // Every stream in turn on the one transform object, then the first again:
  // each a change of types mid-stream.
  for (size_t i = 0; i < streams.size(); ++i) {
    if (Negotiate(transform.Get(), streams[i])) DecodeStream(transform.Get(), streams[i], &tallies[i]);
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    const LoadedStream& stream = streams[i];
    const FrameTally& tally = tallies[i];
    TXW2_CHECK(!stream.avi.frames.empty() && tally.delivered == static_cast<int>(stream.avi.frames.size()));
    if (!stream.digests.empty()) TXW2_CHECK(stream.digests.size() == stream.avi.frames.size());
    Report(stream, "", tally);
  }
  if (Negotiate(transform.Get(), streams[0])) CheckHeldFrame(transform.Get(), streams[0]);
  CheckWorkerThreads(transform.Get(), streams[0]);
  CheckSourceReader(files[0], streams[0]);
}

}  // namespace txw2::wintest
