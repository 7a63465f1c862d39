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
#include "codec/frontend/decode_frame.h"
#include "codec/common/result_codes.h"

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
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(frame.pixels) * 1e-6 *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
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

void Register(const std::string& decoder, const BenchFrame* frame, std::function<void(benchmark::State&)> body) {
  const std::string name = "frame/" + frame->name + "/" + decoder;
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
    Register("txw2", f, [f](benchmark::State& s) { OursBench(s, f, 2, "txw2"); });
    Register("txw2 scalar", f, [f](benchmark::State& s) { OursBench(s, f, 0, "txw2 scalar"); });
    Register("openjpeg", f, [f](benchmark::State& s) { PeerBench(s, f, DecodeWithOpenJpeg, "openjpeg"); });
    if (GrokAvailable()) Register("grok", f, [f](benchmark::State& s) { PeerBench(s, f, DecodeWithGrok, "grok"); });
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
