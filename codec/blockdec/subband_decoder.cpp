/*
 * Hands out the samples of a band's window one line at a time, decoding a whole code-block row
 * whenever the buffered lines run out. CreateSubbandDecoder sizes the line buffer and reserves its
 * bytes, and the first PullBandLine binds them. Each pull copies one buffered line; before the
 * first line of a code-block row it runs DecodeBlockRow, which fills the lines block by block from
 * left to right. The row counters in SubbandDecoder tie the two together, so lines come out
 * strictly from top to bottom.
 */
#include "codec/blockdec/subband_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/blockdec/code_block_decoder.h"
#include "codec/codestream/band_handover.h"
#include "codec/codestream/tile_component.h"
#include "codec/common/result_codes.h"

namespace txw2 {
namespace {

int32_t SampleBytes(bool sixteenBit) { return sixteenBit ? 2 : 4; }

// Carves one pool allocation into blockHeight lines of equal stride. The size must stay equal to
// the amount CreateSubbandDecoder reserves.
void BindBandLines(SubbandDecoder* decoder) {
  const int64_t bytes = BandLineBytes(decoder->width, decoder->sixteenBit);
  auto* base = static_cast<uint8_t*>(BindBytes(*decoder->pool, bytes * decoder->blockHeight));
  for (int32_t i = 0; i < decoder->blockHeight; ++i) decoder->lines[i] = base + i * bytes;
  decoder->linesBound = true;
}

// Zeros `columns` samples from `firstColumn` on in the first `rows` buffered
// lines, clipped as ConvertBlock clips a block.
void ZeroColumns(SubbandDecoder* decoder, int32_t firstColumn, int32_t columns, int32_t rows) {
  // A run starting at column 96 of a 100-sample band clears at most 4 samples, however wide its
  // blocks are.
  const int32_t count = std::max(0, std::min(columns, decoder->width - firstColumn));
  const int32_t sampleBytes = SampleBytes(decoder->sixteenBit);
  for (int32_t row = 0; row < std::min(rows, decoder->bufferedRows); ++row) {
    std::memset(static_cast<uint8_t*>(decoder->lines[row]) + int64_t{firstColumn} * sampleBytes, 0,
                static_cast<size_t>(count) * sampleBytes);
  }
}

// Decodes and converts every code-block of the band's next code-block row.
int32_t DecodeBlockRow(SubbandDecoder* decoder) {
  // False on the first call, which keeps the height set at creation. With 100 window rows, a
  // blockHeight of 64 and a first row of 20, the later rows buffer min(64, 80) = 64 and then
  // min(64, 16) = 16 lines.
  if (decoder->nextBufferedRow == decoder->bufferedRows) {
    decoder->nextBufferedRow = 0;
    decoder->bufferedRows = std::min(decoder->blockHeight, decoder->rowsLeft);
  }
  if (decoder->blockRowsLeft <= 0) return DEC_OK;
  if (decoder->blocksPerRow > 0) {
    int32_t column = 0;
    for (int32_t i = 0; i < decoder->blocksPerRow; ++i) {
      int32_t columns = 0;
      int32_t rows = 0;
      const int32_t unreached = UnreachedBlockRun(decoder->band, decoder->blockRow, decoder->firstBlockColumn + i,
                                                  decoder->blocksPerRow - i, &columns, &rows);
      if (unreached > 0) {  // empty blocks: zeros, as their conversion would write
        ZeroColumns(decoder, column, columns, rows);
        column += columns;
        // The loop's own increment supplies the last step: a run of 3 found at i = 2 sets i to 4,
        // and the next pass starts at 5.
        i += unreached - 1;
        continue;
      }
      int32_t status = DEC_OK;
      CodeBlockJob* job =
          HandOverCodeBlock(decoder->band, decoder->blockRow, decoder->firstBlockColumn + i, &status);
      // A missing job with an OK status would otherwise pass for success, so it becomes
      // DEC_ERR_DATA.
      if (job == nullptr || status != DEC_OK) return job == nullptr && status == DEC_OK ? DEC_ERR_DATA : status;
      // A block without coding passes converts to zeros whatever its coefficients.
      if (job->passCount > 0) DecodeCodeBlock(job, &decoder->decoder);
      ConvertBlock(decoder, job, column);
      // Read before CodeBlockDone gives the job back.
      column += job->windowColumns;
      CodeBlockDone(decoder->band, job);
    }
  }
  // Reached only when every block succeeded. After an error nextBufferedRow is still 0, so another
  // pull starts the same code-block row again.
  ++decoder->blockRow;
  --decoder->blockRowsLeft;
  return DEC_OK;
}

}  // namespace

// Line stride: three spare samples, then rounded up to a multiple of 8 bytes. Six 16-bit samples
// give (6 + 3) x 2 = 18, hence 24.
int64_t BandLineBytes(int32_t width, bool sixteenBit) {
  const int64_t bytes = (int64_t{width} + 3) * SampleBytes(sixteenBit);
  return (bytes + 7) & ~7;
}

SubbandDecoder* CreateSubbandDecoder(Band* band, LinePool* pool, bool sixteenBit, bool reversible,
                                     float scale) {
  auto owned = std::make_unique<SubbandDecoder>();  // freed should its lines fail
  SubbandDecoder* decoder = owned.get();
  decoder->band = band;
  decoder->pool = pool;
  decoder->sixteenBit = sixteenBit;
  decoder->reversible = reversible;
  decoder->magnitudePlanes = band->magnitudePlanes;
  decoder->codedPlanes = band->codedPlanes;
  decoder->factor = reversible ? 0.0f : band->step * scale;
  decoder->conversion = MakeConversion(decoder->magnitudePlanes, decoder->codedPlanes, reversible,
                                       sixteenBit, decoder->factor);
  const Rect& window = BandWindow(band);
  decoder->width = window.width;
  // A code-block row never holds more rows than the window: a band of a few
  // rows buffers a few lines, whatever the nominal code-block height.
  decoder->blockHeight = std::min(band->blockHeight, std::max(window.height, 1));
  decoder->blockRow = band->windowBlocks.firstY;
  decoder->firstBlockColumn = band->windowBlocks.firstX;
  decoder->blockRowsLeft = band->windowBlocks.countY;
  decoder->blocksPerRow = band->windowBlocks.countX;
  decoder->bufferedRows = std::min(FirstBlockRowHeight(band), window.height);
  decoder->nextBufferedRow = 0;
  // For an empty window lines stays null, which PullBandLine takes as nothing to deliver.
  if (window.width >= 1 && window.height >= 1 && decoder->blockHeight >= 1) {
    decoder->rowsLeft = window.height;
    ReserveBytes(*pool, BandLineBytes(window.width, sixteenBit) * decoder->blockHeight);
    decoder->lines = new void*[static_cast<size_t>(decoder->blockHeight)]();
  }
  return owned.release();
}

// Frees the array of line pointers but not the samples they point to, which were bound from the
// pool.
void DestroySubbandDecoder(SubbandDecoder* decoder) {
  if (decoder == nullptr) return;
  delete[] decoder->lines;
  delete decoder;
}

void ConvertBlock(SubbandDecoder* decoder, const CodeBlockJob* job, int32_t firstColumn) {
  // A block never delivers more rows than are buffered or more columns than
  // the band window has room for; clip instead of writing past the lines.
  DecodedBlock view = DecodedBlockOf(*job);
  // Clips only the local view; the job keeps its full window size, by which DecodeBlockRow
  // advances its column.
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
  // A line wider than the band keeps its old content beyond the copied samples.
  std::memcpy(line->storage, decoder->lines[row],
              static_cast<size_t>(samples) * SampleBytes(decoder->sixteenBit));
  ++decoder->nextBufferedRow;
  --decoder->rowsLeft;
  return DEC_OK;
}

}  // namespace txw2
