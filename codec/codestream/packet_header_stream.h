// SPDX-License-Identifier: BSD-2-Clause
// Packed packet headers of a tile: the PPT bodies of its tile-parts, in the
// order of their Zppt indices, readable as a ByteSource.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/codestream/byte_source.h"

namespace txw2 {

struct Tile;

// `source` reads the collected bytes exactly as the codestream source reads the
// frame (cursor, consumed, endOfData, PushBack). Appending the headers of a later
// tile-part keeps the read position: the source is re-pointed at the grown
// storage by offset.
struct PacketHeaderStream {
  std::vector<uint8_t> bytes;
  ByteSource source;
};

// The PPT segments of one tile-part header, kept until SOD.
struct PptCollector {
  struct Piece {
    uint8_t zppt;
    std::vector<uint8_t> body;  // Ippt bytes
  };
  std::vector<Piece> pieces;
};

// Keeps a PPT segment body (Zppt, then Ippt). A body without its Zppt byte is
// ignored.
void CollectPpt(PptCollector* collector, const uint8_t* body, int32_t length);

// Appends the collected headers in Zppt order (stable for equal indices).
void AppendHeaders(PacketHeaderStream* stream, PptCollector* collector);

// The source the packet reader takes header bytes from.
inline ByteSource* HeaderSource(PacketHeaderStream* stream) { return &stream->source; }

// Frees the tile's packet header stream, if any.
void DestroyHeaderStream(Tile* tile);

}  // namespace txw2
