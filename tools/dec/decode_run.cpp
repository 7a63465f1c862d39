#include "tools/dec/decode_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "codec/frontend/decode_frame.h"
#include "codec/common/result_codes.h"

namespace txw2::dec {
namespace {

// Bytes the decoder writes per output row (the rest of the stride is padding
// it leaves alone).
int64_t WrittenRowBytes(int32_t bitsPerPixel, int64_t width) {
  if (bitsPerPixel == 24) return width * 3;
  if (bitsPerPixel <= 8 || bitsPerPixel >= 25) return width;
  if (bitsPerPixel == 16) return width * 2;
  if (bitsPerPixel == 12) return width / 2 * 3 + (width % 2) * 2;
  return 0;
}

bool SameWrittenBytes(const std::vector<uint8_t>& a, const DeliveredFrame& b, const FrameDescriptor& d) {
  const int64_t rowBytes = std::min<int64_t>(WrittenRowBytes(d.bitsPerPixel, d.width), d.stride);
  for (int64_t y = 0; y < d.height; ++y) {
    const size_t at = static_cast<size_t>(y * d.stride);
    if (at + rowBytes > a.size() || at + rowBytes > b.size()) return a.size() == b.size();
    if (std::memcmp(a.data() + at, b.data() + at, static_cast<size_t>(rowBytes)) != 0) return false;
  }
  return true;
}

// What the workers share: the source (read under the lock), the frames decoded
// ahead of the sink, the output samples the sink has finished with, and the
// stop flag.
class Pipeline {
 public:
  Pipeline(FrameSource* source, const RunConfig& config) : source_(source), config_(config) {
    window_ = std::max<int64_t>(2, 2 * config.threads);
  }

  RunSummary Run();


 private:
  void Work();
  RunSummary Deliver();
  bool Take(int64_t* index, std::vector<uint8_t>* frame, DeliveredFrame* output);
  void Decode(DecoderSession* session, std::vector<uint8_t>* scratch, int64_t index,
              const std::vector<uint8_t>& frame, DecodedFrame* out, std::vector<double>* timings);

  FrameSource* source_;
  const RunConfig& config_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t nextRead_ = 0;      // stream index of the next frame the source gives
  int64_t taken_ = 0;         // frames of the range handed to workers
  int64_t delivered_ = 0;     // frames of the range given to the sink
  int64_t window_ = 2;        // frames that may wait ahead of the sink
  bool sourceDone_ = false;
  bool stop_ = false;
  int32_t workersLeft_ = 0;
  std::map<int64_t, DecodedFrame> ready_;  // by position in the range
  // Output samples back from the sink, for the next frames taken: a sample
  // (25 MB at 3840 x 2160) is made by a worker and finished with on the
  // delivering thread. Freed there, one per frame, the allocator mapped and
  // unmapped a fresh heap for nearly every frame, with the page faults and the
  // TLB flushes on every processor of the run that go with it.
  std::vector<DeliveredFrame> spare_;
  std::vector<double> timings_;
  std::string error_;
};

bool Pipeline::Take(int64_t* position, std::vector<uint8_t>* frame, DeliveredFrame* output) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return stop_ || sourceDone_ || taken_ - delivered_ < window_; });
  if (stop_ || sourceDone_) return false;
  std::string error;
  while (nextRead_ < config_.firstFrame) {
    if (!source_->Next(frame, &error)) break;
    ++nextRead_;
  }
  bool inRange = config_.lastFrame < 0 || nextRead_ <= config_.lastFrame;
  if (error.empty() && inRange && nextRead_ >= config_.firstFrame && source_->Next(frame, &error)) {
    ++nextRead_;
    *position = taken_++;
    if (!spare_.empty()) {
      *output = std::move(spare_.back());
      spare_.pop_back();
    }
    return true;
  }
  sourceDone_ = true;
  if (!error.empty()) {
    error_ = error;
    stop_ = true;
  }
  changed_.notify_all();
  return false;
}

void Pipeline::Decode(DecoderSession* session, std::vector<uint8_t>* scratch, int64_t index,
                      const std::vector<uint8_t>& frame, DecodedFrame* out, std::vector<double>* timings) {
  out->index = index;
  for (int32_t r = 0; r < config_.repeat; ++r) {
    session->Decode(frame, index, &out->delivered);
    if (SUCCEEDED(out->delivered.result)) timings->push_back(out->delivered.decodeMs);
  }
  if (!config_.check) return;
  FrameDescriptor descriptor = TransformDescriptor(config_.format, config_.simdLevel);
  descriptor.inputLength = static_cast<uint32_t>(frame.size());
  scratch->assign(session->outputBytes(), 0);
  out->decodeResult = DecodeFrame(frame.data(), scratch->data(), &descriptor);
  if (out->decodeResult == DEC_OK && SUCCEEDED(out->delivered.result)) {
    out->differs = !SameWrittenBytes(*scratch, out->delivered, descriptor);
  }
}

void Pipeline::Work() {
  DecoderSession session;
  std::string error;
  bool opened = session.Open(*config_.module, config_.format, &error);
  std::vector<uint8_t> frame, scratch;
  std::vector<double> timings;
  int64_t position = 0;
  DecodedFrame decoded;
  while (opened && Take(&position, &frame, &decoded.delivered)) {
    Decode(&session, &scratch, config_.firstFrame + position, frame, &decoded, &timings);
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.emplace(position, std::move(decoded));
    decoded = DecodedFrame{};
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!opened && error_.empty()) {
    error_ = error;
    stop_ = true;
  }
  timings_.insert(timings_.end(), timings.begin(), timings.end());
  --workersLeft_;
  changed_.notify_all();
}

RunSummary Pipeline::Deliver() {
  RunSummary summary;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Frames taken before a stop are still decoded and delivered; the run ends
    // when every worker has left and nothing more is waiting.
    changed_.wait(lock, [&] { return ready_.count(delivered_) != 0 || workersLeft_ == 0; });
    auto found = ready_.find(delivered_);
    if (found == ready_.end()) break;
    DecodedFrame frame = std::move(found->second);
    ready_.erase(found);
    lock.unlock();
    bool keepGoing = config_.sink(frame);
    if (config_.progress) config_.progress(delivered_ + 1);
    lock.lock();
    spare_.push_back(std::move(frame.delivered));
    ++delivered_;
    ++summary.frames;
    changed_.notify_all();
    if (!keepGoing) {
      stop_ = true;
      summary.stopped = true;
      changed_.notify_all();
      break;
    }
  }
  return summary;
}

RunSummary Pipeline::Run() {
  auto start = std::chrono::steady_clock::now();
  const int32_t threads = std::max(1, config_.threads);
  workersLeft_ = threads;
  std::vector<std::thread> workers;
  for (int32_t t = 0; t < threads; ++t) workers.emplace_back([this] { Work(); });
  RunSummary summary = Deliver();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
  summary.decodeMs = std::move(timings_);
  if (!error_.empty()) {
    summary.error = error_;
    summary.stopped = true;
  }
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace

FrameDescriptor TransformDescriptor(const media::StreamFormat& format, int32_t simdLevel) {
  // The transform copies fields 1 to 12 from the block behind the VIDEOINFOHEADER2
  // and computes the size, the stride and the SIMD level itself.
  FrameDescriptor descriptor{};
  std::memcpy(&descriptor, format.descriptor.data(), sizeof descriptor);
  descriptor.size = sizeof(FrameDescriptor);
  descriptor.stride = static_cast<int32_t>(RgbStride(format.width));
  descriptor.reserved13 = 0;
  descriptor.simdLevel = simdLevel;
  return descriptor;
}

RunSummary RunDecode(FrameSource* source, const RunConfig& config) {
  Pipeline pipeline(source, config);
  return pipeline.Run();
}

}  // namespace txw2::dec
