// The band interface of block decoding: hands one code-block at a time to
// tier-1 through the codestream's one CodeBlockJob, and takes it back.
#pragma once

#include <cstdint>

namespace txw2 {

struct Band;
struct CodeBlockJob;

// Fills the precinct of code-block (yIndex, xIndex) of the band's grid, then
// the codestream's job with the block's geometry, window and gathered data.
// None with `status` set to the result code when filling failed; else status 1.
// `tilePartsMinusOne`, when given, receives the tile's tile-parts read minus one.
CodeBlockJob* HandOverCodeBlock(Band* band, int32_t yIndex, int32_t xIndex, int32_t* status,
                                int32_t* tilePartsMinusOne = nullptr);
// How many code-blocks of row yIndex from column xIndex on (at most
// maxCount) are empty because the tile reads no more packets and no packet of
// their precincts was read; 0 when the first is not. `windowColumns` receives
// the band-window columns those blocks cover, `windowRows` the window rows of
// the block row. Lets a band pass over the unreached part of a row at once.
int32_t UnreachedBlockRun(const Band* band, int32_t yIndex, int32_t xIndex, int32_t maxCount,
                          int32_t* windowColumns, int32_t* windowRows);
// Block decoding is done with the job's code-block: its chunks go back to the
// pool and its precinct loses one pin.
void CodeBlockDone(Band* band, CodeBlockJob* job);

}  // namespace txw2
