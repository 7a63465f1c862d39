// SPDX-License-Identifier: BSD-2-Clause
// Test-side frame surgery: finds every packet of a single-tile-part frame with
// tier-2's own reader (header and body boundaries included), and rebuilds the
// frame with its packet headers packed into PPT segments or its packets put in
// the order of a list of progression order changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "codec/codestream/packet_iterator.h"
#include "codec/codestream/packet_reader.h"
#include "codec/codestream/precinct.h"
#include "tests/codestream/tier2_walk.h"
#include "tests/support/frame_bytes.h"

namespace txw2::test {

struct PacketSpan {
  int32_t component, resolution, yIndex, xIndex, layer;
  int32_t start;      // first byte (SOP included)
  int32_t headerEnd;  // first body byte
  int32_t end;
  int64_t y, x;  // precinct origin on the reference grid, clipped to the tile
};

struct FrameLayout {
  std::vector<uint8_t> header;  // tile-part header segments between SOT and SOD
  int32_t firstPacket = 0;      // offset of the first packet byte
  std::vector<PacketSpan> packets;
  std::vector<int32_t> levels;  // N per component
  bool ok = false;
};

inline int32_t Offset(const ByteSource* s) { return s->consumed - s->overrun; }

inline int32_t StoredBytes(Precinct* precinct) {
  int32_t total = 0;
  const Resolution* r = precinct->resolution;
  for (int32_t i = 0; i <= r->lastBand - r->firstBand; ++i) {
    const PrecinctBand& pb = precinct->bands[i];
    for (int32_t k = 0; k < pb.blocks.countY * pb.blocks.countX; ++k) {
      // Before its first inclusion a leaf's data length field is a tree state.
      if (pb.blockArray[k].lblock != 0) total += pb.blockArray[k].dataLength;
    }
  }
  return total;
}

// Reads every packet of tile 0 in codestream order, outside the on-demand walk.
inline FrameLayout ScanFrame(const std::vector<uint8_t>& frame, const FrameDescriptor& descriptor) {
  FrameLayout layout;
  std::unique_ptr<Codestream> owned;
  if (OpenForTier2(frame.data(), descriptor, &owned) != DEC_OK) return layout;
  Codestream* cs = owned.get();
  Tile* tile = FetchTile(cs, 0, 0);
  if (tile == nullptr) return layout;
  layout.firstPacket = Offset(cs->source.get());
  // SOT segment is 12 bytes; the header runs up to the SOD marker.
  layout.header.assign(frame.begin() + 12, frame.begin() + layout.firstPacket - 2);
  for (int32_t c = 0; c < tile->componentCount; ++c) layout.levels.push_back(tile->components[c].levels);
  bool failed = false;
  while (tile->progress != TileProgress::kDone && !failed) {
    PacketPosition position;
    if (!NextPacket(tile->iterator.get(), &position)) break;
    Precinct* precinct = GetPrecinct(cs, position.resolution, position.yIndex, position.xIndex);
    const int32_t before = StoredBytes(precinct);
    PacketSpan span{};
    span.component = position.resolution->tileComponent->component;
    span.resolution = position.resolution->r;
    span.yIndex = position.yIndex;
    span.xIndex = position.xIndex;
    span.layer = precinct->layersRead;
    span.start = Offset(cs->source.get());
    const TileComponent* tc = position.resolution->tileComponent;
    const Resolution* res = position.resolution;
    const int shift = tc->levels - res->r;
    span.y = std::max<int64_t>(
        ((int64_t{res->precincts.firstY} + span.yIndex) * res->precinctHeight << shift) * tc->yRsiz, tile->y0);
    span.x = std::max<int64_t>(
        ((int64_t{res->precincts.firstX} + span.xIndex) * res->precinctWidth << shift) * tc->xRsiz, tile->x0);
    bool read = false;
    if (ReadPacket(cs, tile, precinct, &read) != DEC_OK || !read) {
      failed = true;
      break;
    }
    span.end = Offset(cs->source.get());
    span.headerEnd = span.end - (StoredBytes(precinct) - before);
    layout.packets.push_back(span);
    CountPacket(cs, tile, precinct);
  }
  layout.ok = !failed && tile->packetsRead == tile->packetCount &&
              Offset(cs->source.get()) == static_cast<int32_t>(frame.size());
  ReleaseTile(cs, tile);
  return layout;
}

inline void SetPsot(std::vector<uint8_t>* frame, size_t sotAt) {
  const uint32_t psot = static_cast<uint32_t>(frame->size() - sotAt);
  (*frame)[sotAt + 6] = static_cast<uint8_t>(psot >> 24);
  (*frame)[sotAt + 7] = static_cast<uint8_t>(psot >> 16);
  (*frame)[sotAt + 8] = static_cast<uint8_t>(psot >> 8);
  (*frame)[sotAt + 9] = static_cast<uint8_t>(psot);
}

// The frame with its packet headers (EPH included) moved into PPT segments
// of at most `pieceBytes` bytes each; SOP markers and bodies stay in place.
inline std::vector<uint8_t> PackHeaders(const std::vector<uint8_t>& frame, const FrameLayout& layout,
                                        size_t pieceBytes) {
  std::vector<uint8_t> headers, bodies;
  for (const PacketSpan& p : layout.packets) {
    int32_t headerStart = p.start;
    if (frame[p.start] == 0xFF && frame[p.start + 1] == 0x91) {
      bodies.insert(bodies.end(), frame.begin() + p.start, frame.begin() + p.start + 6);
      headerStart += 6;
    }
    headers.insert(headers.end(), frame.begin() + headerStart, frame.begin() + p.headerEnd);
    bodies.insert(bodies.end(), frame.begin() + p.headerEnd, frame.begin() + p.end);
  }
  std::vector<uint8_t> out;
  Append(&out, Sot(0, 0, 0, 1));
  out.insert(out.end(), layout.header.begin(), layout.header.end());
  int zppt = 0;
  for (size_t at = 0; at < headers.size(); at += pieceBytes) {
    const size_t n = std::min(pieceBytes, headers.size() - at);
    PutBe(&out, 0xFF61, 2);
    PutBe(&out, static_cast<uint32_t>(n + 3), 2);
    out.push_back(static_cast<uint8_t>(zppt++));
    out.insert(out.end(), headers.begin() + static_cast<long>(at), headers.begin() + static_cast<long>(at + n));
  }
  PutBe(&out, 0xFF93, 2);
  out.insert(out.end(), bodies.begin(), bodies.end());
  SetPsot(&out, 0);
  return out;
}

struct PocEntry {
  int rs, cs, le, re, ce, order;
};

// Packet order of a list of progression order changes (ISO/IEC 15444-1
// A.6.6, B.12), written as sorting rather than loops: within a volume the
// packets not yet sent are sorted by the order's key.
inline std::vector<PacketSpan> PocOrder(const FrameLayout& layout, const std::vector<PocEntry>& pocs,
                                        std::vector<size_t>* volumeEnds) {
  std::vector<PacketSpan> out;
  std::set<std::tuple<int, int, int, int, int>> sent;
  for (const PocEntry& e : pocs) {
    std::vector<PacketSpan> volume;
    for (const PacketSpan& p : layout.packets) {
      if (p.resolution < e.rs || p.resolution >= e.re || p.component < e.cs || p.component >= e.ce || p.layer >= e.le ||
          sent.count({p.component, p.resolution, p.yIndex, p.xIndex, p.layer})) {
        continue;
      }
      volume.push_back(p);
    }
    auto key = [&e](const PacketSpan& p) {
      const int64_t c = p.component, r = p.resolution, l = p.layer;
      const int64_t index = int64_t{p.yIndex} * 4096 + p.xIndex;
      switch (e.order) {
        case 0:
          return std::make_tuple(l, r, c, index, int64_t{0});
        case 1:
          return std::make_tuple(r, l, c, index, int64_t{0});
        case 2:
          return std::make_tuple(r, p.y, p.x, c, l);
        case 3:
          return std::make_tuple(p.y, p.x, c, r, l);
        default:
          return std::make_tuple(c, p.y, p.x, r, l);
      }
    };
    std::stable_sort(volume.begin(), volume.end(),
                     [&key](const PacketSpan& a, const PacketSpan& b) { return key(a) < key(b); });
    for (const PacketSpan& p : volume) {
      sent.insert({p.component, p.resolution, p.yIndex, p.xIndex, p.layer});
      out.push_back(p);
    }
    volumeEnds->push_back(out.size());
  }
  return out;
}

inline void PutPoc(std::vector<uint8_t>* out, const std::vector<PocEntry>& entries) {
  PutBe(out, 0xFF5F, 2);
  PutBe(out, static_cast<uint32_t>(2 + 7 * entries.size()), 2);
  for (const PocEntry& e : entries) {
    out->push_back(static_cast<uint8_t>(e.rs));
    out->push_back(static_cast<uint8_t>(e.cs));
    PutBe(out, static_cast<uint32_t>(e.le), 2);
    out->push_back(static_cast<uint8_t>(e.re));
    out->push_back(static_cast<uint8_t>(e.ce));
    out->push_back(static_cast<uint8_t>(e.order));
  }
}

// The frame's packets in the order of `pocs`; with `split` the entries after
// the first go into a second tile-part, each tile-part carrying its own POC.
inline std::vector<uint8_t> ReorderByPoc(const std::vector<uint8_t>& frame, const FrameLayout& layout,
                                         const std::vector<PocEntry>& pocs, bool split) {
  std::vector<size_t> ends;
  const std::vector<PacketSpan> order = PocOrder(layout, pocs, &ends);
  std::vector<uint8_t> out;
  const size_t firstCount = split ? ends[0] : order.size();
  Append(&out, Sot(0, 0, 0, split ? 2 : 1));
  out.insert(out.end(), layout.header.begin(), layout.header.end());
  PutPoc(&out, split ? std::vector<PocEntry>{pocs[0]} : pocs);
  PutBe(&out, 0xFF93, 2);
  for (size_t i = 0; i < firstCount; ++i) {
    out.insert(out.end(), frame.begin() + order[i].start, frame.begin() + order[i].end);
  }
  SetPsot(&out, 0);
  if (split) {
    const size_t sotAt = out.size();
    Append(&out, Sot(0, 0, 1, 2));
    PutPoc(&out, std::vector<PocEntry>(pocs.begin() + 1, pocs.end()));
    PutBe(&out, 0xFF93, 2);
    for (size_t i = firstCount; i < order.size(); ++i) {
      out.insert(out.end(), frame.begin() + order[i].start, frame.begin() + order[i].end);
    }
    SetPsot(&out, sotAt);
  }
  return out;
}

}  // namespace txw2::test
