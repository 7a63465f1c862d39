// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/engine/component_engine.h"

#include <algorithm>

#include "codec/blockdec/dequant/band_scales.h"
#include "codec/blockdec/engine/inverse_transform.h"
#include "codec/blockdec/engine/subband_decoder.h"
#include "codec/codestream/tile_component.h"
#include "codec/common/wavelet_kernel.h"

namespace txw2 {
namespace {

// Builds the chain of engines that decodes one tile-component and serves its rows on demand.
// CreateEngine recurses from the requested resolution downwards and sets up each level first,
// because its bands and lower engine are created with the format and scales this leaves behind.
// Set-up only reserves lines in the shared pool; binding waits until rows are pulled. PullLine
// then drives the chain from the top: a level asks its lower engine or LL band for low-pass rows
// and its detail bands for the rest.
void AttachBand(ComponentEngine* engine, int32_t slot, Band* band, LinePool* pool, float scale) {
  if (band == nullptr) return;
  engine->bands[slot] = CreateSubbandDecoder(band, pool, engine->format, scale, engine->scheduler);
  engine->sources[slot] = engine->bands[slot].get();
}

void ReservePair(LinePool* pool, RowPair& pair, int32_t lowWidth, int32_t highWidth, LineFormat format) {
  ReserveLine(*pool, pair.low, lowWidth, SixteenBitLines(format));
  ReserveLine(*pool, pair.high, highWidth, SixteenBitLines(format));
  // Holds no row yet. LiftRows takes an empty pair as a missing neighbour and uses the one on the
  // other side instead, which mirrors rows at the top and bottom edges.
  pair.empty = true;
}

// Interleaved range of one axis from the LL side (first, count) and the HH
// band (first, count): even positions are low-pass, odd ones high-pass.
void InterleavedRange(int32_t low, int32_t lowCount, int32_t high, int32_t highCount, int32_t* first, int32_t* last) {
  *first = std::min(2 * low, 2 * high + 1);
  *last = std::max(2 * (low + lowCount) - 2, 2 * (high + highCount) - 1);
}

LevelGeometry GeometryOf(Resolution* resolution) {
  LevelGeometry g;
  const Rect& own = ResolutionWindow(resolution);
  const Rect& low = ResolutionWindow(LowerResolution(resolution));
  // HH alone is enough for the high side, being high-pass in both directions: HL would give only
  // the columns, LH only the rows.
  const Rect& high = BandWindow(ResolutionBand(resolution, 3));
  g.row = own.y0;
  g.rows = own.height;
  g.column = own.x0;
  g.columns = own.width;
  g.lowRow = low.y0;
  g.lowRows = low.height;
  g.lowColumn = low.x0;
  g.lowColumns = low.width;
  g.highRow = high.y0;
  g.highRows = high.height;
  g.highColumn = high.x0;
  g.highColumns = high.width;
  return g;
}

}  // namespace

bool SetUpLevel(ComponentEngine* engine, const LevelLayout& levelLayout, LinePool* pool, bool sixteenBitLines,
                float scale, Arithmetic arithmetic) {
  engine->arithmetic = arithmetic;
  engine->format = FormatOf(sixteenBitLines, levelLayout.reversible);
  engine->pool = pool;
  engine->direct = false;
  const WaveletKernel kernel = MakeKernel(levelLayout.wavelet, levelLayout.reversible);
  engine->stepCount = kernel.stepCount;
  for (int32_t k = 0; k < kernel.stepCount; ++k)
    engine->steps[k] = MakeLiftingStep(k, kernel.coefficients[k], kernel.integerShifts[k]);

  const LevelGeometry& g = levelLayout.geometry;
  engine->empty = g.rows < 1 || g.columns < 1;
  if (engine->empty) return false;
  engine->firstRow = g.row;
  engine->lastRow = g.row + g.rows - 1;
  engine->nextOutputRow = g.row;
  engine->firstColumn = g.column;
  engine->lastColumn = g.column + g.columns - 1;
  // With 5 low and 4 high rows, both starting at 0, the range runs from min(0, 1) = 0 to max(8, 7)
  // = 8: 9 rows.
  InterleavedRange(g.lowRow, g.lowRows, g.highRow, g.highRows, &engine->firstInterleavedRow,
                   &engine->lastInterleavedRow);
  InterleavedRange(g.lowColumn, g.lowColumns, g.highColumn, g.highColumns, &engine->firstInterleavedColumn,
                   &engine->lastInterleavedColumn);
  engine->nextRowToSynthesise = engine->firstInterleavedRow;
  // A single row or column has no neighbour to lift with, so synthesis skips lifting in that
  // direction and only halves reversible samples at an odd position.
  engine->singleRow = engine->firstInterleavedRow == engine->lastInterleavedRow;
  engine->singleColumn = engine->firstInterleavedColumn == engine->lastInterleavedColumn;
  engine->lowWidth = g.lowColumns;
  engine->highWidth = g.highColumns;

  ReservePair(pool, engine->targetPair, engine->lowWidth, engine->highWidth, engine->format);
  ReservePair(pool, engine->belowPair, engine->lowWidth, engine->highWidth, engine->format);
  // The pipeline rotates whole pairs between target, below and each step's store, so they all need
  // the same widths and format. Two steps make 4 pairs, or 8 lines.
  for (int32_t k = 0; k < engine->stepCount; ++k)
    ReservePair(pool, engine->steps[k].stored, engine->lowWidth, engine->highWidth, engine->format);
  engine->started = false;

  ScaleKernel scaleKernel;
  scaleKernel.stepCount = kernel.stepCount;
  scaleKernel.coefficients = kernel.coefficients;
  scaleKernel.nl = kernel.nl;
  scaleKernel.nh = kernel.nh;
  const LevelScales scales = BandScales(scaleKernel, levelLayout.reversible, levelLayout.decompositionLevel, scale,
                                        engine->lastInterleavedRow - engine->firstInterleavedRow + 1,
                                        engine->lastInterleavedColumn - engine->firstInterleavedColumn + 1);
  std::copy(scales.scales, scales.scales + 4, engine->scales);
  // Applied as a row is written out: a shift of 1 doubles float samples, while 32-bit reversible
  // rows are copied without it.
  engine->outputShift = scales.outputShift;
  return true;
}

// Rows count from 0 whatever the window's origin, since nothing is interleaved here and parity
// plays no part.
bool SetUpDirectLevel(ComponentEngine* engine, int32_t rows, int32_t columns, LineFormat format,
                      Arithmetic arithmetic) {
  engine->arithmetic = arithmetic;
  engine->format = format;
  engine->direct = true;
  engine->stepCount = 0;
  engine->outputShift = 0;
  engine->empty = rows < 1 || columns < 1;
  engine->firstRow = 0;
  engine->lastRow = rows - 1;
  engine->nextOutputRow = 0;
  engine->firstColumn = 0;
  engine->lastColumn = columns - 1;
  return !engine->empty;
}

bool CreateEngine(ComponentEngine* engine, Resolution* resolution, LinePool* pool, bool sixteenBitLines, float scale,
                  Arithmetic arithmetic, BlockScheduler* scheduler) {
  if (engine == nullptr || resolution == nullptr || pool == nullptr) return false;
  engine->scheduler = scheduler;
  const TileComponent* component = resolution->tileComponent;
  const bool reversible = ComponentReversible(component);
  Resolution* lower = LowerResolution(resolution);
  if (lower == nullptr) {
    // No decomposition levels: the LL band's lines are the component's lines.
    const Rect& window = ResolutionWindow(resolution);
    if (SetUpDirectLevel(engine, window.height, window.width, FormatOf(sixteenBitLines, reversible), arithmetic))
      AttachBand(engine, 0, ResolutionBand(resolution, 0), pool, scale);
    return true;
  }
  LevelLayout levelLayout;
  levelLayout.geometry = GeometryOf(resolution);
  levelLayout.wavelet = component->wavelet;
  levelLayout.reversible = reversible;
  levelLayout.decompositionLevel = ResolutionLevel(resolution);
  // An empty level still counts as success, but gets no line reservations, lower engine or band
  // decoders; pulls from it return at once.
  if (!SetUpLevel(engine, levelLayout, pool, sixteenBitLines, scale, arithmetic)) return true;
  // The lowest resolution is just an LL band, so it gets a decoder here and no engine of its own.
  // With resolutions 2, 1 and 0, engines exist for 2 and 1, and the latter reads the LL band.
  if (LowerResolution(lower) == nullptr) {
    AttachBand(engine, 0, ResolutionBand(lower, 0), pool, engine->scales[0]);
  } else {
    engine->lower = std::make_unique<ComponentEngine>();
    CreateEngine(engine->lower.get(), lower, pool, sixteenBitLines, engine->scales[0], arithmetic, scheduler);
  }
  // Runs after the lower levels are built, so with a scheduler their decoders stand earlier in its
  // band list and are visited first when blocks are taken ahead.
  for (int32_t b = 1; b <= 3; ++b) AttachBand(engine, b, ResolutionBand(resolution, b), pool, engine->scales[b]);
  return true;
}

void PullLine(ComponentEngine* engine, LineRecord* line) {
  if (engine->direct) {
    if (engine->empty || engine->nextOutputRow > engine->lastRow) return;
    // Without a source the line stays as the caller passed it, yet the row still counts as
    // delivered.
    if (engine->sources[0] != nullptr) engine->sources[0]->PullBand(line);
    ++engine->nextOutputRow;
    return;
  }
  PullLevelLine(engine, line);
}

ComponentEngine::ComponentEngine() = default;
ComponentEngine::~ComponentEngine() = default;

void ComponentEngine::Pull(LineRecord* line) { PullLine(this, line); }

}  // namespace txw2
