// SPDX-License-Identifier: BSD-2-Clause
// TXW2 streams in AVI files, through FFmpeg's libavformat: one video stream of
// FOURCC TXW2 whose bitmap header carries the 64-byte descriptor block as its
// extra data, one compressed frame per packet.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/bounded_read.h"

namespace txw2::media {

inline constexpr size_t kDescriptorBlockBytes = 64;
using DescriptorBlock = std::array<uint8_t, kDescriptorBlockBytes>;

struct StreamFormat {
  int32_t width = 0;  // from the container's bitmap header
  int32_t height = 0;
  DescriptorBlock descriptor{};
  int32_t rateNumerator = 25;  // frames per second as a fraction
  int32_t rateDenominator = 1;
  int64_t frameCount = -1;  // -1 when the container does not say
};

// Frames per second from "25", "29.97" or "30000/1001"; false when not a positive rate.
bool ParseFrameRate(const std::string& text, int32_t* numerator, int32_t* denominator);

class AviReader {
 public:
  // Null with a message in *error when the file cannot be opened or holds no
  // TXW2 stream. `path` is a file, a FIFO or a pipe ("-": standard input),
  // `name` how messages call it.
  static std::unique_ptr<AviReader> Open(const std::string& path, const std::string& name, std::string* error);
  // The same over an input already opened (perhaps peeked at: its first bytes
  // are read again from what it kept). A pipe or a FIFO is read through once,
  // in order; the reader keeps the input.
  static std::unique_ptr<AviReader> Open(std::unique_ptr<InputFile> input, const std::string& name, std::string* error);
  ~AviReader();
  AviReader(const AviReader&) = delete;
  AviReader& operator=(const AviReader&) = delete;

  const StreamFormat& format() const { return format_; }
  // The next frame of the TXW2 stream. False at the end (error empty) or on a
  // read failure (error set).
  bool ReadFrame(std::vector<uint8_t>* frame, std::string* error);
  // The number of the first frame the file ends inside of (its packet is cut
  // short), counted from 0 in the order read; -1 while none is.
  int64_t cutFrame() const { return cutFrame_; }
  // Where the last frame read lies in the file (the first byte of its data),
  // -1 when the demuxer does not say.
  int64_t lastOffset() const { return lastOffset_; }

 private:
  struct State;
  explicit AviReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  StreamFormat format_;
  int64_t framesRead_ = 0;
  int64_t cutFrame_ = -1;
  int64_t lastOffset_ = -1;
};

class AviWriter {
 public:
  static std::unique_ptr<AviWriter> Create(const std::string& path, const StreamFormat& format, std::string* error);
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  bool WriteFrame(const std::vector<uint8_t>& frame, std::string* error);
  // Writes the index and closes the file; the destructor of an unfinished writer
  // closes the file without an index.
  bool Finish(std::string* error);

 private:
  struct State;
  explicit AviWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace txw2::media
