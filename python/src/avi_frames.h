// SPDX-License-Identifier: BSD-2-Clause
// A TXW2 stream in an AVI file, with random access to its compressed frames:
// the file is read in order (libavformat through the tools' AVI reader) and
// every frame read is kept, so that a frame asked for again, or out of order,
// is not read twice. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/media/avi_stream.h"

namespace txw2::binding {

using FrameBytes = std::shared_ptr<const std::vector<uint8_t>>;

class AviFrames {
 public:
  // Null with the tools' message in *error when the file cannot be opened.
  static std::unique_ptr<AviFrames> Open(const std::string& path, std::string* error);

  const media::StreamFormat& format() const { return format_; }
  const std::string& name() const { return name_; }

  // Frame `index`; null at the end of the stream (error empty) or on a read
  // failure (error set).
  FrameBytes Frame(int64_t index, std::string* error);
  // Frames in the stream: the container's count when it gives one, else all
  // there are (the file is read to its end).
  int64_t Count(std::string* error);
  // The first frame the file ends inside of (given cut short), or -1.
  int64_t CutFrame();

 private:
  AviFrames(std::unique_ptr<media::AviReader> reader, std::string name);
  // Reads until frame `index` is held; false at the end or on a failure.
  bool ReadTo(int64_t index, std::string* error);

  std::mutex lock_;
  std::unique_ptr<media::AviReader> reader_;
  media::StreamFormat format_;
  std::string name_;
  std::vector<FrameBytes> frames_;
  bool ended_ = false;
  std::string readError_;  // a read failure, repeated to every later caller
};

}  // namespace txw2::binding
