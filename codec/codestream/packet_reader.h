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
// `result` at 1 when the tile-part ended (SOT) or the data ended, else with
// -533 or -539.
bool ReadPacket(Codestream* codestream, Tile* tile, Precinct* precinct, int32_t* result);

}  // namespace txw2
