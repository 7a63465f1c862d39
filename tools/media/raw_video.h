// SPDX-License-Identifier: BSD-2-Clause
// Decoded frames as uncompressed video (rawvideo) in a NUT file
// through libavformat: the picture's size, the stream's frame rate, one packet
// per frame with its stream index as time stamp, rows without padding. FFmpeg
// reads such a file or pipe with no further flags.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace txw2::media {

struct RawVideoFormat {
  std::string muxer = "nut";  // a libavformat muxer that carries rawvideo as it is
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 24;  // 24: rgb24; 1-8: gray; 12: gray12le; 16: gray16le
  int32_t rateNumerator = 25, rateDenominator = 1;
};

// Bytes of one unpadded frame; 0 when the depth has no rawvideo pixel format.
int64_t RawVideoFrameBytes(const RawVideoFormat& format);

class RawVideoWriter {
 public:
  // Writes the file's bytes, in order, through `write` (false: the write
  // failed; the caller knows why). Null with a message when it cannot start.
  using WriteBytes = std::function<bool(const uint8_t* data, size_t size)>;
  static std::unique_ptr<RawVideoWriter> Create(WriteBytes write, const RawVideoFormat& format, std::string* error);
  ~RawVideoWriter();
  RawVideoWriter(const RawVideoWriter&) = delete;
  RawVideoWriter& operator=(const RawVideoWriter&) = delete;

  // One frame of RawVideoFrameBytes bytes, time stamp `index` (in frames).
  bool WriteFrame(const uint8_t* data, int64_t index, std::string* error);
  bool Finish(std::string* error);

 private:
  struct State;
  explicit RawVideoWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace txw2::media
