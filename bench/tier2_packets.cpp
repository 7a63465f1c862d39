// SPDX-License-Identifier: BSD-2-Clause
// Tier-2 alone: opens each benchmark frame as DecodeFrame does, fetches its
// tile and reads every packet in progression order (headers, tag trees,
// code-block data into the chunk pool) without decoding any code-block.
// Reports coded bytes per second. Frames come from make_codestreams.sh
// (`make bench`), in TXW2_BENCH_DATA or the build's bench-data folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "bench/harness/bench_frames.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/tile_walk.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/open_codestream.h"
#include "codec/frontend/api/siz_setup.h"
#include "codec/params/finalise.h"
#include "codec/params/param_store.h"

namespace txw2::bench {
namespace {

// Packets read from the whole tile; -1 when the frame does not open.
int32_t ReadAllPackets(const BenchFrame& frame) {
  StorePtr store(createStore());
  if (SetupSiz(store.get(), frame.descriptor) != DEC_OK) return -1;
  std::unique_ptr<Codestream> owned;
  int32_t packets = -1;
  if (OpenCodestream(&owned, std::move(store), frame.frame.data(), frame.descriptor.inputLength) == DEC_OK) {
    Codestream* cs = owned.get();
    finaliseAll(cs->parameters.get());
    SetDecodingScope(cs, 0, cs->csiz < 3 ? cs->csiz : 3, 0, kNoLayerLimit,
                     Rect{cs->yOsiz, cs->xOsiz, cs->height, cs->width});
    if (Tile* tile = FetchTile(cs, 0, 0)) {
      packets = 0;
      bool read = true;
      while (ReadNextPacket(cs, tile, &read) == DEC_OK && read) ++packets;
      ReleaseTile(cs, tile);
    }
  }
  return packets;
}

void BM_ReadPackets(benchmark::State& state, const std::string& name) {
  static BenchFrame frame;
  std::string error;
  if (frame.name != name && !LoadBenchFrame(BenchDataDir(), name, &frame, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  int32_t packets = ReadAllPackets(frame);
  if (packets <= 0) {
    state.SkipWithError("the frame does not open or holds no packets");
    return;
  }
  for (auto _ : state) {
    packets = ReadAllPackets(frame);
    benchmark::DoNotOptimize(packets);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.frame.size()));
  state.SetLabel(frame.title + ", " + std::to_string(packets) + " packets");
}

const bool registered = [] {
  for (const std::string& name : BenchCaseNames()) {
    benchmark::RegisterBenchmark(("ReadPackets/" + name).c_str(), BM_ReadPackets, name)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace txw2::bench
