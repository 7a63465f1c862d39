// SPDX-License-Identifier: BSD-2-Clause
// Decoding a stream's frames through the transform: frames are read in stream
// order, decoded by one transform object per worker thread, and handed to the
// sink in stream order, so that the result does not depend on the thread count.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codec/frontend/api/decode_options.h"
#include "tools/dec/transform_host.h"
#include "tools/media/avi_stream.h"

namespace txw2::dec {

// Where compressed frames come from, one after the other.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // False at the end (error empty) or on a read failure (error set).
  virtual bool Next(std::vector<uint8_t>* frame, std::string* error) = 0;
  // The stream index of a frame the input ends inside of (given cut short); -1 when none.
  virtual int64_t CutFrame() const { return -1; }
};

struct DecodedFrame {
  int64_t index = 0;
  DeliveredFrame delivered;  // with the decode result the transform attached
};

struct RunConfig {
  const TransformModule* module = nullptr;
  media::StreamFormat format;
  int64_t firstFrame = 0;
  int64_t lastFrame = -1;       // inclusive; -1: to the end
  int32_t threads = 1;          // frames in flight, one transform each
  int32_t threadsPerFrame = 1;  // the transform's thread count
  int32_t repeat = 1;           // ProcessOutput calls per frame; the last one is delivered
  // A decode of less than the whole frame: the codec's DecodeFrameWith with
  // this descriptor (stride, SIMD level set) instead of the transform, which
  // always delivers the whole picture.
  std::optional<DecodeScope> scope;
  FrameDescriptor descriptor{};
  // Called on the calling thread, in stream order; false stops the run.
  std::function<bool(const DecodedFrame&)> sink;
  // Called on the calling thread after each frame: frames done so far.
  std::function<void(int64_t)> progress;
};

struct RunSummary {
  int64_t frames = 0;            // frames given to the sink
  int64_t framesRead = 0;        // frames the source gave (from the start of the stream)
  std::vector<double> decodeMs;  // every ProcessOutput call
  double seconds = 0.0;
  bool stopped = false;  // the sink or the source gave up
  std::string error;     // why, when the source or a session failed
};

RunSummary RunDecode(FrameSource* source, const RunConfig& config);

}  // namespace txw2::dec
