// SPDX-License-Identifier: BSD-2-Clause
// The component line engine: decodes one tile-component and hands it out one
// line at a time, top to bottom. Each engine covers one resolution level; it
// owns the engine of the next lower level (or the decoder of the LL band), the
// decoders of its three detail bands and the inverse wavelet transform of the
// level. Nothing is decoded ahead of need.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/blockdec/engine/band_source.h"
#include "codec/blockdec/wavelet/lifting.h"
#include "codec/common/arithmetic.h"
#include "codec/common/line_format.h"
#include "codec/common/line_pool.h"
#include "codec/common/line_source.h"
#include "codec/common/wavelet_kernel.h"

namespace txw2 {

struct Resolution;
struct SubbandDecoder;
struct BlockScheduler;

// The windows a level is built from, in the level's own coordinates: its own
// window, the window of the next lower resolution (the LL side) and the window
// of its HH band. Rows run down the picture, columns along its lines.
struct LevelGeometry {
  int32_t row = 0, rows = 0, column = 0, columns = 0;
  int32_t lowRow = 0, lowRows = 0, lowColumn = 0, lowColumns = 0;
  int32_t highRow = 0, highRows = 0, highColumn = 0, highColumns = 0;
};

// What a level needs besides its geometry.
struct LevelLayout {
  LevelGeometry geometry;
  Wavelet wavelet = Wavelet::k53;
  bool reversible = true;
  int32_t decompositionLevel = 1;  // N - r + 1: 1 at the full resolution
};

struct ComponentEngine final : LineSource {
  std::unique_ptr<ComponentEngine> lower;    // next lower level, or none
  std::unique_ptr<SubbandDecoder> bands[4];  // [0] LL of resolution 0 (when lower is none), HL, LH, HH
  BandSource* sources[4] = {};               // where SynthesiseRow takes band lines; none: no band
  int32_t stepCount = 0;
  LineFormat format = LineFormat::kFixed16;  // of its pairs, the band lines it takes and the lines it writes
  bool started = false;
  bool direct = false;  // 0 decomposition levels: LL lines delivered as they are
  int32_t outputShift = 0;
  float scales[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // LL side (lower level or LL band), HL, LH, HH
  LiftingStep steps[4];
  RowPair targetPair;  // the row of the lifting step's target parity
  RowPair belowPair;   // the row below targetPair
  int32_t firstRow = 0, lastRow = -1, nextOutputRow = 0;
  int32_t firstColumn = 0, lastColumn = -1;
  int32_t firstInterleavedRow = 0, nextRowToSynthesise = 0, lastInterleavedRow = -1;
  int32_t firstInterleavedColumn = 0, lastInterleavedColumn = -1;
  int32_t lowWidth = 0, highWidth = 0;
  bool singleRow = false, singleColumn = false, empty = true;
  Arithmetic arithmetic = Arithmetic::kReference;
  LinePool* pool = nullptr;             // where the pairs are bound on the first pull
  BlockScheduler* scheduler = nullptr;  // workers for the band decoders; none: this thread only

  // Frees the lower levels and the band decoders; line storage belongs to the
  // pool. With a scheduler, it goes after the scheduler (whose workers
  // convert blocks into its band lines).
  ComponentEngine();
  ComponentEngine(const ComponentEngine&) = delete;
  ComponentEngine& operator=(const ComponentEngine&) = delete;
  ~ComponentEngine();

  // The engine as a line source for the converters: PullLine.
  void Pull(LineRecord* line) override;
};

// Sets up the engine for `resolution` and everything below it, reserving all
// its line storage in `pool` (still in its sizing phase): lines of 16-bit
// samples with `sixteenBitLines` (the drivers' choice for outputs of 8 bits or
// fewer a sample), else of 32-bit ones; the component's transform makes them
// integers or not. The drivers pass scale 1.0. With a scheduler, the band decoders hand their code-blocks to its
// workers. Returns false only for a missing resolution or pool.
bool CreateEngine(ComponentEngine* engine, Resolution* resolution, LinePool* pool, bool sixteenBitLines, float scale,
                  Arithmetic arithmetic, BlockScheduler* scheduler = nullptr);

// Writes the next row of the resolution into `line` (bound, of the component's
// sample kind, as wide as the resolution); may write up to six samples past the
// width. An empty engine writes nothing.
void PullLine(ComponentEngine* engine, LineRecord* line);

// The level set-up without tier-2: kernel, steps, geometry, line reservations
// (of 16-bit samples with `sixteenBitLines`, as for CreateEngine), band scales
// and output shift. Bands, lower level and sources are left to the
// caller (CreateEngine, or a test feeding known band samples). Returns false
// when the level is empty.
bool SetUpLevel(ComponentEngine* engine, const LevelLayout& levelLayout, LinePool* pool, bool sixteenBitLines,
                float scale, Arithmetic arithmetic);

// Set-up of a component without decomposition levels: its lines are the LL
// band's lines, taken from sources[0].
bool SetUpDirectLevel(ComponentEngine* engine, int32_t rows, int32_t columns, LineFormat format, Arithmetic arithmetic);

}  // namespace txw2
