// SPDX-License-Identifier: BSD-2-Clause
#include "codec/blockdec/engine/subband_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/blockdec/entropy/code_block_decoder.h"
#include "codec/codestream/band_handover.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/tile_component.h"
#include "codec/common/result_codes.h"

namespace txw2 {
namespace {

void** BindLineSet(SubbandDecoder* decoder, void** lines) {
  const int64_t bytes = BandLineBytes(decoder->width, decoder->format);
  auto* base = static_cast<uint8_t*>(BindBytes(*decoder->pool, bytes * decoder->blockHeight));
  for (int32_t i = 0; i < decoder->blockHeight; ++i) lines[i] = base + i * bytes;
  return lines;
}

void BindBandLines(SubbandDecoder* decoder) {
  if (decoder->scheduler != nullptr) {
    for (BandRowSlot& slot : decoder->slots) BindLineSet(decoder, slot.lines);
    decoder->lines = decoder->slots[0].lines;
  } else {
    BindLineSet(decoder, decoder->lines);
  }
  decoder->linesBound = true;
}

// Zeros `columns` samples from `firstColumn` on in the first `rows` buffered
// lines, clipped as ConvertBlock clips a block.
void ZeroColumns(SubbandDecoder* decoder, int32_t firstColumn, int32_t columns, int32_t rows) {
  const int32_t count = std::max(0, std::min(columns, decoder->width - firstColumn));
  const int32_t sampleBytes = SampleBytes(decoder->format);
  for (int32_t row = 0; row < std::min(rows, decoder->bufferedRows); ++row) {
    std::memset(static_cast<uint8_t*>(decoder->lines[row]) + int64_t{firstColumn} * sampleBytes, 0,
                static_cast<size_t>(count) * sampleBytes);
  }
}

// Blocks from the row's block i on that no packet reached after the tile
// ended: zeros, as their conversion would write, without a hand-over. Returns
// how many there are, `column` moved past them and `rows` set to the rows written.
int32_t PassUnreached(SubbandDecoder* decoder, int32_t i, int32_t* column, int32_t* rows) {
  int32_t columns = 0;
  const int32_t unreached = UnreachedBlockRun(decoder->band, decoder->blockRow, decoder->firstBlockColumn + i,
                                              decoder->blocksPerRow - i, &columns, rows);
  if (unreached > 0) {
    ZeroColumns(decoder, *column, columns, *rows);
    *column += columns;
    *rows = std::min(*rows, decoder->bufferedRows);
  }
  return unreached;
}

// The one-thread decode of the band's next code-block row: hand-over, decode
// and conversion of each block in turn.
int32_t DecodeRowHere(SubbandDecoder* decoder) {
  int32_t column = 0;
  for (int32_t i = 0; i < decoder->blocksPerRow; ++i) {
    int32_t rows = 0;
    if (const int32_t unreached = PassUnreached(decoder, i, &column, &rows); unreached > 0) {
      i += unreached - 1;
      continue;
    }
    CodeBlockJob* job = nullptr;
    const int32_t handedOver = HandOverCodeBlock(decoder->band, decoder->blockRow, decoder->firstBlockColumn + i, &job);
    if (handedOver != DEC_OK) return handedOver;
    // A block without coding passes converts to zeros whatever its coefficients.
    if (job->passCount > 0) DecodeCodeBlock(job, &decoder->decoder);
    ConvertBlock(decoder, job, column);
    column += job->windowColumns;
    CodeBlockDone(decoder->band, job);
  }
  return DEC_OK;
}

BandRowSlot* SlotOf(SubbandDecoder* decoder, int32_t blockRow) {
  return &decoder->slots[(blockRow - decoder->firstBlockRow) % kBandRingRows];
}

void FillTask(SubbandDecoder* decoder, BandRowSlot* slot, int32_t blockRow, int32_t column, int32_t rows,
              BlockTask* task) {
  const int64_t top = int64_t{blockRow - decoder->firstBlockRow} * decoder->blockHeight;
  task->due = (top << decoder->dueShift) * decoder->dueScale;
  task->conversion = decoder->conversion;
  task->slot = slot;
  task->column = column;
  task->rows = rows;
  task->width = decoder->width;
}

// Hands the blocks of the row `slot` is set up for to the workers, from the
// first one not yet handed, for as long as each one's precinct is complete and
// a task is free. Changes no tier-2 state. Tasks are taken and submitted a
// run of blocks at a time, so the workers' lock is taken twice per run.
void PeekRow(SubbandDecoder* decoder, BandRowSlot* slot) {
  const int32_t x = decoder->firstBlockColumn;
  int32_t ready = 0;
  while (slot->peeked + ready < decoder->blocksPerRow &&
         CodeBlockPeekable(decoder->band, slot->blockRow, x + slot->peeked + ready)) {
    ++ready;
  }
  BlockTask* tasks = ready > 0 ? TakeBlockTasks(decoder->scheduler, ready) : nullptr;
  BlockTask** link = &tasks;
  while (*link != nullptr) {
    BlockTask* task = *link;
    if (!PeekCodeBlock(decoder->band, slot->blockRow, x + slot->peeked, &task->job)) break;
    FillTask(decoder, slot, slot->blockRow, slot->peekColumn, slot->rows, task);
    slot->peekColumn += task->job.windowColumns;
    ++slot->peeked;
    link = &task->next;
  }
  // Tasks the run did not use go back (none when every peek succeeded).
  for (BlockTask* spare = *link; spare != nullptr;) {
    BlockTask* next = spare->next;
    ReturnBlockTask(decoder->scheduler, spare);
    spare = next;
  }
  *link = nullptr;
  SubmitBlockTasks(decoder->scheduler, tasks);
}

// Gives slots to the code-block rows after the one being handed over, as far
// as the ring reaches: a slot is free once the row it held has been read out.
void AssignSlots(SubbandDecoder* decoder) {
  const int32_t lastRow = decoder->blockRow + decoder->blockRowsLeft;  // exclusive
  while (decoder->nextSlotRow < lastRow && decoder->nextSlotRow < decoder->blockRow + kBandRingRows - 1) {
    BandRowSlot* slot = SlotOf(decoder, decoder->nextSlotRow);
    slot->blockRow = decoder->nextSlotRow;
    slot->peeked = 0;
    slot->peekColumn = 0;
    slot->rows = std::min(decoder->blockHeight, decoder->rowsAfterSlots);
    decoder->rowsAfterSlots -= slot->rows;
    ++decoder->nextSlotRow;
  }
}

// Takes ahead, in every band of the decode, what the precincts completed so
// far allow: nearest rows first.
void PeekEveryBand(BlockScheduler* scheduler) {
  for (SubbandDecoder* decoder : scheduler->bands) {
    if (!decoder->ahead || decoder->lines == nullptr) continue;
    // A band not pulled yet takes its lines now: its first row can go to the
    // workers as soon as tier-2 has read its precinct for another band.
    if (!decoder->linesBound) BindBandLines(decoder);
    for (int32_t row = decoder->blockRow; row < decoder->nextSlotRow; ++row) {
      BandRowSlot* slot = SlotOf(decoder, row);
      if (slot->blockRow == row && slot->peeked < decoder->blocksPerRow) PeekRow(decoder, slot);
    }
  }
}

// A hand-over failed in the row being filled, after the blocks before
// `column` went to the workers: from here the band decodes as the one-thread
// decode does, in these lines. That decode has one set of lines, so past
// `column` (and below the converted rows) they must hold what the row before
// left there, or the zeros they started with.
void FallBackToOneThread(SubbandDecoder* decoder, BandRowSlot* slot, int32_t column, int32_t convertedRows) {
  WaitForSlot(decoder->scheduler, slot);
  const BandRowSlot* before =
      decoder->blockRow > decoder->firstBlockRow ? SlotOf(decoder, decoder->blockRow - 1) : nullptr;
  const size_t bytes = static_cast<size_t>(BandLineBytes(decoder->width, decoder->format));
  const size_t kept = static_cast<size_t>(column) * SampleBytes(decoder->format);
  for (int32_t y = 0; y < decoder->blockHeight; ++y) {
    const size_t from = y < convertedRows ? std::min(kept, bytes) : 0;
    auto* to = static_cast<uint8_t*>(slot->lines[y]) + from;
    if (before != nullptr) {
      std::memcpy(to, static_cast<const uint8_t*>(before->lines[y]) + from, bytes - from);
    } else {
      std::memset(to, 0, bytes - from);
    }
  }
  slot->blockRow = -1;
  decoder->ahead = false;
}

// The band's next code-block row with workers: every block is handed over in
// turn; those taken ahead keep their workers' result, the others go to the
// workers now. The row after it is then taken ahead, and this one awaited.
int32_t DecodeRowAhead(SubbandDecoder* decoder) {
  BandRowSlot* slot = SlotOf(decoder, decoder->blockRow);
  decoder->lines = slot->lines;
  int32_t peeked = 0;
  if (slot->blockRow == decoder->blockRow && slot->rows == decoder->bufferedRows) {
    peeked = slot->peeked;
  } else {
    WaitForSlot(decoder->scheduler, slot);  // what it holds is not this row's
  }
  Codestream* codestream = decoder->band->codestream;
  int32_t column = 0;
  int32_t convertedRows = 0;
  for (int32_t i = 0; i < decoder->blocksPerRow; ++i) {
    // Their columns are no task's: the workers write beside them.
    if (const int32_t unreached = PassUnreached(decoder, i, &column, &convertedRows); unreached > 0) {
      i += unreached - 1;
      continue;
    }
    const int32_t x = decoder->firstBlockColumn + i;
    BlockTask* task = nullptr;
    CodeBlockJob* job = &codestream->job;
    if (i >= peeked) {
      task = TakeBlockTask(decoder->scheduler, true);
      job = &task->job;
    }
    const int32_t handedOver = HandOverCodeBlockTo(decoder->band, decoder->blockRow, x, job, task != nullptr);
    if (handedOver != DEC_OK) {
      if (task != nullptr) ReturnBlockTask(decoder->scheduler, task);
      FallBackToOneThread(decoder, slot, column, convertedRows);
      return handedOver;
    }
    convertedRows = std::min(job->windowRows, decoder->bufferedRows);
    if (task != nullptr) FillTask(decoder, slot, decoder->blockRow, column, decoder->bufferedRows, task);
    column += job->windowColumns;
    CodeBlockDone(decoder->band, job);  // the task holds no tier-2 record
    if (task != nullptr) SubmitBlockTask(decoder->scheduler, task);
  }
  slot->blockRow = -1;
  ++decoder->blockRow;
  --decoder->blockRowsLeft;
  AssignSlots(decoder);
  PeekEveryBand(decoder->scheduler);
  WaitForSlot(decoder->scheduler, slot);
  return DEC_OK;
}

// Decodes and converts every code-block of the band's next code-block row.
int32_t DecodeBlockRow(SubbandDecoder* decoder) {
  if (decoder->nextBufferedRow == decoder->bufferedRows) {
    decoder->nextBufferedRow = 0;
    decoder->bufferedRows = std::min(decoder->blockHeight, decoder->rowsLeft);
  }
  if (decoder->blockRowsLeft <= 0) return DEC_OK;
  if (decoder->blocksPerRow > 0) {
    const int32_t result = decoder->ahead ? DecodeRowAhead(decoder) : DecodeRowHere(decoder);
    if (result != DEC_OK) return result;
    if (decoder->ahead) return DEC_OK;  // the row counters moved on with it
  }
  ++decoder->blockRow;
  --decoder->blockRowsLeft;
  return DEC_OK;
}

}  // namespace

int64_t BandLineBytes(int32_t width, LineFormat format) {
  const int64_t bytes = (int64_t{width} + 3) * SampleBytes(format);
  return (bytes + 7) & ~7;
}

std::unique_ptr<SubbandDecoder> CreateSubbandDecoder(Band* band, LinePool* pool, LineFormat format, float scale,
                                                     BlockScheduler* scheduler) {
  auto owned = std::make_unique<SubbandDecoder>();  // freed, line arrays and all, should one fail
  SubbandDecoder* decoder = owned.get();
  decoder->band = band;
  decoder->pool = pool;
  decoder->format = format;
  const bool reversible = ReversibleLines(format);
  decoder->magnitudePlanes = band->magnitudePlanes;
  decoder->codedPlanes = band->codedPlanes;
  decoder->factor = reversible ? 0.0f : band->step * scale;
  decoder->conversion = MakeConversion(decoder->magnitudePlanes, decoder->codedPlanes, format, decoder->factor);
  const Rect& window = BandWindow(band);
  decoder->width = window.width;
  // A code-block row never holds more rows than the window: a band of a few
  // rows buffers a few lines, whatever the nominal code-block height.
  decoder->blockHeight = std::min(band->blockHeight, std::max(window.height, 1));
  decoder->blockRow = band->windowBlocks.firstY;
  decoder->firstBlockRow = band->windowBlocks.firstY;
  decoder->firstBlockColumn = band->windowBlocks.firstX;
  decoder->blockRowsLeft = band->windowBlocks.countY;
  decoder->blocksPerRow = band->windowBlocks.countX;
  decoder->bufferedRows = std::min(FirstBlockRowHeight(band), window.height);
  decoder->nextBufferedRow = 0;
  if (window.width >= 1 && window.height >= 1 && decoder->blockHeight >= 1) {
    decoder->rowsLeft = window.height;
    const int32_t sets = scheduler != nullptr ? kBandRingRows : 1;
    for (int32_t s = 0; s < sets; ++s) {
      ReserveBytes(*pool, BandLineBytes(window.width, format) * decoder->blockHeight);
    }
    if (scheduler != nullptr) {
      ReserveBlockScratch(scheduler, band->blockHeight, band->blockWidth);
      decoder->scheduler = scheduler;
      decoder->ahead = true;
      decoder->dueShift = band->resolution->level;
      decoder->dueScale = band->resolution->tileComponent->yRsiz;
      for (int32_t s = 0; s < kBandRingRows; ++s) {
        decoder->lineArrays[s] = std::make_unique<void*[]>(static_cast<size_t>(decoder->blockHeight));
        decoder->slots[s].lines = decoder->lineArrays[s].get();
      }
      decoder->lines = decoder->slots[0].lines;
      // The first row's slot: its blocks can be taken ahead as soon as
      // another band's hand-over has read their precinct.
      decoder->nextSlotRow = decoder->blockRow;
      decoder->rowsAfterSlots = window.height - decoder->bufferedRows;
      if (decoder->blockRowsLeft > 0) {
        BandRowSlot* first = SlotOf(decoder, decoder->blockRow);
        first->blockRow = decoder->blockRow;
        first->rows = decoder->bufferedRows;
        decoder->nextSlotRow = decoder->blockRow + 1;
      }
      scheduler->bands.push_back(decoder);
    } else {
      decoder->lineArrays[0] = std::make_unique<void*[]>(static_cast<size_t>(decoder->blockHeight));
      decoder->lines = decoder->lineArrays[0].get();
    }
  }
  return owned;
}

void ConvertBlock(SubbandDecoder* decoder, const CodeBlockJob* job, int32_t firstColumn) {
  // A block never delivers more rows than are buffered or more columns than
  // the band window has room for; clip instead of writing past the lines.
  DecodedBlock view = DecodedBlockOf(*job);
  view.windowRows = std::min(view.windowRows, decoder->bufferedRows);
  view.windowColumns = std::max(0, std::min(view.windowColumns, decoder->width - firstColumn));
  ConvertBlockLines(decoder->conversion, view, decoder->lines, firstColumn);
}

int32_t PullBandLine(SubbandDecoder* decoder, LineRecord* line) {
  if (line->width == 0 || decoder->lines == nullptr) return DEC_OK;
  if (!decoder->linesBound) BindBandLines(decoder);
  if (decoder->nextBufferedRow == 0 || decoder->nextBufferedRow == decoder->bufferedRows) {
    const int32_t result = DecodeBlockRow(decoder);
    if (result != DEC_OK) return result;
  }
  const int32_t row = std::min(decoder->nextBufferedRow, decoder->blockHeight - 1);
  const int32_t samples = std::min(line->width, decoder->width);
  std::memcpy(line->storage, decoder->lines[row], static_cast<size_t>(samples) * SampleBytes(decoder->format));
  ++decoder->nextBufferedRow;
  --decoder->rowsLeft;
  if (decoder->ahead) {
    // Workers wrote these lines on other cores: start fetching the next one
    // now, so that its copy, when the engine pulls it, reads from this core's cache.
    if (row + 1 < decoder->bufferedRows) {
      const auto* next = static_cast<const uint8_t*>(decoder->lines[row + 1]);
      const int32_t bytes = samples * SampleBytes(decoder->format);
      for (int32_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(next + offset);
    }
    // Tier-2 may have completed more of the next row's precincts meanwhile.
    BandRowSlot* next = SlotOf(decoder, decoder->blockRow);
    if (next->blockRow == decoder->blockRow && next->peeked < decoder->blocksPerRow) PeekRow(decoder, next);
  }
  return DEC_OK;
}

int32_t SubbandDecoder::PullBand(LineRecord* line) { return PullBandLine(this, line); }

}  // namespace txw2
