// SPDX-License-Identifier: BSD-2-Clause
#include "bench/harness/summary_table.h"

#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/harness/peer_decoders.h"

namespace txw2::bench {
namespace {

const char* const kDecoderOrder[] = {"txw2", "txw2 scalar", "openjpeg", "grok"};

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string MiB(int64_t bytes) { return bytes < 0 ? "n/a" : Format("%.1f", static_cast<double>(bytes) / 1048576.0); }

const DecoderFigures* Find(const CaseFigures& c, const std::string& decoder) {
  auto it = c.decoders.find(decoder);
  return it == c.decoders.end() || it->second.medianMs <= 0 ? nullptr : &it->second;
}

std::string CpuName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

// The 1, 5 and 15 minute load averages: how busy the (shared) machine was.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}

struct Row {
  std::string decoder, ms, fastest, mpix, ratio, peak, peakWithOutput, psnr;
};

std::vector<Row> Rows(const CaseFigures& c) {
  std::vector<Row> rows;
  const DecoderFigures* opj = Find(c, "openjpeg");
  for (const char* name : kDecoderOrder) {
    auto it = c.decoders.find(name);
    if (it == c.decoders.end()) continue;
    const DecoderFigures& d = it->second;
    Row row{name, "failed", "", "", "", "", "", ""};
    if (d.failed || d.medianMs <= 0) {
      row.fastest = d.error;
      rows.push_back(row);
      continue;
    }
    row.ms = Format("%.2f", d.medianMs);
    row.fastest = Format("%.2f", d.minMs);
    row.mpix = Format("%.1f", static_cast<double>(c.pixels) / 1e3 / d.medianMs);
    row.ratio = opj != nullptr ? Format("%.3f", d.medianMs / opj->medianMs) : "n/a";
    row.peak = MiB(d.peakHeap);
    row.peakWithOutput = d.peakHeap < 0 ? "n/a" : MiB(d.peakHeap + d.callerBytes);
    row.psnr = d.psnr < 0 ? "" : d.psnr >= 999 ? "identical" : Format("%.1f dB", d.psnr);
    rows.push_back(row);
  }
  return rows;
}

// "met" / "missed" for a measured ratio against its target.
std::string Verdict(double ratio, double target) { return ratio <= target ? "met" : "missed"; }

}  // namespace

void SummaryTable::TakeRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) {
  for (const auto& run : runs) {
    const std::string& name = run.run_name.function_name;
    const size_t a = name.find('/'), b = name.rfind('/');
    if (name.rfind("frame/", 0) != 0 || a == b) continue;
    DecoderFigures& d = cases_[name.substr(a + 1, b - a - 1)].decoders[name.substr(b + 1)];
    if (run.error_occurred) {
      d.failed = true;
      d.error = run.error_message;
      continue;
    }
    const double ms = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    const bool single = run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration && run.repetitions <= 1;
    if (run.aggregate_name == "median" || single) d.medianMs = ms;
    if (run.aggregate_name == "min" || single) d.minMs = ms;
  }
}

std::string SummaryTable::Text() const {
  std::ostringstream out;
  for (const std::string& name : order_) {
    auto it = cases_.find(name);
    if (it == cases_.end()) continue;
    out << "\n" << name << ": " << it->second.title << "\n";
    char line[200];
    std::snprintf(line, sizeof line, "  %-12s %10s %10s %9s %8s %10s %12s %10s\n", "decoder", "median ms", "fastest",
                  "Mpix/s", "/opj", "peak MiB", "+output MiB", "vs opj");
    out << line;
    for (const Row& r : Rows(it->second)) {
      std::snprintf(line, sizeof line, "  %-12s %10s %10s %9s %8s %10s %12s %10s\n", r.decoder.c_str(), r.ms.c_str(),
                    r.fastest.c_str(), r.mpix.c_str(), r.ratio.c_str(), r.peak.c_str(), r.peakWithOutput.c_str(),
                    r.psnr.c_str());
      out << line;
    }
  }
  return out.str();
}

std::string SummaryTable::Markdown(const std::string& command) const {
  std::ostringstream out;
  utsname host{};
  uname(&host);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  out << "# Frame decoding speed and memory\n\n"
      << "Written by `bench/run_bench.sh` (`make bench`); do not edit by hand.\n\n"
      << "- Date: " << date << "\n"
      << "- Machine: " << CpuName() << ", " << std::thread::hardware_concurrency() << " logical processors, "
      << host.sysname << " " << host.release << " " << host.machine << "; load average at the end of the run "
      << LoadAverage() << "\n"
      << "- Compiler: " << __VERSION__ << ", build type " << TXW2_BENCH_BUILD_TYPE << "\n"
      << "- Peers: OpenJPEG " << OpenJpegVersion();
  if (GrokAvailable()) out << ", Grok " << GrokVersion();
  out << "; every decoder on one thread, from memory\n"
      << "- Command: `" << command << "`\n\n"
      << "Times are real time per frame, the median of the repetitions. `txw2` is DecodeFrame at the\n"
      << "SIMD level this machine's descriptor would carry (2), including the conversion to RGB24\n"
      << "(or 8-bit grey); `txw2 scalar` is SIMD level 0. The peers' times are their decode into\n"
      << "32-bit component planes, without any conversion to 8-bit RGB. Peak heap is the highest\n"
      << "heap use above the level at the call, counted by the benchmark's allocator hook; the\n"
      << "peers' figure includes the component planes they return, ours does not include the\n"
      << "output picture the caller provides, which the `+ output` column adds. `vs OpenJPEG` is\n"
      << "the PSNR of our RGB24 or grey picture against OpenJPEG's planes put through the\n"
      << "full-range Y Cb Cr equation.\n";

  for (const std::string& name : order_) {
    auto it = cases_.find(name);
    if (it == cases_.end()) continue;
    out << "\n## " << name << ": " << it->second.title << "\n\n"
        << "| decoder | median ms | fastest ms | Mpix/s | time / OpenJPEG | peak heap MiB | + output MiB | vs OpenJPEG "
           "|\n"
        << "|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const Row& r : Rows(it->second)) {
      out << "| " << r.decoder << " | " << r.ms << " | " << r.fastest << " | " << r.mpix << " | " << r.ratio << " | "
          << r.peak << " | " << r.peakWithOutput << " | " << r.psnr << " |\n";
    }
  }

  out << "\n## Targets\n\n| codestream | measure | target | measured | |\n|---|---|---:|---:|---|\n";
  for (const std::string& name : order_) {
    auto it = cases_.find(name);
    if (it == cases_.end()) continue;
    const CaseFigures& c = it->second;
    const DecoderFigures* ours = Find(c, "txw2");
    const DecoderFigures* opj = Find(c, "openjpeg");
    if (ours == nullptr || opj == nullptr) {
      out << "| " << name << " | time / OpenJPEG | " << Format("%.2f", c.timeTarget) << " | n/a | not measured |\n";
      continue;
    }
    const double ratio = ours->medianMs / opj->medianMs;
    out << "| " << name << " | time / OpenJPEG | " << Format("%.2f", c.timeTarget) << " | " << Format("%.3f", ratio)
        << " | " << Verdict(ratio, c.timeTarget) << " |\n";
    if (const auto full = cases_.find(c.fullCase); c.fullTarget > 0 && full != cases_.end()) {
      if (const DecoderFigures* whole = Find(full->second, "txw2"); whole != nullptr) {
        const double part = ours->medianMs / whole->medianMs;
        out << "| " << name << " | time / full frame | " << Format("%.3f", c.fullTarget) << " | "
            << Format("%.3f", part) << " | " << Verdict(part, c.fullTarget) << " |\n";
      }
    }
    if (c.memoryTarget > 0 && ours->peakHeap >= 0 && opj->peakHeap > 0) {
      const double heap = static_cast<double>(ours->peakHeap) / static_cast<double>(opj->peakHeap);
      const double whole = static_cast<double>(ours->peakHeap + ours->callerBytes) / static_cast<double>(opj->peakHeap);
      out << "| " << name << " | peak heap / OpenJPEG | " << Format("%.2f", c.memoryTarget) << " | "
          << Format("%.3f", heap) << " | " << Verdict(heap, c.memoryTarget) << " |\n"
          << "| " << name << " | (peak heap + output) / OpenJPEG | " << Format("%.2f", c.memoryTarget) << " | "
          << Format("%.3f", whole) << " | " << Verdict(whole, c.memoryTarget) << " |\n";
    }
  }
  return out.str();
}

}  // namespace txw2::bench
