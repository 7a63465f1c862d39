// SPDX-License-Identifier: BSD-2-Clause
// The sample flow of the transform: holding, flushing, decoding into the host's
// output sample and carrying the sample's time, duration and flags over.
#include <cstring>

#include "codec/frontend/api/decode_frame.h"
#include "platform/cpu_features.h"
#include "support/frame_fit.h"
#include "tests/transform/host_fixture.h"
#include "transform/guids.h"

namespace txw2::test {
namespace {

// A 641-pixel row takes 641 * 3 = 1923 bytes, padded to a stride of 1924 so that rows start on a
// multiple of 4; 1924 * 480 = 923520. The odd width is what makes the stride and the row length
// differ, which the fit cases at the end depend on.
constexpr DWORD kFrameBytes = 923520;  // 641 x 480 RGB24

// A frame that starts like a tile-part (SOT) and then turns to noise.
std::vector<uint8_t> CorruptFrame(size_t size = 300) {
  // The size must be at least 12, since the marker bytes are copied over the start without a
  // check.
  std::vector<uint8_t> bytes(size);
  // A fixed seed makes each call with the same size return the same bytes, so a failure repeats
  // exactly.
  uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of a generator modulo 2^32 repeat after short
    // periods. The unsigned state wraps on overflow, which is well defined.
    byte = static_cast<uint8_t>(state >> 16);
  }
  const uint8_t sot[] = {0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x01};
  std::memcpy(bytes.data(), sot, sizeof sot);
  return bytes;
}

// Walks one transform through empty, holding and flushed. The steps share its state, so their
// order matters: each status expected here follows from the calls before it.
TEST(Streaming, InputIsHeldUntilOutputOrFlush) {
  auto transform = NegotiatedTransform();
  ASSERT_TRUE(transform);
  DWORD flags = 0;
  EXPECT_EQ(transform->GetInputStatus(0, &flags), S_OK);
  EXPECT_EQ(flags, MFT_INPUT_STATUS_ACCEPT_DATA);
  EXPECT_EQ(transform->GetOutputStatus(&flags), S_OK);
  EXPECT_EQ(flags, 0u);
  auto output = MakeOutputSample(kFrameBytes);
  EXPECT_EQ(Decode(transform.Get(), output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT);

  auto first = MakeSample(CorruptFrame());
  auto second = MakeSample(CorruptFrame());
  ASSERT_EQ(transform->ProcessInput(0, first.Get(), 0), S_OK);
  // There is room for one sample. The refused one is not queued, and the caller may offer it
  // again, as the last line of this test does.
  EXPECT_EQ(transform->ProcessInput(0, second.Get(), 0), MF_E_NOTACCEPTING);
  EXPECT_EQ(transform->GetInputStatus(0, &flags), S_OK);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(transform->GetOutputStatus(&flags), S_OK);
  EXPECT_EQ(flags, MFT_OUTPUT_STATUS_SAMPLE_READY) << "the first sample stays held";
  // Both types are locked while a sample is held, because that sample is still to be decoded under
  // the negotiated formats. Passing null, which would otherwise clear the type, is refused too.
  EXPECT_EQ(transform->SetInputType(0, MakeInputType().Get(), 0),
            MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING);
  EXPECT_EQ(transform->SetOutputType(0, nullptr, 0), MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING);

  // Messages other than a flush leave the sample alone.
  EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
  EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0), S_OK);
  EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);
  EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0), E_NOTIMPL);
  EXPECT_EQ(transform->GetOutputStatus(&flags), S_OK);
  EXPECT_EQ(flags, MFT_OUTPUT_STATUS_SAMPLE_READY);

  EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0), S_OK);
  // Needing input again shows that the flush dropped the held sample instead of decoding it.
  EXPECT_EQ(Decode(transform.Get(), output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT);
  EXPECT_EQ(transform->ProcessInput(0, second.Get(), 0), S_OK) << "accepting again after the flush";
}

TEST(Streaming, ProcessInputChecks) {
  auto bare = CreateTransform();
  ASSERT_TRUE(bare);
  auto sample = MakeSample(CorruptFrame());
  // The argument errors are expected on a transform that has no types yet, so these checks come
  // ahead of the one for negotiation. The later call with valid arguments gets as far as
  // MF_E_NOTACCEPTING.
  EXPECT_EQ(bare->ProcessInput(0, nullptr, 0), E_POINTER);
  EXPECT_EQ(bare->ProcessInput(1, sample.Get(), 0), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(bare->ProcessInput(0, sample.Get(), 1), E_INVALIDARG);
  EXPECT_EQ(bare->ProcessInput(0, sample.Get(), 0), MF_E_NOTACCEPTING) << "no types";
  ASSERT_EQ(bare->SetInputType(0, MakeInputType().Get(), 0), S_OK);
  EXPECT_EQ(bare->ProcessInput(0, sample.Get(), 0), MF_E_NOTACCEPTING) << "no output type";

  auto transform = NegotiatedTransform();
  // A sample with no buffer in it has no frame bytes to take. The failure must leave the slot
  // free, or the stream would stall on a sample that can't be decoded.
  ComRef<IMFSample> empty;
  ASSERT_EQ(MFCreateSample(empty.Receive()), S_OK);
  EXPECT_EQ(transform->ProcessInput(0, empty.Get(), 0), E_FAIL);
  DWORD flags = 0;
  EXPECT_EQ(transform->GetInputStatus(0, &flags), S_OK);
  EXPECT_EQ(flags, MFT_INPUT_STATUS_ACCEPT_DATA) << "nothing held";
}

TEST(Streaming, ProcessOutputChecks) {
  auto transform = NegotiatedTransform();
  ASSERT_TRUE(transform);
  // A sample is held first, so that the errors below come from the arguments and not from a lack
  // of input.
  ASSERT_EQ(transform->ProcessInput(0, MakeSample(CorruptFrame()).Get(), 0), S_OK);
  auto output = MakeOutputSample(kFrameBytes);
  // Two real entries back the call that passes a count of 2, so the array matches its count and
  // only the count itself is at fault.
  MFT_OUTPUT_DATA_BUFFER buffers[2] = {{0, output.Get(), 0, nullptr}, {0, output.Get(), 0, nullptr}};
  // The host has to supply the output sample; an entry without one is refused.
  MFT_OUTPUT_DATA_BUFFER noSample = {0, nullptr, 0, nullptr};
  DWORD status = 0;
  EXPECT_EQ(transform->ProcessOutput(1, 1, buffers, &status), E_INVALIDARG);
  EXPECT_EQ(transform->ProcessOutput(0, 1, nullptr, &status), E_POINTER);
  EXPECT_EQ(transform->ProcessOutput(0, 1, buffers, nullptr), E_POINTER);
  EXPECT_EQ(transform->ProcessOutput(0, 2, buffers, &status), E_INVALIDARG);
  EXPECT_EQ(transform->ProcessOutput(0, 1, &noSample, &status), E_INVALIDARG);
  DWORD flags = 0;
  transform->GetOutputStatus(&flags);
  EXPECT_EQ(flags, MFT_OUTPUT_STATUS_SAMPLE_READY) << "argument failures keep the sample";
}

// A damaged frame still counts as a delivered picture: ProcessOutput returns S_OK with the full
// length, so the host's timeline keeps its frame.
TEST(Streaming, CorruptFrameIsDeliveredWithFullLengthAndTimes) {
  auto transform = NegotiatedTransform();
  ASSERT_TRUE(transform);
  // Times are in units of 100 ns, so 400000 is 40 ms, one frame at 25 per second.
  auto input = MakeSample(CorruptFrame(), {}, 123456, 400000);
  input->SetUINT32(MFSampleExtension_CleanPoint, 1);
  // Set to 0 on purpose: a flag that is present with value 0 must arrive as present, not be
  // dropped as if it were unset.
  input->SetUINT32(MFSampleExtension_Discontinuity, 0);
  ASSERT_EQ(transform->ProcessInput(0, input.Get(), 0), S_OK);
  auto output = MakeOutputSample(kFrameBytes);
  // Both status words start as 0xFFFF, so reading 0 afterwards proves that the call wrote them.
  MFT_OUTPUT_DATA_BUFFER buffer{0, output.Get(), 0xFFFF, nullptr};
  DWORD status = 0xFFFF;
  ASSERT_EQ(transform->ProcessOutput(0, 1, &buffer, &status), S_OK);
  EXPECT_EQ(buffer.dwStatus, 0u);
  EXPECT_EQ(status, 0u);
  DWORD length = 0;
  EXPECT_EQ(output->GetTotalLength(&length), S_OK);
  EXPECT_EQ(length, kFrameBytes);
  LONGLONG time = 0, duration = 0;
  EXPECT_EQ(output->GetSampleTime(&time), S_OK);
  EXPECT_EQ(time, 123456);
  EXPECT_EQ(output->GetSampleDuration(&duration), S_OK);
  EXPECT_EQ(duration, 400000);
  // Starts at 7, a value neither flag has, so a read that stores nothing can't pass for a match.
  UINT32 flag = 7;
  EXPECT_EQ(output->GetUINT32(MFSampleExtension_CleanPoint, &flag), S_OK);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(output->GetUINT32(MFSampleExtension_Discontinuity, &flag), S_OK);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(Decode(transform.Get(), output.Get()), MF_E_TRANSFORM_NEED_MORE_INPUT) << "the sample was consumed";
}

// What the input lacks stays absent on the output: a missing time must not turn into time 0, nor a
// missing clean-point flag into 0.
TEST(Streaming, SampleWithoutTimeGivesDurationOnly) {
  auto transform = NegotiatedTransform();
  ASSERT_TRUE(transform);
  ASSERT_EQ(transform->ProcessInput(0, MakeSample(CorruptFrame(), {}, std::nullopt, 333).Get(), 0), S_OK);
  auto output = MakeOutputSample(kFrameBytes);
  ASSERT_EQ(Decode(transform.Get(), output.Get()), S_OK);
  LONGLONG value = 0;
  EXPECT_EQ(output->GetSampleTime(&value), MF_E_NO_SAMPLE_TIMESTAMP);
  EXPECT_EQ(output->GetSampleDuration(&value), S_OK);
  EXPECT_EQ(value, 333);
  UINT32 flag = 0;
  EXPECT_EQ(output->GetUINT32(MFSampleExtension_CleanPoint, &flag), MF_E_ATTRIBUTENOTFOUND);
}

TEST(Streaming, SmallOutputBufferIsRefusedAndTheSampleKept) {
  auto transform = NegotiatedTransform();
  ASSERT_TRUE(transform);
  ASSERT_EQ(transform->ProcessInput(0, MakeSample(CorruptFrame()).Get(), 0), S_OK);
  // One byte short is refused even though DescriptorFitsOutput accepts 923519: the transform asks
  // for the whole frame, including the padding after the last row.
  auto small = MakeOutputSample(kFrameBytes - 1, 0x5A);
  EXPECT_EQ(Decode(transform.Get(), small.Get()), MF_E_BUFFERTOOSMALL);
  for (uint8_t byte : BufferBytes(small.Get())) ASSERT_EQ(byte, 0x5A) << "nothing was written";
  DWORD flags = 0;
  transform->GetOutputStatus(&flags);
  EXPECT_EQ(flags, MFT_OUTPUT_STATUS_SAMPLE_READY);
  // The same held sample decodes once the buffer is large enough, so a host can recover by
  // retrying without sending the input again.
  EXPECT_EQ(Decode(transform.Get(), MakeOutputSample(kFrameBytes).Get()), S_OK);
}

// The transform decodes exactly as DecodeFrame does on the same bytes with the
// descriptor of the format block, with the frame split over several buffers.
TEST(Streaming, OutputIsDecodeFramesOutput) {
  struct Case {
    int32_t bitsPerPixel;
    int32_t sampling;
    std::vector<size_t> cuts;
  };
  const Case cases[] = {{24, kSamplingCodeFull, {}}, {24, kSamplingCodeHalved, {1, 100, 101}}, {8, 0, {150}}};
  for (const Case& c : cases) {
    InputTypeFields inputTypeFields;
    inputTypeFields.trailing = DescriptorBlock(c.bitsPerPixel, c.sampling, 641, 480, 3);
    auto transform = NegotiatedTransform(inputTypeFields);
    ASSERT_TRUE(transform);
    std::vector<uint8_t> frame = CorruptFrame(400);
    ASSERT_EQ(transform->ProcessInput(0, MakeSample(frame, c.cuts).Get(), 0), S_OK);
    // The output and the expected buffer start with the same fill, so bytes the decoder leaves
    // alone, such as row padding, compare equal, and a stray write on one side shows up.
    auto output = MakeOutputSample(kFrameBytes, 0x77);
    ASSERT_EQ(Decode(transform.Get(), output.Get()), S_OK);

    // Has to agree with what the transform builds from the format block: the same depth, sampling,
    // size and selector 3, and the stride of 1924 even in the 8-bit case. The SIMD level is the
    // processor's, because levels may give different pictures.
    FrameDescriptor descriptor{60,   0x11111111,     0x22222222, 0x33333333, static_cast<uint32_t>(frame.size()),
                               1924, c.bitsPerPixel, c.sampling, 3,          641,
                               480,  0xBBBBBBBB,     0xCCCCCCCC, 0,          QuerySimdLevel()};
    std::vector<uint8_t> expected(kFrameBytes, 0x77);
    const int32_t result = DecodeFrame(frame.data(), expected.data(), &descriptor);
    EXPECT_TRUE(BufferBytes(output.Get()) == expected) << "bits " << c.bitsPerPixel << ", sampling " << c.sampling;
    // The decode's result rides on the sample under our own key.
    UINT32 attached = 0;
    EXPECT_EQ(output->GetUINT32(TXW2_SampleDecodeResult, &attached), S_OK);
    // The attribute is unsigned while the result is signed, so it is cast back: -1 would be stored
    // as 0xFFFFFFFF and read as -1 again.
    EXPECT_EQ(static_cast<int32_t>(attached), result) << "bits " << c.bitsPerPixel;
  }
}

// A format block that ends before the 176 bytes the descriptor copy reads: the
// missing bytes read as zero (an over-read would show under AddressSanitizer)
// and the frame is delivered as a failed decode.
TEST(Streaming, ShortFormatBlockDecodesCleanly) {
  InputTypeFields inputTypeFields;
  inputTypeFields.trailing = DescriptorBlock(24, kSamplingCodeFull, 641, 480);
  // Width and height then read as 0, which DescriptorFitsOutput refuses, so no decode touches the
  // buffer. The 0x33 fill survives, while the length still comes from the negotiated output type.
  inputTypeFields.trailing.resize(30);  // ends inside the bits per pixel field... and before width and height
  auto transform = NegotiatedTransform(inputTypeFields);
  ASSERT_TRUE(transform);
  ASSERT_EQ(transform->ProcessInput(0, MakeSample(CorruptFrame()).Get(), 0), S_OK);
  auto output = MakeOutputSample(kFrameBytes, 0x33);
  ASSERT_EQ(Decode(transform.Get(), output.Get()), S_OK);
  std::vector<uint8_t> bytes = BufferBytes(output.Get());
  ASSERT_EQ(bytes.size(), kFrameBytes);
  for (uint8_t byte : bytes) ASSERT_EQ(byte, 0x33);
}

// Whether the picture a descriptor describes fits the output buffer: the
// decoder runs only then.
TEST(Streaming, DescriptorFitsOutput) {
  struct Case {
    int32_t bits, width, height, stride;
    uint32_t buffer;
    bool fits;
  };
  // A row must fit the stride, and stride * (height - 1) plus one row must fit the buffer: 1924 *
  // 479 + 1923 = 923519. The last row needs no padding, which is why 923519 passes and 923518
  // fails.
  const Case cases[] = {
      {24, 641, 480, 1924, 923520, true},   // the negotiated picture
      {24, 641, 480, 1924, 923519, true},   // the last row ends at 1923 bytes
      {24, 641, 480, 1924, 923518, false},  // one byte short of it
      {24, 642, 480, 1924, 923520, false},  // wider than the stride
      {24, 641, 481, 1924, 923520, false},  // one row more than the buffer
      {24, 600, 400, 1924, 923520, true},   // smaller pictures fit
      {8, 1924, 480, 1924, 923520, true},   // one byte per pixel
      {16, 963, 480, 1924, 923520, false},  // two bytes per pixel
      {16, 962, 480, 1924, 923520, true},
      {12, 1283, 480, 1924, 923520, false},    // 641 pairs and a last pixel of 2 bytes: 1925
      {12, 1282, 480, 1924, 923520, true},     // 641 pairs: 1923
      {10, 100000, 480, 1924, 923520, false},  // depths that write nothing are not decoded
      {10, 8388608, 1, 1924, 923520, false},
      {23, 1, 1, 1924, 923520, false},
      {25, 1924, 480, 1924, 923520, true},  // 25 and more: one byte per pixel
      {25, 1925, 480, 1924, 923520, false},
      {24, 0, 480, 1924, 923520, false},
      {24, 641, 0, 1924, 923520, false},
      {24, -1, 480, 1924, 923520, false},
      {24, 1, 1, 0, 923520, false},
  };
  for (const Case& c : cases) {
    // Zeroing the descriptor leaves the four fields set below and the buffer size as the only
    // inputs that vary between cases.
    FrameDescriptor descriptor{};
    descriptor.bitsPerPixel = c.bits;
    descriptor.width = c.width;
    descriptor.height = c.height;
    descriptor.stride = c.stride;
    EXPECT_EQ(DescriptorFitsOutput(descriptor, c.buffer), c.fits)
        << c.bits << " bits, " << c.width << " x " << c.height;
  }
  EXPECT_EQ(OutputRowBytes(12, 3), 5) << "3 bytes for the pair, 2 for the last pixel";
  // Counts padded rows, 1924 * 480, unlike the fit check. A negative height, as in a bottom-up or
  // top-down bitmap, gives the same size.
  EXPECT_EQ(OutputFrameBytes(641, 480, 24), 923520);
  EXPECT_EQ(OutputFrameBytes(641, -480, 24), 923520);
  // 65536 * 3 * 32768 = 6442450944 exceeds 32 bits, so the answer is -1 instead of a wrapped size
  // that could look valid.
  EXPECT_EQ(OutputFrameBytes(65536, 32768, 24), -1);
}

}  // namespace
}  // namespace txw2::test
