// SPDX-License-Identifier: BSD-2-Clause
// txw2t1trace: the decisions and coefficients of every code-block of the
// given codestreams (.j2k), for comparing two builds of tier-1. One line per
// block: its number in the file, the count of decisions, a 64-bit FNV-1a hash
// of the (context, decision) sequence the traced passes report, and a hash of
// the block's coefficient words. Two builds decode alike when their lines do.
//   txw2t1trace FILE.j2k...
// With --replay N, the blocks of one codestream are only decoded N times by
// the plain passes, for a profiler (callgrind counts, perf).
//   txw2t1trace --replay N FILE.j2k
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/harness/replay_jobs.h"
#include "codec/blockdec/entropy/code_block_decoder.h"

namespace {

struct Digest {
  uint64_t hash = 0xcbf29ce484222325ull;
  int64_t count = 0;
  void Add(uint32_t value) {
    for (int i = 0; i < 4; ++i) hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
  }
};

void Record(void* arg, int32_t context, int32_t bit) {
  auto* digest = static_cast<Digest*>(arg);
  digest->Add(static_cast<uint32_t>(context * 2 + bit));
  ++digest->count;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  txw2::MqDecoder decoder;
  if (argc == 4 && std::string(argv[1]) == "--replay") {
    txw2::bench::ReplayJobs jobs;
    std::string error;
    if (!txw2::bench::CollectCodestreamJobs(argv[3], &jobs, &error)) {
      std::fprintf(stderr, "%s %s\n", argv[3], error.c_str());
      return 1;
    }
    for (int round = std::atoi(argv[2]); round > 0; --round) {
      for (const auto& job : jobs) txw2::DecodeCodeBlock(job->get(), &decoder);
    }
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    txw2::bench::ReplayJobs jobs;
    std::string error;
    if (!txw2::bench::CollectCodestreamJobs(argv[i], &jobs, &error)) {
      std::printf("%s %s\n", argv[i], error.c_str());
      continue;
    }
    for (size_t b = 0; b < jobs.size(); ++b) {
      txw2::CodeBlockJob* job = jobs[b]->get();
      Digest trace;
      const txw2::DecisionTrace sink{Record, &trace};
      txw2::PassProbe probe;
      probe.trace = &sink;
      txw2::DecodeCodeBlock(job, &decoder, &probe);
      Digest coefficients;
      const int32_t words = 4 * ((job->height + 3) / 4) * job->width;
      for (int32_t w = 0; w < words; ++w) coefficients.Add(job->coefficients[w]);
      // The plain passes must give the same coefficients as the traced ones.
      txw2::DecodeCodeBlock(job, &decoder);
      Digest plain;
      for (int32_t w = 0; w < words; ++w) plain.Add(job->coefficients[w]);
      if (plain.hash != coefficients.hash) status = 1;
      std::printf("%s block %zu decisions %lld trace %016llx coefficients %016llx%s\n", argv[i], b,
                  static_cast<long long>(trace.count), static_cast<unsigned long long>(trace.hash),
                  static_cast<unsigned long long>(coefficients.hash),
                  plain.hash != coefficients.hash ? " PLAIN DIFFERS" : "");
    }
  }
  return status;
}
