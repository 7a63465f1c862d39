// SPDX-License-Identifier: BSD-2-Clause
// The decoder of one subband of a resolution level: hands out the band's
// window one line at a time, decoding one row of code-blocks (through tier-2
// and tier-1) whenever its buffered rows are used up. With a block scheduler
// it keeps a small ring of code-block rows in flight: tier-2 and the
// hand-over stay on the decoding thread, in the order of the one-thread
// decode, while workers decode and convert the blocks, those of the next row
// taken ahead as soon as their precinct is complete.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/blockdec/dequant/dequantise.h"
#include "codec/blockdec/engine/band_source.h"
#include "codec/blockdec/engine/block_scheduler.h"
#include "codec/blockdec/entropy/mq_decoder.h"
#include "codec/common/line_format.h"
#include "codec/common/line_pool.h"

namespace txw2 {

struct Band;
struct CodeBlockJob;

// Code-block rows of a band in flight with a scheduler: the one being read
// out and the two after it, so that a worker held up in a block of the next
// row (descheduled on a busy machine) seldom holds up the decoding thread.
inline constexpr int32_t kBandRingRows = 3;

struct SubbandDecoder final : BandSource {
  MqDecoder decoder;  // the 18 contexts of this band's code-blocks; the first member
  Band* band = nullptr;
  int32_t magnitudePlanes = 0;               // Mb
  int32_t codedPlanes = 0;                   // Mb plus the region-of-interest shift
  LineFormat format = LineFormat::kFixed16;  // of the lines it hands out
  float factor = 0.0f;                       // delta_b x s; 0 for the reversible transform
  BlockConversion conversion;
  int32_t blockRow = 0;  // current code-block row of the band grid
  int32_t firstBlockColumn = 0;
  int32_t blockRowsLeft = 0;
  int32_t blocksPerRow = 0;
  int32_t rowsLeft = 0;     // window rows not yet handed out
  int32_t width = 0;        // window width in samples
  int32_t blockHeight = 0;  // buffered lines: the nominal code-block height, at most the window's
  int32_t bufferedRows = 0;
  int32_t nextBufferedRow = 0;
  LinePool* pool = nullptr;
  bool linesBound = false;
  void** lines = nullptr;  // blockHeight lines of width + 3 samples, from the pool
  // The line-pointer arrays, made at set-up and freed with the decoder: [0]
  // the lines of the one-thread decode, or one per ring slot with a scheduler.
  std::unique_ptr<void*[]> lineArrays[kBandRingRows];

  // Decoding with workers (none: the one-thread decode). After a tier-2
  // failure the band goes on as the one-thread decode does, in the lines it
  // was filling (`ahead` false).
  BlockScheduler* scheduler = nullptr;
  bool ahead = false;
  int32_t firstBlockRow = 0;
  BandRowSlot slots[kBandRingRows];
  int32_t nextSlotRow = 0;     // the first code-block row without a slot yet
  int32_t rowsAfterSlots = 0;  // window rows below the rows that have slots
  // A band row to the component's reference grid, for BlockTask::due: the
  // band's decomposition level and the component's vertical sampling.
  int32_t dueShift = 0;
  int32_t dueScale = 1;

  // The band source of the component engine: PullBandLine.
  int32_t PullBand(LineRecord* line) override;
};

// Sets up the decoder of `band` with scale s, reserving its lines in the pool
// (a ring of them with a scheduler).
std::unique_ptr<SubbandDecoder> CreateSubbandDecoder(Band* band, LinePool* pool, LineFormat format, float scale,
                                                     BlockScheduler* scheduler = nullptr);

// Bytes of the pool one band line of `width` samples takes.
int64_t BandLineBytes(int32_t width, LineFormat format);

// Copies the band's next line into `line` (as wide as the band window);
// returns 1, or the tier-2 result code without writing the line.
int32_t PullBandLine(SubbandDecoder* decoder, LineRecord* line);

// Writes the window of a decoded code-block into the buffered lines at firstColumn.
void ConvertBlock(SubbandDecoder* decoder, const CodeBlockJob* job, int32_t firstColumn);

}  // namespace txw2
