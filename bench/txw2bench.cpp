// SPDX-License-Identifier: BSD-2-Clause
// txw2bench: decodes the benchmark codestreams with DecodeFrame and with the
// peer decoders (OpenJPEG, and Grok when built with it), each on one thread
// from memory, and prints one table per codestream: milliseconds per frame,
// megapixels per second, our time as a fraction of OpenJPEG's, peak heap and
// agreement with OpenJPEG. Options besides Google Benchmark's own:
//   --results=FILE  also write the table as Markdown (bench/RESULTS.md)
//   --data=DIR      the folder of make_codestreams.sh (default: TXW2_BENCH_DATA
//                   or the build's bench-data folder)
//   --digest FILE.j2k...  no benchmark: print output digests (harness/digest.h)
// Without --benchmark_repetitions every benchmark runs 5 repetitions, in random
// order across the benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/harness/bench_frames.h"
#include "bench/harness/digest.h"
#include "bench/harness/heap_counter.h"
#include "bench/harness/peer_decoders.h"
#include "bench/harness/summary_table.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"

namespace txw2::bench {
namespace {

SummaryTable table;

// Highest acceptable ratios of ours to OpenJPEG: time, then peak memory (0: none).
void SetTargets(const std::string& name, CaseFigures* c) {
  c->timeTarget = name == "c1080_grey_53" ? 0.50 : 0.40;
  c->memoryTarget = name == "c2160_420_97" ? 0.25 : 0;
}

// Heap bytes one call of decode needs above what is live when it starts.
int64_t PeakOf(const std::function<void()>& decode) {
  if (!HeapCounting()) return -1;
  const int64_t before = HeapLive();
  ResetHeapPeak();
  decode();
  return HeapPeak() - before;
}

void SetRate(benchmark::State& state, const BenchFrame& frame) {
  state.counters["Mpix/s"] = benchmark::Counter(
      static_cast<double>(frame.pixels) * 1e-6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(frame.title);
}

void OursBench(benchmark::State& state, const BenchFrame* frame, int32_t simdLevel, const std::string& decoder) {
  FrameDescriptor descriptor = frame->descriptor;
  descriptor.simdLevel = simdLevel;
  std::vector<uint8_t> output(static_cast<size_t>(frame->outputBytes));
  int32_t result = DecodeFrame(frame->frame.data(), output.data(), &descriptor);
  if (result != DEC_OK) {
    state.SkipWithError(("DecodeFrame returned " + std::to_string(result)).c_str());
    return;
  }
  DecoderFigures& figures = table.Case(frame->name).decoders[decoder];
  if (!figures.measured) {
    figures.measured = true;
    figures.peakHeap = PeakOf([&] { DecodeFrame(frame->frame.data(), output.data(), &descriptor); });
    figures.callerBytes = frame->outputBytes;
    std::vector<PeerPlane> planes;
    if (DecodeWithOpenJpeg(frame->codestream, &planes)) figures.psnr = OutputPsnr(*frame, output, planes);
  }
  for (auto _ : state) {
    result = DecodeFrame(frame->frame.data(), output.data(), &descriptor);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  SetRate(state, *frame);
}

// A decode of less than the whole frame of one case: the same options for
// DecodeFrameWith and for OpenJPEG.
struct ScopeCase {
  std::string name;   // case name: "<frame>_reduce2"
  std::string label;  // for the table title
  DecodeScope scope;
  PeerScope peer;
};

// Reductions 2 and 3 and a centred region of a sixteenth of the area (a
// quarter of each side), of the 2160p frame.
std::vector<ScopeCase> ScopeCasesOf(const BenchFrame& frame) {
  if (frame.name != "c2160_420_97") return {};
  std::vector<ScopeCase> cases;
  for (int32_t r : {2, 3}) {
    ScopeCase c{frame.name + "_reduce" + std::to_string(r), "reduced by " + std::to_string(r), {}, {}};
    c.scope.reduction = r;
    c.peer.reduction = r;
    cases.push_back(c);
  }
  const int32_t w = frame.descriptor.width / 4, h = frame.descriptor.height / 4;
  const int32_t x = (frame.descriptor.width - w) / 2 + 1, y = (frame.descriptor.height - h) / 2 + 1;
  ScopeCase region{
      frame.name + "_region16",
      "region " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + "," + std::to_string(y),
      {},
      {}};
  region.scope.region = PictureRegion{x, y, w, h};
  region.peer = PeerScope{0, x, y, x + w, y + h, 0};
  cases.push_back(region);
  return cases;
}

void ScopedBench(benchmark::State& state, const BenchFrame* frame, const ScopeCase* c, int32_t simdLevel,
                 const std::string& decoder) {
  FrameDescriptor descriptor = frame->descriptor;
  descriptor.simdLevel = simdLevel;
  ScopedPicture picture;
  DecodeOptions options;
  options.scope = c->scope;
  int32_t result = ScopedPictureOf(descriptor, c->scope, &picture);
  std::vector<uint8_t> output(static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height));
  if (result == DEC_OK) result = DecodeFrameWith(frame->frame.data(), output.data(), &descriptor, options);
  if (result != DEC_OK) {
    state.SkipWithError(("DecodeFrameWith returned " + std::to_string(result)).c_str());
    return;
  }
  DecoderFigures& figures = table.Case(c->name).decoders[decoder];
  if (!figures.measured) {
    figures.measured = true;
    figures.peakHeap = PeakOf([&] { DecodeFrameWith(frame->frame.data(), output.data(), &descriptor, options); });
    figures.callerBytes = static_cast<int64_t>(output.size());
  }
  for (auto _ : state) {
    result = DecodeFrameWith(frame->frame.data(), output.data(), &descriptor, options);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(
      static_cast<double>(picture.width) * picture.height * 1e-6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void ScopedPeerBench(benchmark::State& state, const std::vector<uint8_t>* codestream, const ScopeCase* c) {
  if (!DecodeWithOpenJpegScoped(*codestream, c->peer, nullptr)) {
    state.SkipWithError("openjpeg refused the scope");
    return;
  }
  DecoderFigures& figures = table.Case(c->name).decoders["openjpeg"];
  if (!figures.measured) {
    figures.measured = true;
    figures.peakHeap = PeakOf([&] { DecodeWithOpenJpegScoped(*codestream, c->peer, nullptr); });
  }
  for (auto _ : state) {
    const bool ok = DecodeWithOpenJpegScoped(*codestream, c->peer, nullptr);
    benchmark::DoNotOptimize(ok);
  }
}

using PeerDecode = bool (*)(const std::vector<uint8_t>&, std::vector<PeerPlane>*);

void PeerBench(benchmark::State& state, const BenchFrame* frame, PeerDecode decode, const std::string& decoder) {
  if (!decode(frame->codestream, nullptr)) {
    state.SkipWithError((decoder + " refused the codestream").c_str());
    return;
  }
  DecoderFigures& figures = table.Case(frame->name).decoders[decoder];
  if (!figures.measured) {
    figures.measured = true;
    figures.peakHeap = PeakOf([&] { decode(frame->codestream, nullptr); });
  }
  for (auto _ : state) {
    const bool ok = decode(frame->codestream, nullptr);
    benchmark::DoNotOptimize(ok);
  }
  SetRate(state, *frame);
}

double Smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void Register(const std::string& decoder, const std::string& caseName, std::function<void(benchmark::State&)> body) {
  const std::string name = "frame/" + caseName + "/" + decoder;
  benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { body(state); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->ComputeStatistics("min", Smallest);
}

// Our own options out of argv; Google Benchmark gets the rest.
struct Options {
  std::string results;
  std::string data;
  std::string command;
  bool repetitionsGiven = false;
};

Options TakeOptions(int* argc, char** argv, std::vector<char*>* rest) {
  Options options;
  options.data = BenchDataDir();
  options.command = "txw2bench";
  rest->push_back(argv[0]);
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    options.command += " " + arg;
    if (arg.rfind("--results=", 0) == 0) {
      options.results = arg.substr(10);
    } else if (arg.rfind("--data=", 0) == 0) {
      options.data = arg.substr(7);
    } else {
      if (arg.rfind("--benchmark_repetitions", 0) == 0) options.repetitionsGiven = true;
      rest->push_back(argv[i]);
    }
  }
  return options;
}

}  // namespace
}  // namespace txw2::bench

int main(int argc, char** argv) {
  using namespace txw2::bench;
  if (argc > 1 && std::strcmp(argv[1], "--digest") == 0) return PrintDigests({argv + 2, argv + argc});
  std::vector<char*> args;
  const Options options = TakeOptions(&argc, argv, &args);
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregates[] = "--benchmark_display_aggregates_only=true";
  // Repetitions in random order across the decoders, so that a burst of load
  // from other work on the machine falls on all of them alike instead of on
  // whichever decoder ran during it.
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  if (!options.repetitionsGiven) {
    args.push_back(repetitions);
    args.push_back(aggregates);
    args.push_back(interleaving);
  }

  static std::vector<BenchFrame> frames(BenchCaseNames().size());
  std::vector<std::string> loaded;
  for (size_t i = 0; i < frames.size(); ++i) {
    std::string error;
    if (!LoadBenchFrame(options.data, BenchCaseNames()[i], &frames[i], &error)) {
      std::fprintf(stderr, "txw2bench: %s\n", error.c_str());
      return 1;
    }
    const BenchFrame* f = &frames[i];
    CaseFigures& c = table.Case(f->name);
    c.title = f->title;
    c.pixels = f->pixels;
    SetTargets(f->name, &c);
    loaded.push_back(f->name);
    Register("txw2", f->name, [f](benchmark::State& s) { OursBench(s, f, 2, "txw2"); });
    Register("txw2 scalar", f->name, [f](benchmark::State& s) { OursBench(s, f, 0, "txw2 scalar"); });
    Register("openjpeg", f->name, [f](benchmark::State& s) { PeerBench(s, f, DecodeWithOpenJpeg, "openjpeg"); });
    if (GrokAvailable()) {
      Register("grok", f->name, [f](benchmark::State& s) { PeerBench(s, f, DecodeWithGrok, "grok"); });
    }
  }
  // Decoding less of a frame, against the whole frame and OpenJPEG with the same options.
  static std::vector<std::vector<ScopeCase>> scopeCases;
  scopeCases.reserve(frames.size());
  for (const BenchFrame& frame : frames) {
    scopeCases.push_back(ScopeCasesOf(frame));
    for (const ScopeCase& sc : scopeCases.back()) {
      const BenchFrame* f = &frame;
      const ScopeCase* c = &sc;
      CaseFigures& figures = table.Case(c->name);
      txw2::ScopedPicture picture;
      ScopedPictureOf(f->descriptor, c->scope, &picture);
      figures.title = f->title + ", " + c->label + " (" + std::to_string(picture.width) + "x" +
                      std::to_string(picture.height) + ")";
      figures.pixels = int64_t{picture.width} * picture.height;
      figures.timeTarget = 1.0;
      figures.fullCase = f->name;
      figures.fullTarget = 1.0 / 6.0;
      loaded.push_back(c->name);
      Register("txw2", c->name, [f, c](benchmark::State& s) { ScopedBench(s, f, c, 2, "txw2"); });
      Register("txw2 scalar", c->name, [f, c](benchmark::State& s) { ScopedBench(s, f, c, 0, "txw2 scalar"); });
      Register("openjpeg", c->name, [f, c](benchmark::State& s) { ScopedPeerBench(s, &f->codestream, c); });
    }
  }
  table.SetOrder(loaded);

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  SummaryReporter reporter(&table);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::fputs(table.Text().c_str(), stdout);
  if (!options.results.empty()) {
    std::ofstream out(options.results, std::ios::trunc);
    out << table.Markdown(options.command);
    if (!out) {
      std::fprintf(stderr, "txw2bench: cannot write %s\n", options.results.c_str());
      return 1;
    }
    std::printf("\nwrote %s\n", options.results.c_str());
  }
  return 0;
}
