// SPDX-License-Identifier: BSD-2-Clause
// txw2threadbench: the latency of one frame on N threads. Decodes each
// benchmark codestream with DecodeFrameWith and a thread pool of N - 1
// workers (made once per N, reused across frames, as the transform does),
// and with OpenJPEG and Grok on all processors, repetitions in random order
// across every decoder and thread count so that load from other work on the
// machine falls on all of them alike. Two modes, each repetition of each in
// turn: paced, as a host that plays a stream (a pause before each frame, so
// that the workers have gone to sleep), and back to back. Prints (and with
// --results=FILE puts in place of that file's section of the same heading, or
// appends) a Markdown table per codestream: median and fastest milliseconds,
// speed-up over one thread and our time against the faster peer in each mode,
// and the peak heap of our decode (the caller's picture not counted). With
// --csv=FILE it also writes every median and fastest time, for
// bench/plot_threads.py.
//   --data=DIR          the folder of make_codestreams.sh
//   --threads=1,2,4,8,15
//   --repetitions=R     (default 15)
//   --pause-ms=P        the pause of the paced mode (default 16; 0: back to back only)
//   --cases=NAME,...    (default every case)
//   --no-peers          ours only (for profiling)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/harness/bench_frames.h"
#include "bench/harness/heap_counter.h"
#include "bench/harness/peer_decoders.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/decode_frame.h"
#include "codec/frontend/api/decode_options.h"
#include "support/thread_pool.h"

namespace txw2::bench {
namespace {

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// The two ways a frame is asked for: after a pause (a stream played at its
// frame rate) and right after the one before.
enum Mode { kPaced, kBackToBack, kModes };

struct Config {
  std::string name;
  int threads = 1;
  std::function<bool()> decode;
  std::vector<double> ms[kModes];
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

int64_t PeakOf(const std::function<bool()>& decode) {
  if (!HeapCounting()) return -1;
  const int64_t before = HeapLive();
  ResetHeapPeak();
  decode();
  return HeapPeak() - before;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// `document` with its "## One frame on N threads" section (up to the next
// "## " heading) replaced by `section`, which starts with a blank line and
// that heading; appended when the document has no such section.
std::string WithSection(const std::string& document, const std::string& section) {
  const std::string heading = "\n## One frame on N threads\n";
  const size_t start = document.find(heading);
  if (start == std::string::npos) return document + section;
  const size_t next = document.find("\n## ", start + heading.size());
  const std::string rest = next == std::string::npos ? "\n" : document.substr(next);
  return document.substr(0, start) + section + rest;
}

}  // namespace
}  // namespace txw2::bench

int main(int argc, char** argv) {
  using namespace txw2;
  using namespace txw2::bench;
  std::string data = BenchDataDir();
  std::string results;
  std::vector<int> threadCounts = {1, 2, 4, 8, 15};
  int repetitions = 15;
  std::vector<std::string> cases = BenchCaseNames();
  bool peers = true;
  int pauseMs = 16;
  std::string csv;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--data=", 0) == 0) {
      data = arg.substr(7);
    } else if (arg.rfind("--results=", 0) == 0) {
      results = arg.substr(10);
    } else if (arg.rfind("--threads=", 0) == 0) {
      threadCounts.clear();
      for (const std::string& t : Split(arg.substr(10))) threadCounts.push_back(std::max(1, std::atoi(t.c_str())));
    } else if (arg.rfind("--repetitions=", 0) == 0) {
      repetitions = std::max(1, std::atoi(arg.c_str() + 14));
    } else if (arg.rfind("--pause-ms=", 0) == 0) {
      pauseMs = std::max(0, std::atoi(arg.c_str() + 11));
    } else if (arg.rfind("--csv=", 0) == 0) {
      csv = arg.substr(6);
    } else if (arg == "--no-peers") {
      peers = false;
    } else if (arg.rfind("--cases=", 0) == 0) {
      cases = Split(arg.substr(8));
    } else {
      std::fprintf(stderr, "txw2threadbench: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  UseGrokThreads(static_cast<uint32_t>(processors));
  std::vector<std::unique_ptr<ThreadPool>> pools;
  for (int n : threadCounts) pools.push_back(n > 1 ? std::make_unique<ThreadPool>(n - 1) : nullptr);

  const bool paced = pauseMs > 0;
  std::ostringstream out;
  std::ostringstream table;  // case,decoder,threads,mode,median ms,fastest ms
  table << "case,decoder,threads,mode,median_ms,fastest_ms\n";
  out << "\n## One frame on N threads\n\n"
      << "`txw2threadbench --repetitions=" << repetitions << " --pause-ms=" << pauseMs
      << "`: one frame decoded with `DecodeFrameWith` and a "
      << "thread pool of N - 1 workers (SIMD level 2), against OpenJPEG (`opj_codec_set_threads`) and Grok with "
      << processors << " threads, " << repetitions << " repetitions in random order across all of them"
      << (paced ? ", each once paced (after a pause of " + std::to_string(pauseMs) +
                      " ms, as a host playing a stream: the workers have gone to sleep) and once back to back"
                : ", back to back")
      << ". The machine is shared with other work; load average "
      << "at the start " << LoadAverage() << ". Speed-up: over our one thread in the same mode; against the "
      << "faster peer: our median over the faster peer's in the same mode. Peak heap: bytes our decode "
      << "allocates above what is live at the call, the caller's picture not counted.\n";
  std::mt19937 random(12345);
  for (const std::string& name : cases) {
    BenchFrame frame;
    std::string error;
    if (!LoadBenchFrame(data, name, &frame, &error)) {
      std::fprintf(stderr, "txw2threadbench: %s\n", error.c_str());
      return 1;
    }
    std::vector<uint8_t> reference(static_cast<size_t>(frame.outputBytes));
    FrameDescriptor descriptor = frame.descriptor;
    descriptor.simdLevel = 2;
    if (DecodeFrame(frame.frame.data(), reference.data(), &descriptor) != DEC_OK) {
      std::fprintf(stderr, "txw2threadbench: %s does not decode\n", name.c_str());
      return 1;
    }
    std::vector<std::vector<uint8_t>> outputs(threadCounts.size(), std::vector<uint8_t>(reference.size()));
    std::vector<Config> configs;
    for (size_t i = 0; i < threadCounts.size(); ++i) {
      TaskRunner* runner = pools[i].get();
      uint8_t* output = outputs[i].data();
      configs.push_back({"txw2",
                         threadCounts[i],
                         [&frame, &descriptor, runner, output] {
                           DecodeOptions options;
                           options.taskRunner = runner;
                           return DecodeFrameWith(frame.frame.data(), output, &descriptor, options) == DEC_OK;
                         },
                         {}});
    }
    const std::vector<uint8_t>* codestream = &frame.codestream;
    if (peers)
      configs.push_back({"openjpeg",
                         processors,
                         [codestream, processors] {
                           PeerScope scope;
                           scope.threads = processors;
                           return DecodeWithOpenJpegScoped(*codestream, scope, nullptr);
                         },
                         {}});
    if (peers && GrokAvailable()) {
      configs.push_back({"grok", processors, [codestream] { return DecodeWithGrok(*codestream, nullptr); }, {}});
    }
    for (Config& c : configs) c.decode();  // warm up: pools, caches, Grok's threads
    for (size_t i = 0; i < outputs.size(); ++i) {
      if (outputs[i] != reference) {
        std::fprintf(stderr, "txw2threadbench: %s at %d threads differs from DecodeFrame\n", name.c_str(),
                     threadCounts[i]);
        return 1;
      }
    }
    // (config, mode) pairs in random order each repetition.
    std::vector<std::pair<size_t, Mode>> order;
    for (int r = 0; r < repetitions; ++r) {
      order.clear();
      for (size_t i = 0; i < configs.size(); ++i) {
        order.push_back({i, kBackToBack});
        if (paced) order.push_back({i, kPaced});
      }
      std::shuffle(order.begin(), order.end(), random);
      for (const auto& [i, mode] : order) {
        if (mode == kPaced) {
          std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        } else {
          configs[i].decode();  // the frame before, right before
        }
        const auto start = std::chrono::steady_clock::now();
        configs[i].decode();
        const auto end = std::chrono::steady_clock::now();
        configs[i].ms[mode].push_back(std::chrono::duration<double, std::milli>(end - start).count());
      }
    }
    double one[kModes] = {};
    double peer[kModes] = {};
    for (int m = 0; m < kModes; ++m) {
      one[m] = Median(configs[0].ms[m]);
      for (const Config& c : configs) {
        if (c.name != "txw2") peer[m] = peer[m] == 0 ? Median(c.ms[m]) : std::min(peer[m], Median(c.ms[m]));
      }
    }
    out << "\n### " << frame.title << " (" << name << ")\n\n";
    if (paced) {
      out << "| decoder | threads | paced median ms | paced fastest ms | paced speed-up | paced against the faster "
          << "peer | back to back median ms | back to back speed-up | back to back against the faster peer | "
          << "peak heap MiB |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    } else {
      out << "| decoder | threads | median ms | fastest ms | speed-up | against the faster peer | peak heap MiB |\n"
          << "|---|---:|---:|---:|---:|---:|---:|\n";
    }
    char line[512];
    for (size_t i = 0; i < configs.size(); ++i) {
      const Config& c = configs[i];
      double median[kModes];
      std::string speedUp[kModes];
      for (int m = 0; m < kModes; ++m) {
        median[m] = Median(c.ms[m]);
        if (c.name == "txw2" && threadCounts[0] == 1 && median[m] > 0) {
          std::snprintf(line, sizeof line, "%.2fx", one[m] / median[m]);
          speedUp[m] = line;
        }
        if (!c.ms[m].empty()) {
          table << name << "," << c.name << "," << c.threads << "," << (m == kPaced ? "paced" : "back-to-back") << ","
                << median[m] << "," << Fastest(c.ms[m]) << "\n";
        }
      }
      std::string peak;
      if (c.name == "txw2") {
        const int64_t bytes = PeakOf(c.decode);
        if (bytes >= 0) {
          std::snprintf(line, sizeof line, "%.2f", static_cast<double>(bytes) / 1048576.0);
          peak = line;
        }
      }
      const auto against = [&](int m) { return peer[m] > 0 ? median[m] / peer[m] : 0.0; };
      if (paced) {
        std::snprintf(line, sizeof line, "| %s | %d | %.2f | %.2f | %s | %.2f | %.2f | %s | %.2f | %s |\n",
                      c.name.c_str(), c.threads, median[kPaced], Fastest(c.ms[kPaced]), speedUp[kPaced].c_str(),
                      against(kPaced), median[kBackToBack], speedUp[kBackToBack].c_str(), against(kBackToBack),
                      peak.c_str());
      } else {
        std::snprintf(line, sizeof line, "| %s | %d | %.2f | %.2f | %s | %.2f | %s |\n", c.name.c_str(), c.threads,
                      median[kBackToBack], Fastest(c.ms[kBackToBack]), speedUp[kBackToBack].c_str(),
                      against(kBackToBack), peak.c_str());
      }
      out << line;
    }
  }
  std::fputs(out.str().c_str(), stdout);
  if (!csv.empty()) {
    std::ofstream file(csv, std::ios::trunc);
    file << table.str();
    if (!file) {
      std::fprintf(stderr, "txw2threadbench: cannot write %s\n", csv.c_str());
      return 1;
    }
  }
  if (!results.empty()) {
    const std::string text = WithSection(ReadWhole(results), out.str());
    std::ofstream file(results, std::ios::trunc);
    file << text;
    if (!file) {
      std::fprintf(stderr, "txw2threadbench: cannot write %s\n", results.c_str());
      return 1;
    }
  }
  return 0;
}
