// SPDX-License-Identifier: BSD-2-Clause
#include "tools/dec/stream_input.h"

#include <cstring>

#include "support/bounded_read.h"

namespace txw2::dec {
namespace {

// Puts the four bytes together lowest first, whatever the host's byte order: the loop starts at
// byte 3 and shifts it up, so the bytes 3C 00 00 00 read as 60. Field n starts at byte 4 * n,
// which gives the 64-byte block the fields 0 to 15.
uint32_t Word(const media::DescriptorBlock& block, int field) {
  uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = (v << 8) | block[4 * field + b];
  return v;
}

// The inverse of Word: 60 is stored as 3C 00 00 00.
void PutWord(media::DescriptorBlock* block, int field, uint32_t v) {
  for (int b = 0; b < 4; ++b) (*block)[4 * field + b] = static_cast<uint8_t>(v >> (8 * b));
}

class AviSource final : public FrameSource {
 public:
  explicit AviSource(std::unique_ptr<media::AviReader> reader) : reader_(std::move(reader)) {}
  bool Next(std::vector<uint8_t>* frame, std::string* error) override { return reader_->ReadFrame(frame, error); }
  int64_t CutFrame() const override { return reader_->cutFrame(); }

 private:
  std::unique_ptr<media::AviReader> reader_;
};

// Gives its one frame on the first call of Next and reports the end on later ones.
class RawSource final : public FrameSource {
 public:
  explicit RawSource(std::vector<uint8_t> frame) : frame_(std::move(frame)) {}
  bool Next(std::vector<uint8_t>* frame, std::string* error) override {
    // Emptied before the end is reported too, so that a false from here carries no message.
    error->clear();
    if (given_) return false;
    given_ = true;
    *frame = frame_;
    return true;
  }

 private:
  std::vector<uint8_t> frame_;
  bool given_ = false;
};

// Field numbers of the descriptor (ISO-independent: this stream format's own).
constexpr int kFieldSize = 0, kFieldBits = 6, kFieldSampling = 7, kFieldQuant = 8, kFieldWidth = 9, kFieldHeight = 10;

}  // namespace

// A flag that was not given leaves the field of `base` as it is; the size field is set to 60
// whatever `base` holds.
media::DescriptorBlock BuildDescriptorBlock(const Options& options, const media::DescriptorBlock& base) {
  media::DescriptorBlock block = base;
  PutWord(&block, kFieldSize, 60);
  if (options.bitsPerPixel) PutWord(&block, kFieldBits, static_cast<uint32_t>(*options.bitsPerPixel));
  if (options.samplingCode) PutWord(&block, kFieldSampling, static_cast<uint32_t>(*options.samplingCode));
  if (options.quantSelector) PutWord(&block, kFieldQuant, static_cast<uint32_t>(*options.quantSelector));
  if (options.width) PutWord(&block, kFieldWidth, static_cast<uint32_t>(*options.width));
  if (options.height) PutWord(&block, kFieldHeight, static_cast<uint32_t>(*options.height));
  return block;
}

// The most bytes OpenInput reads for a raw frame. For 1920 x 1080 at 24 bits: 2 * 1920 * 1080 * 3
// + 1048576 = 13490176.
size_t RawFrameLimit(const media::DescriptorBlock& block) {
  // Coded data beyond twice the samples (plus headers) is no frame of this
  // geometry: even lossless coding of noise stays well under it.
  const uint64_t width = Word(block, kFieldWidth), height = Word(block, kFieldHeight);
  const uint32_t bits = Word(block, kFieldBits);
  const uint64_t sampleBytes = bits == 24 ? 3 : bits > 8 ? 2 : 1;
  return static_cast<size_t>(2 * width * height * sampleBytes + (1 << 20));
}

bool OpenInput(const Options& options, StreamInput* input, std::string* error) {
  if (!options.rawFrame()) {
    std::unique_ptr<media::AviReader> reader = media::AviReader::Open(options.input, options.inputName(), error);
    if (!reader) {
      // The hint is chosen by the wording of the reader's message, so a change of wording there
      // silently drops it.
      if (error->find("no video stream") != std::string::npos || error->find("Invalid data") != std::string::npos) {
        *error += " (for one raw frame, give --descriptor FILE or --width W --height H)";
      }
      return false;
    }
    // Taken before the reader is moved into the source; afterwards `reader` is null.
    input->format = reader->format();
    input->source = std::make_unique<AviSource>(std::move(reader));
    return true;
  }
  // Starts as zeros, so with neither a file nor size flags the width and height stay 0 and are
  // refused below.
  media::DescriptorBlock base{};
  // A raw frame without a block file: three components, full chroma, unless told.
  PutWord(&base, kFieldBits, 24);
  PutWord(&base, kFieldSampling, 111111);
  if (!options.descriptorFile.empty()) {
    if (!media::ReadDescriptorFile(options.descriptorFile, &base, error)) return false;
  }
  media::DescriptorBlock block = BuildDescriptorBlock(options, base);
  const int32_t width = static_cast<int32_t>(Word(block, kFieldWidth));
  const int32_t height = static_cast<int32_t>(Word(block, kFieldHeight));
  // A word of 0x80000000 or more turns negative in the casts above and is caught here as well. The
  // upper bound also keeps the 64-bit product in RawFrameLimit from overflowing.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    *error = "a raw frame needs its picture size: --width W --height H (or --descriptor FILE)";
    return false;
  }
  std::vector<uint8_t> frame;
  const size_t limit = RawFrameLimit(block);
  switch (media::ReadBounded(options.input, limit, nullptr, &frame, error)) {
    case media::ReadOutcome::kRead:
      break;
    case media::ReadOutcome::kTooLong:
      *error = options.inputName() + ": more than " + std::to_string(limit) +
               " bytes, more than a frame of this geometry can hold";
      return false;
    case media::ReadOutcome::kDirectory:
    case media::ReadOutcome::kFailed:
      return false;
  }
  input->format.width = width;
  input->format.height = height;
  input->format.descriptor = block;
  input->format.frameCount = 1;
  // Copied first, because the next line moves the bytes into the source.
  input->rawFrame = frame;
  input->source = std::make_unique<RawSource>(std::move(frame));
  return true;
}

}  // namespace txw2::dec
