// SPDX-License-Identifier: BSD-2-Clause
// What the robustness tests share: the frames they damage (the conformance
// codestreams and a few small encoded frames, through txw2mux), a decode over
// exactly sized buffers that must end with a frame result, and a watchdog that
// stops the process with the case's name when one decode does not end.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "codec/common/result_codes.h"
#include "tests/support/conform_encode.h"
#include "tests/support/conform_run.h"
#include "tests/support/exact_decode.h"
#include "tests/support/test_paths.h"

namespace txw2::test {

struct NamedFrame {
  std::string name;
  std::vector<uint8_t> frame;
  FrameDescriptor descriptor{};
};

// Case counts: the CI-sized run unless TXW2_ROBUSTNESS_FULL=1 (every truncation
// offset, 10,000 mutations); TXW2_TRUNCATIONS and TXW2_MUTATIONS set them
// directly (TXW2_TRUNCATIONS=0: every offset).
inline int64_t CountSetting(const char* variable, int64_t ciCount, int64_t fullCount) {
  if (const char* value = std::getenv(variable)) return std::atoll(value);
  const char* full = std::getenv("TXW2_ROBUSTNESS_FULL");
  return full != nullptr && std::string(full) == "1" ? fullCount : ciCount;
}

inline bool IsFrameResult(int32_t result) {
  return result == DEC_OK || result == DEC_ERR_SAMPLING || result == DEC_ERR_DATA || result == DEC_ERR_PARAM ||
         result == DEC_ERR_MARKER;
}

// Small encoded frames that reach the paths the conformance set leaves out.
struct EncodedSeed {
  const char* name;
  SourceShape source;
  const char* options;
};

// The frame made by txw2mux from `codestream`, added to `frames` as `name`.
inline void AddMuxedFrame(const std::string& dir, const std::string& name, const std::string& codestream,
                          std::vector<NamedFrame>* frames) {
  MuxedFrame muxed;
  std::string error;
  const std::string work = dir + "/" + name;
  std::filesystem::create_directories(work);
  if (!MuxCodestream(codestream, work, 0, &muxed, &error)) {
    ADD_FAILURE() << name << ": " << error;
    return;
  }
  frames->push_back({name, muxed.frame, muxed.descriptor});
}

// Each seed encoded with opj_compress and muxed into `frames` (none without the encoder).
inline void AddEncodedFrames(const std::string& dir, const std::vector<EncodedSeed>& seeds,
                             std::vector<NamedFrame>* frames) {
  if (EncoderProgram(Encoder::kOpj).empty()) return;
  for (const EncodedSeed& seed : seeds) {
    const std::string work = dir + "/" + seed.name + "_source";
    std::filesystem::create_directories(work);
    EncodedPicture encoded;
    std::string error;
    if (EncodePicture(seed.source, Encoder::kOpj, seed.options, work, &encoded, &error)) {
      AddMuxedFrame(dir, seed.name, encoded.codestream, frames);
    } else {
      ADD_FAILURE() << seed.name << ": " << error;
    }
  }
}

// The frames damaged by the robustness tests; `dir` is a scratch folder.
inline std::vector<NamedFrame> RobustnessFrames(const std::string& dir) {
  std::vector<NamedFrame> frames;
  for (const char* name : {"p0_01", "p0_04", "p0_09", "p0_11", "p0_12", "p0_14", "p0_16", "p1_02"}) {
    const std::string path = ConformanceDir() + "/" + name + ".j2k";
    if (std::filesystem::exists(path)) AddMuxedFrame(dir, name, path, &frames);
  }
  // clang-format off
  AddEncodedFrames(dir, {
    {"modes_all", {SourceKind::kGrey, 32, 32, 8},   "-n 3 -r 8,1 -M 63"},
    {"sop_eph",   {SourceKind::kRgb, 24, 24},       "-n 2 -r 10,1 -SOP -EPH"},
    {"tileparts", {SourceKind::kYcc, 33, 33, 8, 2}, "-n 3 -r 10,1 -TP R -c [16,16],[8,8] -p RPCL"},
    {"grey12_97", {SourceKind::kGrey, 21, 19, 12},  "-I -n 3"},
  }, &frames);
  // clang-format on
  return frames;
}

// Aborts the process, naming the case, when one decode runs longer than
// TXW2_DECODE_DEADLINE seconds (default 60): a decode that consumes no input
// must not spin. Not a timing assertion: the deadline is orders of magnitude
// above any decode of these frames.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  void Start(const std::string& name) {
    name_ = name;
    started_ = Now();
  }
  void Stop() { started_ = 0; }

 private:
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Watch() {
    const char* setting = std::getenv("TXW2_DECODE_DEADLINE");
    const int64_t deadline = (setting != nullptr ? std::atoll(setting) : 60) * 1000;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int64_t started = started_;
      if (started != 0 && Now() - started > deadline) {
        std::fprintf(stderr, "decode did not end within %lld ms: %s\n", static_cast<long long>(deadline),
                     name_.c_str());
        std::abort();
      }
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int64_t> started_{0};
  std::string name_;  // written before started_ is set, read after it is seen set
  std::thread thread_;
};

// Decodes `frame` with `descriptor` (inputLength set from the frame) over exactly
// sized buffers under the watchdog and checks that the result is a frame result.
inline void DecodeDamaged(Watchdog* watchdog, const std::string& name, const std::vector<uint8_t>& frame,
                          FrameDescriptor descriptor) {
  fuzz::FuzzFrame in;
  descriptor.inputLength = static_cast<uint32_t>(frame.size());
  descriptor.stride = static_cast<int32_t>(RgbStride(descriptor.width));
  in.descriptor = descriptor;
  in.frame = frame.data();
  in.frameLength = frame.size();
  watchdog->Start(name);
  const int32_t result = fuzz::DecodeExactly(in);
  watchdog->Stop();
  EXPECT_TRUE(IsFrameResult(result)) << name << ": result " << result;
}

}  // namespace txw2::test
