// SPDX-License-Identifier: BSD-2-Clause
#include "python/src/avi_frames.h"

namespace txw2::binding {

std::unique_ptr<AviFrames> AviFrames::Open(const std::string& path, std::string* error) {
  std::unique_ptr<media::AviReader> reader = media::AviReader::Open(path, path, error);
  if (!reader) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<AviFrames>(new AviFrames(std::move(reader), path));
}

// `format_` is read through `reader_`, which relies on `reader_` being declared first in the
// class.
AviFrames::AviFrames(std::unique_ptr<media::AviReader> reader, std::string name)
    : reader_(std::move(reader)), format_(reader_->format()), name_(std::move(name)) {}

// The caller holds `lock_`. Once a read fails, `ended_` stays set and the reader is not asked
// again; frames already held can still be served.
bool AviFrames::ReadTo(int64_t index, std::string* error) {
  while (static_cast<int64_t>(frames_.size()) <= index) {
    if (ended_) {
      *error = readError_;
      return false;
    }
    auto frame = std::make_shared<std::vector<uint8_t>>();
    if (!reader_->ReadFrame(frame.get(), &readError_)) {
      ended_ = true;
      continue;
    }
    frames_.push_back(std::move(frame));
  }
  return true;
}

FrameBytes AviFrames::Frame(int64_t index, std::string* error) {
  std::lock_guard<std::mutex> hold(lock_);
  error->clear();
  if (index < 0 || !ReadTo(index, error)) return nullptr;
  // The shared pointer keeps the bytes alive for the caller even after this object is gone.
  return frames_[static_cast<size_t>(index)];
}

int64_t AviFrames::Count(std::string* error) {
  error->clear();
  if (format_.frameCount > 0) return format_.frameCount;
  std::lock_guard<std::mutex> hold(lock_);
  // No stream reaches this index, so reading stops only at the end or on a failure, and the frames
  // held are the count.
  ReadTo(INT64_MAX - 1, error);
  return static_cast<int64_t>(frames_.size());
}

int64_t AviFrames::CutFrame() {
  std::lock_guard<std::mutex> hold(lock_);
  return reader_->cutFrame();
}

}  // namespace txw2::binding
