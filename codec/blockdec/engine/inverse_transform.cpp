// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/engine/inverse_transform.h"

#include <cmath>
#include <utility>

namespace txw2 {
namespace {

uint8_t* At(const LineRecord& line, int32_t index, int32_t bytes) {
  return static_cast<uint8_t*>(line.storage) + static_cast<intptr_t>(index) * bytes;
}

void PullSource(BandSource* source, LineRecord* line) {
  if (source != nullptr) source->PullBand(line);
}

// source(-1) := source(0) and source(L) := source(L - 1): for two-tap lifting
// steps this is the whole-sample symmetric extension of ISO/IEC 15444-1 F.3.7.
// The records keep margins on both sides for it.
void ExtendEdges(const LineRecord& line, int32_t bytes) {
  const int32_t length = line.width;
  for (int32_t b = 0; b < bytes; ++b) {
    At(line, -1, bytes)[b] = At(line, 0, bytes)[b];
    At(line, length, bytes)[b] = At(line, length - 1, bytes)[b];
  }
}

// A one-sample reversible signal at an odd position is halved (F.3.7).
void HalveSamples(const LineRecord& line, bool sixteenBit) {
  for (int32_t i = 0; i < line.width; ++i) {
    if (sixteenBit) {
      line.Samples16()[i] = static_cast<int16_t>(line.Samples16()[i] >> 1);
    } else {
      line.Samples32()[i] >>= 1;
    }
  }
}

void SynthesiseHorizontally(ComponentEngine* level, RowPair* pair) {
  const int32_t bytes = SampleBytes(level->format);
  const int32_t firstParity = level->firstInterleavedColumn & 1;
  for (int32_t k = level->stepCount - 1; k >= 0; --k) {
    const LiftingStep& step = level->steps[k];
    const LineRecord& target = step.targetParity == 0 ? pair->low : pair->high;
    const LineRecord& source = step.targetParity == 0 ? pair->high : pair->low;
    if (target.width < 1 || source.width < 1) continue;
    ExtendEdges(source, bytes);
    const int32_t o = firstParity == step.targetParity ? 1 : 0;
    LiftSpan(step, level->format, level->arithmetic, target.storage, At(source, -o, bytes), At(source, 1 - o, bytes),
             target.width);
  }
}

bool Holds(const RowPair& pair, int32_t row) { return !pair.empty && pair.row == row; }

RowPair& PairOfRow(ComponentEngine* level, int32_t row) {
  return (row & 1) == 0 ? level->targetPair : level->belowPair;
}

void BindPair(LinePool* pool, RowPair& pair) {
  BindLine(*pool, pair.low);
  BindLine(*pool, pair.high);
  pair.empty = true;
}

// One iteration of the vertical pipeline: two new rows enter (an even one into
// targetPair when the next row is even, and the following one into belowPair),
// and every step from the last to the first lifts the row that has both its
// neighbours. Invariant: on entry to step k, targetPair holds a row of step k's
// target parity, belowPair the row below it and the step's stored pair the row
// above it (or they are empty at the edges); after the last step the newest
// complete even row is in targetPair and the odd row below it in belowPair.
void AdvancePipeline(ComponentEngine* level) {
  const int32_t lastParity = level->steps[level->stepCount - 1].targetParity;
  if ((level->nextRowToSynthesise & 1) == lastParity) {
    SynthesiseRow(level, &level->targetPair);
  } else {
    level->targetPair.empty = true;
    level->targetPair.row = level->nextRowToSynthesise - 1;
  }
  SynthesiseRow(level, &level->belowPair);
  for (int32_t k = level->stepCount - 1; k >= 0; --k) {
    if (!level->targetPair.empty) LiftRows(level, k);
    RowPair& stored = level->steps[k].stored;
    RowPair oldStored = stored;
    stored = level->belowPair;
    level->belowPair = level->targetPair;
    level->targetPair = oldStored;
  }
}

void OutputRow(ComponentEngine* level, const RowPair& pair, LineRecord* line) {
  const int32_t x = level->firstColumn;
  const int32_t firstIc = level->firstInterleavedColumn;
  const bool evenFirst = (x & 1) == 0;
  const LineRecord& first = evenFirst ? pair.low : pair.high;
  const LineRecord& second = evenFirst ? pair.high : pair.low;
  // Index of column x in its half, and of column x + 1 in the other half.
  const int32_t firstOffset = (x - firstIc - (((x ^ firstIc) & 1) != 0 ? 1 : 0)) / 2;
  const int32_t secondOffset = (x + 1 - firstIc - ((((x + 1) ^ firstIc) & 1) != 0 ? 1 : 0)) / 2;
  const int32_t pairs = (line->width + 1) / 2;
  const int32_t shift = level->outputShift;
  if (SixteenBitLines(level->format)) {
    const int16_t* f = first.Samples16() + firstOffset;
    const int16_t* s = second.Samples16() + secondOffset;
    // The same samples at every SIMD level: the vector forms serve them all.
    Interleave16(line->Samples16(), f, s, pairs, shift);
  } else if (ReversibleLines(level->format)) {
    const int32_t* f = first.Samples32() + firstOffset;
    const int32_t* s = second.Samples32() + secondOffset;
    int32_t* out = line->Samples32();
    for (int32_t i = 0; i < pairs; ++i) {
      out[2 * i] = f[i];
      out[2 * i + 1] = s[i];
    }
  } else {
    const float gain = std::ldexp(1.0f, shift);
    const float* f = first.SamplesFloat() + firstOffset;
    const float* s = second.SamplesFloat() + secondOffset;
    float* out = line->SamplesFloat();
    for (int32_t i = 0; i < pairs; ++i) {
      out[2 * i] = f[i] * gain;
      out[2 * i + 1] = s[i] * gain;
    }
  }
}

void StartLevel(ComponentEngine* level) {
  BindPair(level->pool, level->targetPair);
  BindPair(level->pool, level->belowPair);
  for (int32_t k = 0; k < level->stepCount; ++k) BindPair(level->pool, level->steps[k].stored);
  level->started = true;
}

}  // namespace

void SynthesiseRow(ComponentEngine* level, RowPair* pair) {
  const int32_t y = level->nextRowToSynthesise++;
  pair->row = y;
  if (y > level->lastInterleavedRow) {
    pair->empty = true;
    return;
  }
  pair->empty = false;
  if ((y & 1) == 0) {
    if (level->lower != nullptr) {
      PullLine(level->lower.get(), &pair->low);
    } else {
      PullSource(level->sources[0], &pair->low);
    }
    PullSource(level->sources[1], &pair->high);
  } else {
    PullSource(level->sources[2], &pair->low);
    PullSource(level->sources[3], &pair->high);
  }
  if (!level->singleColumn) {
    SynthesiseHorizontally(level, pair);
  } else if (ReversibleLines(level->format) && (level->firstInterleavedColumn & 1) != 0) {
    HalveSamples(pair->high, SixteenBitLines(level->format));
  }
}

void LiftRows(ComponentEngine* level, int32_t k) {
  const LiftingStep& step = level->steps[k];
  const RowPair* above = step.stored.empty ? &level->belowPair : &step.stored;
  const RowPair* below = level->belowPair.empty ? &step.stored : &level->belowPair;
  if (above->empty || below->empty) return;
  const LineFormat format = level->format;
  LiftSpan(step, format, level->arithmetic, level->targetPair.low.storage, above->low.storage, below->low.storage,
           level->targetPair.low.width);
  LiftSpan(step, format, level->arithmetic, level->targetPair.high.storage, above->high.storage, below->high.storage,
           level->targetPair.high.width);
}

void PullLevelLine(ComponentEngine* level, LineRecord* line) {
  if (level->empty) return;
  if (!level->started) StartLevel(level);
  const int32_t y = level->nextOutputRow;
  // Guard against pulls past the last row: the pipeline would never hold them.
  if (y > level->lastRow) return;
  RowPair& pair = PairOfRow(level, y);
  if (level->singleRow) {
    level->nextRowToSynthesise = y;
    SynthesiseRow(level, &pair);
    if (ReversibleLines(level->format) && (y & 1) != 0) {
      HalveSamples(pair.low, SixteenBitLines(level->format));
      HalveSamples(pair.high, SixteenBitLines(level->format));
    }
  } else {
    // Each iteration moves T two rows on; the bound stops a pipeline that
    // could never hold the row (a row outside the interleaved range).
    const int32_t limit = (level->lastInterleavedRow - level->firstInterleavedRow) / 2 + level->stepCount + 4;
    for (int32_t i = 0; i < limit && !Holds(PairOfRow(level, y), y); ++i) AdvancePipeline(level);
  }
  const RowPair& ready = PairOfRow(level, y);
  if (Holds(ready, y)) OutputRow(level, ready, line);
  level->nextOutputRow = y + 1;
}

}  // namespace txw2
