// SPDX-License-Identifier: BSD-2-Clause
// Collects the frame benchmark's medians and one-off measurements (peak heap,
// agreement with OpenJPEG) and prints them as one table per codestream, with
// our time as a fraction of OpenJPEG's; optionally as a Markdown file.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace txw2::bench {

struct DecoderFigures {
  double medianMs = 0;      // real time per frame, median of the repetitions
  double minMs = 0;         // fastest repetition
  int64_t peakHeap = -1;    // bytes above the live heap at the call; -1 unknown
  int64_t callerBytes = 0;  // output picture the caller provides (ours only)
  double psnr = -1;         // our picture against OpenJPEG's planes; -1 not measured
  bool measured = false;    // the one-off measurements are taken
  bool failed = false;
  std::string error;
};

struct CaseFigures {
  std::string title;
  int64_t pixels = 0;
  double timeTarget = 0;                           // highest acceptable ours/OpenJPEG time ratio
  double memoryTarget = 0;                         // highest acceptable peak ratio; 0 none
  std::string fullCase;                            // a decode of less: the case of the whole frame
  double fullTarget = 0;                           // highest acceptable time ratio to that case's txw2; 0 none
  std::map<std::string, DecoderFigures> decoders;  // "txw2", "txw2 scalar", "openjpeg", "grok"
};

class SummaryTable {
 public:
  CaseFigures& Case(const std::string& name) { return cases_[name]; }
  void SetOrder(std::vector<std::string> names) { order_ = std::move(names); }

  // Takes the medians out of the runs a benchmark reporter sees; run names
  // are "frame/<case>/<decoder>".
  void TakeRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs);

  std::string Text() const;
  std::string Markdown(const std::string& command) const;

 private:
  std::map<std::string, CaseFigures> cases_;
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> repetitions_;
};

// The library's own display reporter (so --benchmark_format and
// --benchmark_color hold as usual), with every run handed on to the table too.
class SummaryReporter : public benchmark::BenchmarkReporter {
 public:
  explicit SummaryReporter(SummaryTable* table) : table_(table), display_(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    table_->TakeRuns(runs);
    display_->ReportRuns(runs);
  }
  void Finalize() override { display_->Finalize(); }

 private:
  SummaryTable* table_;
  benchmark::BenchmarkReporter* display_;  // the library's, made once and kept by it
};

}  // namespace txw2::bench
