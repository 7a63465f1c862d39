// Reads one packet (one layer of one precinct): what stands in front of it
// (SOP, or an SOT that ends the tile-part), the header of ISO/IEC 15444-1
// B.10, EPH, and the body bytes, which are appended to the streams of the
// included code-blocks.
#pragma once

#include <cstdint>

namespace txw2 {

struct Codestream;
struct Tile;
struct Precinct;

// True when the packet of the precinct's next layer was read. False with
// `result` at DEC_OK when the tile-part ended (SOT) or the data ended, else with
// DEC_ERR_DATA or DEC_ERR_MARKER.
bool ReadPacket(Codestream* codestream, Tile* tile, Precinct* precinct, int32_t* result);

}  // namespace txw2
