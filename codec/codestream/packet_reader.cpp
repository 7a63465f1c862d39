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
// SOT of the next tile-part. False when the packet is not to be read.
bool CheckFront(Codestream* codestream, Tile* tile, Precinct* precinct, int32_t* result) {
  MarkerReader* reader = codestream->reader.get();
  if (!ReadMarker(reader, true)) return true;
  if (reader->marker == kMarkerSot) {
    codestream->currentTile = nullptr;
    return false;
  }
  if (reader->marker == kMarkerSop && tile->sop) {
    if (precinct->empty) return true;
    if (reader->segmentLength < 2) {
      *result = DEC_ERR_MARKER;
      return false;
    }
    const uint32_t nsop = (uint32_t{reader->segment[0]} << 8) | reader->segment[1];
    if (((nsop - static_cast<uint32_t>(tile->packetsRead)) & 0xFFFFu) != 0) {
      *result = DEC_ERR_MARKER;
      return false;
    }
    return true;
  }
  *result = DEC_ERR_MARKER;
  return false;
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
bool ReadPacket(Codestream* codestream, Tile* tile, Precinct* precinct, int32_t* result) {
  if (precinct->nextLayer < 0) return false;
  if (!CheckFront(codestream, tile, precinct, result)) return false;
  ByteSource* source = codestream->source.get();
  if (source->endOfData) {
    EndOfData(codestream, tile, precinct);
    return false;
  }

  // Header: from the packed packet headers when the tile has them.
  ByteSource* headerSource =
      tile->headerStream != nullptr ? HeaderSource(tile->headerStream.get()) : source;
  const bool packed = headerSource != source;
  HeaderBitReader bits;
  StartBitReader(&bits, headerSource);
  int32_t total = 0;
  int32_t status = DEC_OK;
  if (ReadBit(&bits) == 1) {
    const int32_t layer = precinct->nextLayer;
    ForEachBlock(precinct, [&](CodeBlock* block) {
      total += ReadBlockHeader(block, &bits, codestream->chunkPool.get(), layer, &status);
      return status == DEC_OK && !headerSource->endOfData;
    });
  }
  if (headerSource->endOfData) {  // the header ran out of data
    if (!packed) EndOfData(codestream, tile, precinct);
    *result = DEC_ERR_DATA;
    return false;
  }
  if (status != DEC_OK) {
    *result = DEC_ERR_DATA;
    return false;
  }
  EndBitReader(&bits);

  if (tile->eph) {  // ISO/IEC 15444-1 A.8.2: EPH behind the header
    const uint8_t first = ReadByte(headerSource);
    const uint8_t second = ReadByte(headerSource);
    if (headerSource->endOfData) {
      if (packed) {
        *result = DEC_ERR_DATA;
      } else {
        EndOfData(codestream, tile, precinct);
      }
      return false;
    }
    if (first != 0xFF || second != 0x92) {
      *result = DEC_ERR_DATA;
      return false;
    }
  }

  if (total > 0) {
    ForEachBlock(precinct, [&](CodeBlock* block) {
      ReadBlockBody(block, source, codestream->chunkPool.get());
      return true;
    });
    if (source->endOfData) {
      *result = DEC_ERR_DATA;
      return false;
    }
  }
  ++precinct->nextLayer;
  return true;
}

}  // namespace txw2
