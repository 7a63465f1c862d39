// SPDX-License-Identifier: BSD-2-Clause
// The walk over tile-parts (ISO/IEC 15444-1 A.4): SOT, the tile-part header up
// to SOD, and the hand-over between tiles whose tile-parts interleave.
#include <memory>

#include "codec/codestream/codestream.h"
#include "codec/codestream/packet_header_stream.h"
#include "codec/codestream/tile_walk.h"
#include "codec/common/result_codes.h"
#include "codec/params/segment_translation.h"

namespace txw2 {
namespace {

constexpr int32_t kSotSegmentBytes = 12;  // marker, Lsot and the 8-byte body

struct SotFields {
  int32_t isot;
  uint32_t psot;
  int32_t tpsot;
  int32_t tnsot;
};

SotFields ParseSot(const uint8_t* body) {
  return SotFields{(body[0] << 8) | body[1],
                   (uint32_t{body[2]} << 24) | (uint32_t{body[3]} << 16) | (uint32_t{body[4]} << 8) | body[5], body[6],
                   body[7]};
}

// Position in the frame (consumed minus the reads made at the end) and the
// frame length, both in the consumed count.
int64_t Position(const ByteSource* source) { return source->consumed - source->overrun; }
int64_t FrameLength(const ByteSource* source) { return Position(source) + BytesLeft(source); }

// Moves on to the SOT after a tile-part whose packets were not all met
// there: skips what is left of it and reads the next marker.
void AdvanceToNextTilePart(Codestream* cs) {
  ByteSource* source = cs->source.get();
  if (source->endOfData || cs->reader->marker == kMarkerSot) return;
  int64_t left = int64_t{cs->tilePartEnd} - Position(source);
  if (left > 0) Skip(source, left);
  ReadMarker(cs->reader.get(), false);
}

// Reads the packets of the other current tile until its tile-part ends (SOT in
// front of a packet), it has none left, or the current tile changes; DEC_OK or
// the packet reader's failure.
[[nodiscard]] int32_t DrainCurrentTile(Codestream* cs) {
  Tile* current = cs->currentTile;
  while (cs->currentTile == current && current->progress != TileProgress::kDone) {
    bool read = false;
    const int32_t result = ReadNextPacket(cs, current, &read);
    if (result != DEC_OK) return result;
    if (!read) break;
  }
  if (cs->currentTile == current) AdvanceToNextTilePart(cs);
  return DEC_OK;
}

// Reads the tile-part header after SOT up to SOD: PPT bodies are collected,
// PLT is passed over, every other segment is translated for tile Isot and
// tile-part TPsot. *opened tells whether SOD was reached; DEC_OK also when the
// data ended in front of it.
[[nodiscard]] int32_t ReadTilePartHeader(Codestream* cs, Tile* tile, const SotFields& sot, bool* opened) {
  *opened = false;
  MarkerReader* reader = cs->reader.get();
  PptCollector collector;
  bool sawPpt = false;
  for (;;) {
    if (!ReadMarker(reader, false)) return cs->source->endOfData ? DEC_OK : DEC_ERR_PARAM;
    if (reader->marker == kMarkerSod) break;
    if (reader->marker == kMarkerPpt) {
      CollectPpt(&collector, reader->segment.get(), reader->segmentLength);
      sawPpt = true;
    } else if (reader->marker != kMarkerPlt) {
      bool hasBody = reader->marker != kMarkerSoc && reader->marker != kMarkerEph;
      translateSegment(cs->parameters.get(), reader->marker, hasBody ? reader->segmentLength : 0, reader->segment.get(),
                       sot.isot, sot.tpsot);
    }
  }
  if (sawPpt) {
    if (tile->headerStream == nullptr) tile->headerStream = std::make_unique<PacketHeaderStream>();
    AppendHeaders(tile->headerStream.get(), &collector);
  }
  ++tile->tilePartsRead;
  cs->currentTile = tile;
  ++cs->tilePartsRead;
  *opened = true;
  return DEC_OK;
}

enum class SotStep { kOpened, kSkipped, kStop };

// Steps 5 to 11 of the walk for the SOT the reader stopped at: *step says
// whether a tile-part was opened, passed over, or the walk stops (with DEC_OK
// when this tile simply gets no more data).
[[nodiscard]] int32_t OpenTilePartAtSot(Codestream* cs, Tile* tile, SotStep* step) {
  *step = SotStep::kStop;
  ByteSource* source = cs->source.get();
  SotFields sot = ParseSot(cs->reader->segment.get());
  if (sot.isot >= static_cast<int32_t>(cs->tiles.size())) return DEC_ERR_PARAM;
  TileEntry& entry = cs->tiles[static_cast<size_t>(sot.isot)];
  if (entry.tile.get() != tile && sot.psot == 0) {
    // The last tile-part of another tile follows: this tile gets no more data.
    FinishTile(cs, tile);
    return DEC_OK;
  }
  int64_t sotStart = Position(source) - kSotSegmentBytes;
  int64_t end = sot.psot == 0 ? FrameLength(source) : sotStart + sot.psot;
  if ((sot.psot != 0 && sot.psot < kSotSegmentBytes) || end > FrameLength(source)) return DEC_ERR_PARAM;
  cs->tilePartEnd = end;

  if (entry.tile == nullptr && !entry.released) {
    // Set-up reads the tile-part header itself: the SOT stays the last marker.
    Tile* created = CreateTile(cs, sot.isot);
    if (created == nullptr || SetUpTile(cs, created) != DEC_OK) return DEC_ERR_PARAM;
    *step = SotStep::kOpened;
    return DEC_OK;
  }
  if (entry.tile == nullptr) {
    // A released tile gets nothing: pass over the tile-part to its end.
    int64_t left = end - Position(source);
    if (left > 0) Skip(source, left);
    ReadMarker(cs->reader.get(), false);
    *step = SotStep::kSkipped;
    return DEC_OK;
  }
  Tile* target = entry.tile.get();
  if (target->tilePartsRead != sot.tpsot) return DEC_ERR_PARAM;
  if (sot.tnsot != 0) {
    if (target->tnsot == 0) {
      target->tnsot = sot.tnsot;
    } else if (target->tnsot != sot.tnsot) {
      return DEC_ERR_PARAM;
    }
  }
  bool opened = false;
  const int32_t result = ReadTilePartHeader(cs, target, sot, &opened);
  if (opened) *step = SotStep::kOpened;
  return result;
}

}  // namespace

int32_t ReadTilePart(Codestream* cs, Tile* tile, bool* open) {
  *open = false;
  if (tile->progress == TileProgress::kDone) return DEC_OK;
  if (tile->tnsot >= 1 && tile->tilePartsRead >= tile->tnsot) {
    FinishTile(cs, tile);
    return DEC_OK;
  }
  for (;;) {
    if (cs->currentTile != nullptr && cs->currentTile != tile) {
      const int32_t drained = DrainCurrentTile(cs);
      if (drained != DEC_OK) return drained;
    }
    cs->currentTile = nullptr;
    cs->tilePartEnd = 0;
    if (cs->source->endOfData) return DEC_OK;
    if (cs->reader->marker != kMarkerSot) return DEC_ERR_PARAM;
    SotStep step = SotStep::kStop;
    const int32_t result = OpenTilePartAtSot(cs, tile, &step);
    if (step == SotStep::kStop) return result;
    if (cs->currentTile == tile) {
      *open = true;
      return DEC_OK;
    }
  }
}

}  // namespace txw2
