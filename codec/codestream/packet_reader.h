// SPDX-License-Identifier: BSD-2-Clause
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

// Reads the packet of the precinct's next layer; *read tells whether it was
// read. DEC_OK also when the tile-part ended (SOT) or the data ended, else
// DEC_ERR_DATA or DEC_ERR_MARKER.
[[nodiscard]] int32_t ReadPacket(Codestream* codestream, Tile* tile, Precinct* precinct, bool* read);

}  // namespace txw2
