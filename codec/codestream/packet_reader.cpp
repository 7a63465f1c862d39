// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/packet_reader.h"

#include "codec/codestream/byte_source.h"
#include "codec/codestream/code_block_header.h"
#include "codec/codestream/codestream.h"
#include "codec/codestream/header_bit_reader.h"
#include "codec/codestream/marker_reader.h"
#include "codec/codestream/packet_header_stream.h"
#include "codec/codestream/tile_component.h"
#include "codec/codestream/tile_walk.h"
#include "codec/common/result_codes.h"

namespace txw2 {

namespace {

// The data ended in front of or inside the packet: the tile gets no more
// packets, and a precinct that never got a layer (finishing marks it empty)
// will get none. Finishing may release the precinct and, for a tile the front
// end gave up, destroy the tile, so neither is touched afterwards.
void EndOfData(Codestream* codestream, Tile* tile, Precinct* precinct) {
  if (precinct->nextLayer == 0 && precinct->layersRead == 0 && !precinct->complete) {
    precinct->nextLayer = -1;
  }
  FinishTile(codestream, tile);
}

// What stands in front of the packet: nothing (the usual case), SOP, or the
// SOT of the next tile-part. *packetFollows is false when the packet is not to
// be read: after SOT (DEC_OK) or a marker that does not belong there.
[[nodiscard]] int32_t CheckFront(Codestream* codestream, Tile* tile, Precinct* precinct, bool* packetFollows) {
  *packetFollows = false;
  MarkerReader* reader = codestream->reader.get();
  if (!ReadMarker(reader, true)) {
    *packetFollows = true;
    return DEC_OK;
  }
  if (reader->marker == kMarkerSot) {
    codestream->currentTile = nullptr;
    return DEC_OK;
  }
  if (reader->marker != kMarkerSop || !tile->sop) return DEC_ERR_MARKER;
  if (!precinct->empty) {
    if (reader->segmentLength < 2) return DEC_ERR_MARKER;
    const uint32_t nsop = (uint32_t{reader->segment[0]} << 8) | reader->segment[1];
    if (((nsop - static_cast<uint32_t>(tile->packetsRead)) & 0xFFFFu) != 0) return DEC_ERR_MARKER;
  }
  *packetFollows = true;
  return DEC_OK;
}

template <class Fn>
bool ForEachBlock(Precinct* precinct, Fn&& fn) {
  const Resolution* resolution = precinct->resolution;
  for (int32_t i = 0; i <= resolution->lastBand - resolution->firstBand; ++i) {
    PrecinctBand& pb = precinct->bands[i];
    const int32_t leaves = pb.blocks.countY * pb.blocks.countX;
    for (int32_t k = 0; k < leaves; ++k) {
      if (!fn(&pb.blockArray[k])) return false;
    }
  }
  return true;
}

}  // namespace

// ISO/IEC 15444-1 B.9, B.10: one packet of the precinct's next layer.
int32_t ReadPacket(Codestream* codestream, Tile* tile, Precinct* precinct, bool* read) {
  *read = false;
  if (precinct->nextLayer < 0) return DEC_OK;
  bool packetFollows = false;
  const int32_t front = CheckFront(codestream, tile, precinct, &packetFollows);
  if (!packetFollows) return front;
  ByteSource* source = codestream->source.get();
  if (source->endOfData) {
    EndOfData(codestream, tile, precinct);
    return DEC_OK;
  }

  // Header: from the packed packet headers when the tile has them.
  ByteSource* headerSource = tile->headerStream != nullptr ? HeaderSource(tile->headerStream.get()) : source;
  const bool packed = headerSource != source;
  HeaderBitReader bits;
  StartBitReader(&bits, headerSource);
  int32_t total = 0;
  int32_t status = DEC_OK;
  if (ReadBit(&bits) == 1) {
    const int32_t layer = precinct->nextLayer;
    ForEachBlock(precinct, [&](CodeBlock* block) {
      int32_t bodyBytes = 0;
      status = ReadBlockHeader(block, &bits, codestream->chunkPool.get(), layer, &bodyBytes);
      total += bodyBytes;
      return status == DEC_OK && !headerSource->endOfData;
    });
  }
  if (headerSource->endOfData) {  // the header ran out of data
    if (!packed) EndOfData(codestream, tile, precinct);
    return DEC_ERR_DATA;
  }
  if (status != DEC_OK) return DEC_ERR_DATA;
  EndBitReader(&bits);

  if (tile->eph) {  // ISO/IEC 15444-1 A.8.2: EPH behind the header
    const uint8_t first = ReadByte(headerSource);
    const uint8_t second = ReadByte(headerSource);
    if (headerSource->endOfData) {
      if (packed) return DEC_ERR_DATA;
      EndOfData(codestream, tile, precinct);
      return DEC_OK;
    }
    if (first != 0xFF || second != 0x92) return DEC_ERR_DATA;
  }

  if (total > 0) {
    ForEachBlock(precinct, [&](CodeBlock* block) {
      ReadBlockBody(block, source, codestream->chunkPool.get());
      return true;
    });
    if (source->endOfData) return DEC_ERR_DATA;
  }
  ++precinct->nextLayer;
  *read = true;
  return DEC_OK;
}

}  // namespace txw2
