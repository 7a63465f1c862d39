// SPDX-License-Identifier: BSD-2-Clause
// Tier-1 alone on the real code-blocks of the benchmark frames: the jobs of
// every frame of make_codestreams.sh (`make bench`) are taken out of tier-2
// once, then decoded again and again, one thread, no tier-2 and no inverse
// transform. Reports, per frame:
//   dec/s            decisions per second of the whole decode (the time of the run)
//   cyc/dec          time-stamp counter cycles per decision of the whole decode,
//                    from the fastest run (the machine is often shared)
//   sig, ref, cln    cycles per decision of the significance, refinement and
//                    cleanup passes, timed pass by pass in a second, marked run
//                    (the marks add about 50 cycles a pass, over a few
//                    hundred decisions), each pass type's best total of five runs
//   sig_n, ref_n, cln_n  decisions of each pass type in one decode of the frame
// Decisions are counted by the traced form of the passes; raw (bypass) bits
// count as decisions of their pass.
#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/harness/bench_frames.h"
#include "bench/harness/replay_jobs.h"
#include "codec/blockdec/entropy/code_block_decoder.h"

namespace txw2::bench {
namespace {

struct PassCounts {
  int64_t decisions[3] = {0, 0, 0};
  int32_t type = 0;
};

void CountDecision(void* arg, int32_t, int32_t) {
  auto* counts = static_cast<PassCounts*>(arg);
  ++counts->decisions[counts->type];
}

void NoteType(void* arg, int32_t type, bool) { static_cast<PassCounts*>(arg)->type = type; }

struct PassClock {
  uint64_t cycles[3] = {0, 0, 0};
  uint64_t started = 0;
};

void Mark(void* arg, int32_t type, bool end) {
  auto* clock = static_cast<PassClock*>(arg);
  const uint64_t now = __rdtsc();
  if (end) {
    clock->cycles[type] += now - clock->started;
  } else {
    clock->started = now;
  }
}

struct FrameJobs {
  std::string name;
  std::string title;
  ReplayJobs jobs;
  PassCounts counts;
  int64_t total = 0;
};

const FrameJobs* Load(const std::string& name, std::string* error) {
  static FrameJobs cached;
  if (cached.name == name) return &cached;
  cached = FrameJobs{};
  BenchFrame frame;
  if (!LoadBenchFrame(BenchDataDir(), name, &frame, error)) return nullptr;
  if (!CollectCodeBlockJobs(frame.frame.data(), frame.descriptor, &cached.jobs, error)) return nullptr;
  MqDecoder decoder;
  const DecisionTrace sink{CountDecision, &cached.counts};
  PassProbe probe;
  probe.mark = NoteType;
  probe.arg = &cached.counts;
  probe.trace = &sink;
  for (const auto& job : cached.jobs) DecodeCodeBlock(job->get(), &decoder, &probe);
  cached.total = cached.counts.decisions[0] + cached.counts.decisions[1] + cached.counts.decisions[2];
  cached.name = name;
  cached.title = frame.title;
  return &cached;
}

void BM_Tier1Replay(benchmark::State& state, const std::string& name) {
  std::string error;
  const FrameJobs* frame = Load(name, &error);
  if (frame == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  MqDecoder decoder;
  uint64_t cycles = UINT64_MAX;
  for (auto _ : state) {
    const uint64_t start = __rdtsc();
    for (const auto& job : frame->jobs) DecodeCodeBlock(job->get(), &decoder);
    cycles = std::min<uint64_t>(cycles, __rdtsc() - start);
    benchmark::ClobberMemory();
  }
  // The pass-by-pass runs, outside the timed loop: the best of five.
  uint64_t best[3] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
  for (int round = 0; round < 5; ++round) {
    PassClock clock;
    PassProbe probe;
    probe.mark = Mark;
    probe.arg = &clock;
    for (const auto& job : frame->jobs) DecodeCodeBlock(job->get(), &decoder, &probe);
    for (int t = 0; t < 3; ++t) best[t] = std::min(best[t], clock.cycles[t]);
  }
  const double runs = static_cast<double>(state.iterations());
  const double total = static_cast<double>(frame->total);
  state.counters["dec/s"] = benchmark::Counter(total * runs, benchmark::Counter::kIsRate);
  state.counters["cyc/dec"] = static_cast<double>(cycles) / total;
  const char* names[3] = {"sig", "ref", "cln"};
  for (int t = 0; t < 3; ++t) {
    const double n = static_cast<double>(frame->counts.decisions[t]);
    state.counters[names[t]] = n > 0 ? static_cast<double>(best[t]) / n : 0.0;
    state.counters[std::string(names[t]) + "_n"] = n;
  }
  state.SetLabel(frame->title + ", " + std::to_string(frame->jobs.size()) + " blocks");
}

const bool registered = [] {
  for (const std::string& name : BenchCaseNames()) {
    benchmark::RegisterBenchmark(("Tier1Replay/" + name).c_str(), BM_Tier1Replay, name)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace txw2::bench
