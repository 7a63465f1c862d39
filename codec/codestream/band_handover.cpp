// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/band_handover.h"

#include <algorithm>

#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/code_block_job.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/gather_segments.h"
#include "codec/codestream/precinct.h"
#include "codec/codestream/tile_component.h"
#include "codec/codestream/tile_walk.h"
#include "codec/common/result_codes.h"

namespace txw2 {

namespace {

// One axis of the code-block rectangle (clipped to the band) and of the part
// of it inside the band window.
void BlockAxis(int32_t anchor, int32_t index, int32_t size, int32_t bandLo, int32_t bandExtent, int32_t windowLo,
               int32_t windowExtent, int32_t* extent, int32_t* first, int32_t* count) {
  const int64_t lo = std::max<int64_t>(anchor + int64_t{index} * size, bandLo);
  const int64_t hi = std::min<int64_t>(anchor + (int64_t{index} + 1) * size, int64_t{bandLo} + bandExtent);
  *extent = static_cast<int32_t>(std::max<int64_t>(hi - lo, 0));
  const int64_t wlo = std::max<int64_t>(lo, windowLo);
  const int64_t whi = std::min<int64_t>(hi, int64_t{windowLo} + windowExtent);
  *first = static_cast<int32_t>(std::max<int64_t>(wlo - lo, 0));
  *count = static_cast<int32_t>(std::max<int64_t>(whi - wlo, 0));
}

void FillJobGeometry(const Band* band, int32_t yIndex, int32_t xIndex, CodeBlockJob* job) {
  BlockAxis(band->anchorY, yIndex, band->blockHeight, band->rect.y0, band->rect.height, band->window.y0,
            band->window.height, &job->height, &job->windowRow, &job->windowRows);
  BlockAxis(band->anchorX, xIndex, band->blockWidth, band->rect.x0, band->rect.width, band->window.x0,
            band->window.width, &job->width, &job->windowColumn, &job->windowColumns);
}

// The precinct-table index of code-block (yIndex, xIndex)'s precinct, or -1
// when the block lies outside the resolution's precincts.
int64_t PrecinctIndexOf(const Band* band, int32_t yIndex, int32_t xIndex) {
  const IndexRange& precincts = band->resolution->precincts;
  const int64_t py = (yIndex >> band->log2BlocksPerPrecinctY) - int64_t{precincts.firstY};
  const int64_t px = (xIndex >> band->log2BlocksPerPrecinctX) - int64_t{precincts.firstX};
  if (py < 0 || px < 0 || py >= precincts.countY || px >= precincts.countX) return -1;
  return py * precincts.countX + px;
}

// True when the tile reads no more packets and the precinct of code-block
// (yIndex, xIndex) has no record and never had one: no packet of it was read.
bool NoPacketCanReach(const Band* band, int32_t yIndex, int32_t xIndex) {
  const Resolution* resolution = band->resolution;
  if (resolution->tileComponent->tile->progress != TileProgress::kDone) return false;
  const int64_t index = PrecinctIndexOf(band, yIndex, xIndex);
  if (index < 0) return false;  // FillPrecinct reports it
  return resolution->precinctTable.Peek(index).state == PrecinctState::kNotCreated;
}

// What a job needs of the block's band and place, whether or not it has data:
// its geometry, coding style, band, coded planes and resolution level.
void FillJobInput(const Band* band, int32_t yIndex, int32_t xIndex, uint32_t modes, CodeBlockJob* job) {
  FillJobGeometry(band, yIndex, xIndex, job);
  job->style = static_cast<uint8_t>(modes);
  job->band = band->b;
  job->codedPlanes = band->codedPlanes;
  job->level = band->resolution->level;
}

// The code-block (yIndex, xIndex) inside its precinct, or none when the
// precinct holds no such block.
CodeBlock* BlockOf(const Band* band, const Precinct* precinct, int32_t yIndex, int32_t xIndex) {
  const PrecinctBand& pb = precinct->bands[band->b - band->resolution->firstBand];
  const int32_t u = yIndex - pb.blocks.firstY;
  const int32_t v = xIndex - pb.blocks.firstX;
  if (u < 0 || v < 0 || u >= pb.blocks.countY || v >= pb.blocks.countX) return nullptr;
  return &pb.blockArray[u * pb.blocks.countX + v];
}

// The block's coded bytes and pass lengths. Reads tier-2 state only.
void GatherJob(CodeBlock* block, const Precinct* precinct, CodeBlockJob* job) {
  if (block->firstChunk != nullptr) {
    GatherSegments(job, block, precinct->layersWanted);
  } else {  // never included, or its data was dropped
    job->missingPlanes = block->zeroPlanes;
    job->passCount = 0;
  }
}

}  // namespace

int32_t UnreachedBlockRun(const Band* band, int32_t yIndex, int32_t xIndex, int32_t maxCount, int32_t* windowColumns,
                          int32_t* windowRows) {
  *windowColumns = 0;
  *windowRows = 0;
  const Resolution* resolution = band->resolution;
  if (resolution->tileComponent->tile->progress != TileProgress::kDone || maxCount <= 0) return 0;
  const IndexRange& precincts = resolution->precincts;
  const int64_t index = PrecinctIndexOf(band, yIndex, xIndex);
  if (index < 0) return 0;
  const int64_t px = index % precincts.countX;
  const int64_t unreached = resolution->precinctTable.UnwrittenRun(index, precincts.countX - px);
  if (unreached == 0) return 0;
  // Blocks up to the first one of the precinct behind the unreached run.
  const int64_t end = (px + unreached + precincts.firstX) << band->log2BlocksPerPrecinctX;
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(end - xIndex, maxCount));
  int32_t unused = 0;
  BlockAxis(band->anchorY, yIndex, band->blockHeight, band->rect.y0, band->rect.height, band->window.y0,
            band->window.height, &unused, &unused, windowRows);
  // The run's blocks are adjacent: their window columns are the window's part
  // of the span from the first block's left edge to the last one's right edge.
  const int64_t lo =
      std::max<int64_t>({band->anchorX + int64_t{xIndex} * band->blockWidth, band->rect.x0, band->window.x0});
  const int64_t hi =
      std::min<int64_t>({band->anchorX + (int64_t{xIndex} + count) * band->blockWidth,
                         int64_t{band->rect.x0} + band->rect.width, int64_t{band->window.x0} + band->window.width});
  *windowColumns = static_cast<int32_t>(std::max<int64_t>(hi - lo, 0));
  return count;
}

int32_t HandOverCodeBlock(Band* band, int32_t yIndex, int32_t xIndex, CodeBlockJob** handed) {
  CodeBlockJob* job = &band->codestream->job;
  const int32_t result = HandOverCodeBlockTo(band, yIndex, xIndex, job, true);
  *handed = result == DEC_OK ? job : nullptr;
  return result;
}

int32_t HandOverCodeBlockTo(Band* band, int32_t yIndex, int32_t xIndex, CodeBlockJob* job, bool gather) {
  Codestream* codestream = band->codestream;
  Resolution* resolution = band->resolution;
  if (NoPacketCanReach(band, yIndex, xIndex)) {
    // Its precinct was never read and the tile has ended: the block is empty,
    // and no precinct record is made for it (a picture declared with millions
    // of precincts costs work only for those its data holds).
    FillJobInput(band, yIndex, xIndex, resolution->tileComponent->modes, job);
    job->block = nullptr;
    job->precinct = nullptr;
    job->missingPlanes = 0;
    job->passCount = 0;
    return DEC_OK;
  }
  Precinct* precinct = nullptr;
  const int32_t filled = FillPrecinct(codestream, band, yIndex, xIndex, &precinct);
  if (precinct == nullptr) return filled == DEC_OK ? DEC_ERR_DATA : filled;
  CodeBlock* block = BlockOf(band, precinct, yIndex, xIndex);
  if (block == nullptr) return DEC_ERR_PARAM;
  FillJobInput(band, yIndex, xIndex, block->modes, job);
  job->block = block;
  job->precinct = precinct;
  if (gather) GatherJob(block, precinct, job);
  return DEC_OK;
}

namespace {

// The precinct of code-block (yIndex, xIndex) when it takes no more packets
// and the hand-over would use it as it stands (not finished or cached, which
// it would pin again); else none.
const Precinct* PeekablePrecinct(const Band* band, int32_t yIndex, int32_t xIndex) {
  if (band->codestream->source == nullptr) return nullptr;
  const int64_t index = PrecinctIndexOf(band, yIndex, xIndex);
  if (index < 0) return nullptr;
  const PrecinctEntry& entry = band->resolution->precinctTable.Peek(index);
  const Precinct* precinct = entry.record;
  // A complete precinct takes no more packets: all its layers are read, or
  // its tile has ended.
  if (entry.state != PrecinctState::kValid || precinct == nullptr || !precinct->complete || precinct->finished ||
      precinct->cached) {
    return nullptr;
  }
  return precinct;
}

}  // namespace

bool CodeBlockPeekable(const Band* band, int32_t yIndex, int32_t xIndex) {
  const Precinct* precinct = PeekablePrecinct(band, yIndex, xIndex);
  return precinct != nullptr && BlockOf(band, precinct, yIndex, xIndex) != nullptr;
}

bool PeekCodeBlock(Band* band, int32_t yIndex, int32_t xIndex, CodeBlockJob* job) {
  const Precinct* precinct = PeekablePrecinct(band, yIndex, xIndex);
  if (precinct == nullptr) return false;
  CodeBlock* block = BlockOf(band, precinct, yIndex, xIndex);
  if (block == nullptr) return false;
  FillJobInput(band, yIndex, xIndex, block->modes, job);
  GatherJob(block, precinct, job);
  job->block = nullptr;
  job->precinct = nullptr;
  return true;
}

void CodeBlockDone(Band* band, CodeBlockJob* job) {
  CodeBlock* block = job->block;
  Precinct* precinct = job->precinct;
  if (block == nullptr || precinct == nullptr) return;
  Codestream* codestream = band->codestream;
  ReturnChain(codestream->chunkPool.get(), block->firstChunk);
  block->firstChunk = nullptr;
  block->cursorChunk = nullptr;
  block->cursorOffset = 0;
  block->passes = kPassesDropped;  // packets still to come for it are parsed and dropped
  job->block = nullptr;
  job->precinct = nullptr;
  if (precinct->pins > 0 && --precinct->pins == 0) FinishPrecinct(codestream, precinct);
}

}  // namespace txw2
