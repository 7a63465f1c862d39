// SPDX-License-Identifier: BSD-2-Clause
// The band interface of block decoding: hands one code-block at a time to
// tier-1 through the codestream's one CodeBlockJob, and takes it back.
#pragma once

#include <cstdint>

namespace txw2 {

struct Band;
struct CodeBlockJob;

// Fills the precinct of code-block (yIndex, xIndex) of the band's grid, then
// the codestream's job with the block's geometry, window and gathered data,
// and gives that job in *handed. DEC_OK; or the result code of filling the
// precinct (DEC_ERR_DATA when it gave no precinct, DEC_ERR_PARAM when the
// precinct has no such block) with *handed none.
[[nodiscard]] int32_t HandOverCodeBlock(Band* band, int32_t yIndex, int32_t xIndex, CodeBlockJob** handed);
// The same hand-over into `job` (a job of the caller's instead of the
// codestream's); without `gather` it only pins the precinct, links the block
// and fills the geometry: the caller has the block's coded bytes and pass
// lengths already, in the job PeekCodeBlock filled. On a failure `job` is in
// any state and holds no tier-2 record.
[[nodiscard]] int32_t HandOverCodeBlockTo(Band* band, int32_t yIndex, int32_t xIndex, CodeBlockJob* job, bool gather);
// What the hand-over of code-block (yIndex, xIndex) will give, taken ahead of
// it without changing any tier-2 state: true, with `job` filled as the
// hand-over fills it, when the block's precinct is complete (it reads no more
// packets, so its blocks' data no longer change); false, with `job` in any
// state, otherwise. The hand-over itself must still follow in its turn.
bool PeekCodeBlock(Band* band, int32_t yIndex, int32_t xIndex, CodeBlockJob* job);
// Whether PeekCodeBlock would take code-block (yIndex, xIndex) now, without
// filling a job: lets a band stop before it takes a task for nothing.
bool CodeBlockPeekable(const Band* band, int32_t yIndex, int32_t xIndex);
// How many code-blocks of row yIndex from column xIndex on (at most
// maxCount) are empty because the tile reads no more packets and no packet of
// their precincts was read; 0 when the first is not. `windowColumns` receives
// the band-window columns those blocks cover, `windowRows` the window rows of
// the block row. Lets a band pass over the unreached part of a row at once.
int32_t UnreachedBlockRun(const Band* band, int32_t yIndex, int32_t xIndex, int32_t maxCount, int32_t* windowColumns,
                          int32_t* windowRows);
// Block decoding is done with the job's code-block: its chunks go back to the
// pool and its precinct loses one pin.
void CodeBlockDone(Band* band, CodeBlockJob* job);

}  // namespace txw2
