// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: the transform's sample path as a host drives it. The input
// chooses the stream's descriptor block and the host's behaviour
// (transform_input.h): input and output types are set, then the frame is sent
// one or more times, cut into several buffers, into output buffers of odd
// sizes, with a flush now and then. Every call must return; the sanitizers
// catch what goes wrong inside.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/transform_input.h"
#include "platform/com_ref.h"
#include "platform/windows_api.h"
#include "transform/guids.h"
#include "transform/mf_dec_xwav.h"

namespace {

using txw2::ComRef;

// The descriptor block behind the format header, as a stream's source writes it.
std::vector<uint8_t> DescriptorBlock(const txw2::FrameDescriptor& d) {
  // Fields are 32-bit words at byte offset 4 * field, in the machine's own byte order: put(6, v)
  // fills bytes 24 to 27. Words that are not put stay zero.
  std::vector<uint8_t> block(64, 0);
  auto put = [&](size_t field, uint32_t value) { std::memcpy(block.data() + 4 * field, &value, 4); };
  put(0, 60);
  put(6, static_cast<uint32_t>(d.bitsPerPixel));
  put(7, static_cast<uint32_t>(d.samplingCode));
  put(8, static_cast<uint32_t>(d.quantSelector));
  put(9, static_cast<uint32_t>(d.width));
  put(10, static_cast<uint32_t>(d.height));
  return block;
}

// Serves both header types because the members set here have the same names in each; what only
// VIDEOINFOHEADER2 has stays zero from the value initialisation.
template <typename Header>
std::vector<uint8_t> FormatBlock(LONG width, LONG height) {
  Header header{};
  header.AvgTimePerFrame = 400000;
  header.rcSource = {0, 0, width, height};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = width;
  header.bmiHeader.biHeight = height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biCompression = txw2::kFourccTxw2;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&header);
  return std::vector<uint8_t>(bytes, bytes + sizeof header);
}

ComRef<IMFMediaType> InputType(const txw2::fuzz::TransformInput& in) {
  const txw2::FrameDescriptor& d = in.frame.descriptor;
  const LONG width = in.typeWidth, height = in.typeHeight;
  const bool videoInfo = (in.control[0] & 2) != 0;
  std::vector<uint8_t> block =
      videoInfo ? FormatBlock<VIDEOINFOHEADER>(width, height) : FormatBlock<VIDEOINFOHEADER2>(width, height);
  std::vector<uint8_t> trailing = DescriptorBlock(d);
  // The remainder is 0 to 63, so a cut block is always shorter than a whole one: control byte 3 =
  // 70 leaves 70 % 64 = 6 bytes, and 64 leaves none.
  if (in.control[0] & 0x80) trailing.resize(in.control[3] % trailing.size());
  block.insert(block.end(), trailing.begin(), trailing.end());
  AM_MEDIA_TYPE am{};
  am.majortype = MEDIATYPE_Video;
  am.subtype = txw2::MFVideoFormat_TXW2;
  am.formattype = videoInfo ? FORMAT_VideoInfo : FORMAT_VideoInfo2;
  am.cbFormat = static_cast<ULONG>(block.size());
  am.pbFormat = block.data();
  ComRef<IMFMediaType> type;
  if (FAILED(MFCreateMediaType(type.Receive()))) std::abort();
  MFInitMediaTypeFromAMMediaType(type.Get(), &am);
  return type;
}

// The caller keeps length within capacity; nothing here checks it. A capacity of 0, from an empty
// piece, is raised to 1 so that a real buffer is still made.
ComRef<IMFMediaBuffer> Buffer(const uint8_t* bytes, size_t length, DWORD capacity) {
  ComRef<IMFMediaBuffer> buffer;
  if (FAILED(MFCreateMemoryBuffer(std::max<DWORD>(capacity, 1), buffer.Receive()))) std::abort();
  BYTE* data = nullptr;
  buffer->Lock(&data, nullptr, nullptr);
  // RunHost passes a null pointer with length 0, which memcpy must not be given.
  if (length > 0) std::memcpy(data, bytes, length);
  buffer->Unlock();
  buffer->SetCurrentLength(static_cast<DWORD>(length));
  return buffer;
}

// The frame in `pieces` buffers, cut at places chosen by `cutSeed`.
ComRef<IMFSample> InputSample(const txw2::fuzz::TransformInput& in, int32_t pieces) {
  ComRef<IMFSample> sample;
  if (FAILED(MFCreateSample(sample.Receive()))) std::abort();
  const size_t length = in.frame.frameLength;
  size_t from = 0;
  for (int32_t p = 1; p <= pieces; ++p) {
    // The last piece takes whatever is left, so the pieces always add up to the frame. With length
    // 100, control byte 3 = 30 and three pieces, the cuts fall at 30, 30 + 60 = 90 and 100. The
    // divisor is length + 1, so an empty frame does not divide by zero.
    size_t to = p == pieces ? length : std::min(length, from + (in.control[3] * p) % (length + 1));
    sample->AddBuffer(Buffer(in.frame.frame + from, to - from, static_cast<DWORD>(to - from)).Get());
    from = to;
  }
  sample->SetSampleTime(1000);
  sample->SetSampleDuration(400000);
  return sample;
}

void RunHost(const txw2::fuzz::TransformInput& in) {
  ComRef<IMFTransform> transform;
  if (txw2::CMFDecXWAV::CreateInstance(nullptr, IID_IMFTransform, reinterpret_cast<void**>(transform.Receive())) !=
      S_OK) {
    std::abort();
  }
  // A refused type is an ordinary outcome of fuzzed input and ends the run quietly; abort is kept
  // for failures of the setup itself.
  if (FAILED(transform->SetInputType(0, InputType(in).Get(), 0))) return;
  ComRef<IMFMediaType> output;
  if (FAILED(transform->GetOutputAvailableType(0, 0, output.Receive()))) return;
  if (FAILED(transform->SetOutputType(0, output.Get(), 0))) return;
  MFT_OUTPUT_STREAM_INFO info{};
  transform->GetOutputStreamInfo(0, &info);

  // For example, control byte 0 = 0x34 gives 1 + 1 = 2 sends and 1 + 3 = 4 pieces.
  const int32_t sends = 1 + ((in.control[0] >> 2) & 3);
  const int32_t pieces = 1 + ((in.control[0] >> 4) & 3);
  // Summed in 64 bits so that a negative change cannot wrap: a size of 0 with control byte 2 =
  // 0xFF gives -1, clamped to 1. The upper clamp of 8 MiB bounds the allocation.
  const int64_t wanted = static_cast<int64_t>(info.cbSize) + static_cast<int8_t>(in.control[2]);
  const DWORD capacity = static_cast<DWORD>(std::clamp<int64_t>(wanted, 1, 8 << 20));
  for (int32_t s = 0; s < sends; ++s) {
    // The result is not looked at: after a refused input the host still asks for output, so that
    // path is driven too.
    transform->ProcessInput(0, InputSample(in, pieces).Get(), 0);
    if ((in.control[0] & 0x40) && s == sends - 1) transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
    ComRef<IMFSample> sample;
    if (FAILED(MFCreateSample(sample.Receive()))) std::abort();
    sample->AddBuffer(Buffer(nullptr, 0, capacity).Get());
    MFT_OUTPUT_DATA_BUFFER buffer{0, sample.Get(), 0, nullptr};
    DWORD status = 0;
    transform->ProcessOutput(0, 1, &buffer, &status);
  }
  transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
}

}  // namespace

// The SIMD mask outlives the call, so the previous one is put back; otherwise one input would
// change how the next one runs and a finding might not reproduce alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  txw2::fuzz::TransformInput in;
  if (!txw2::fuzz::ParseTransformInput(data, size, &in)) return 0;
  const uint32_t previousMask = txw2::SetSimdMaskForTesting(in.frame.simdMask);
  RunHost(in);
  txw2::SetSimdMaskForTesting(previousMask);
  return 0;
}
