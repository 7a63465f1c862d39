// SPDX-License-Identifier: BSD-2-Clause
#include "tools/dec/decode_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "codec/common/picture_geometry.h"
#include "support/thread_pool.h"

namespace txw2::dec {
namespace {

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
  void Decode(DecoderSession* session, std::unique_ptr<ThreadPool>* pool, int64_t index,
              const std::vector<uint8_t>& frame, DecodedFrame* out, std::vector<double>* timings);

  FrameSource* source_;
  const RunConfig& config_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t nextRead_ = 0;   // stream index of the next frame the source gives
  int64_t taken_ = 0;      // frames of the range handed to workers
  int64_t delivered_ = 0;  // frames of the range given to the sink
  int64_t window_ = 2;     // frames that may wait ahead of the sink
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

// One frame through DecodeFrameWith into a picture of the scope's size, on
// the frame's share of the thread budget (`runner` lends the other threads).
void DecodeScoped(const RunConfig& config, const std::vector<uint8_t>& frame, TaskRunner* runner,
                  DeliveredFrame* delivered) {
  FrameDescriptor descriptor = config.descriptor;
  descriptor.inputLength = static_cast<uint32_t>(frame.size());
  ScopedPicture picture;
  int32_t result = ScopedPictureOf(descriptor, *config.scope, &picture);
  PictureSpan span;
  if (result == DEC_OK &&
      FitPicture(descriptor.bitsPerPixel, picture.width, picture.height, picture.stride, &span) != PictureFit::kFits) {
    result = DEC_ERR_PARAM;
  }
  // The writer reads stride x height bytes, the last row's padding included.
  std::vector<uint8_t> bytes(result == DEC_OK ? static_cast<size_t>(picture.stride) * picture.height : 0);
  DecodeOptions options;
  options.scope = *config.scope;
  options.taskRunner = runner;
  const auto start = std::chrono::steady_clock::now();
  if (result == DEC_OK && !frame.empty()) result = DecodeFrameWith(frame.data(), bytes.data(), &descriptor, options);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  delivered->Hold(std::move(bytes), frame.empty() ? DEC_ERR_DATA : result, ms);
}

void Pipeline::Decode(DecoderSession* session, std::unique_ptr<ThreadPool>* pool, int64_t index,
                      const std::vector<uint8_t>& frame, DecodedFrame* out, std::vector<double>* timings) {
  out->index = index;
  for (int32_t r = 0; r < config_.repeat && config_.scope; ++r) {
    DecodeScoped(config_, frame, PoolFor(pool, config_.threadsPerFrame), &out->delivered);
    timings->push_back(out->delivered.decodeMs);
  }
  for (int32_t r = 0; r < config_.repeat && !config_.scope; ++r) {
    session->Decode(frame, index, &out->delivered);
    if (SUCCEEDED(out->delivered.result)) timings->push_back(out->delivered.decodeMs);
  }
}

void Pipeline::Work() {
  DecoderSession session;
  std::unique_ptr<ThreadPool> pool;  // a scoped decode's threads beside this one
  std::string error;
  // A scoped decode runs the codec itself; the transform then only sizes the output.
  bool opened = session.Open(*config_.module, config_.format, &error, config_.scope ? 1 : config_.threadsPerFrame);
  std::vector<uint8_t> frame;
  std::vector<double> timings;
  int64_t position = 0;
  DecodedFrame decoded;
  while (opened && Take(&position, &frame, &decoded.delivered)) {
    Decode(&session, &pool, config_.firstFrame + position, frame, &decoded, &timings);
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
  summary.framesRead = nextRead_;
  if (!error_.empty()) {
    summary.error = error_;
    summary.stopped = true;
  }
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace

RunSummary RunDecode(FrameSource* source, const RunConfig& config) {
  Pipeline pipeline(source, config);
  return pipeline.Run();
}

}  // namespace txw2::dec
