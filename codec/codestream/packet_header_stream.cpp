// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/packet_header_stream.h"

#include <algorithm>

#include "codec/codestream/codestream.h"

namespace txw2 {

void CollectPpt(PptCollector* collector, const uint8_t* body, int32_t length) {
  if (length < 1) return;
  collector->pieces.push_back({body[0], std::vector<uint8_t>(body + 1, body + length)});
}

void AppendHeaders(PacketHeaderStream* stream, PptCollector* collector) {
  std::stable_sort(collector->pieces.begin(), collector->pieces.end(),
                   [](const PptCollector::Piece& a, const PptCollector::Piece& b) { return a.zppt < b.zppt; });
  // Positions are kept as offsets from the start of the storage, so growing it
  // never leaves the source pointing into freed memory.
  ByteSource& source = stream->source;
  size_t offset = source.cursor == nullptr ? 0 : static_cast<size_t>(source.cursor - stream->bytes.data());
  for (const PptCollector::Piece& piece : collector->pieces) {
    stream->bytes.insert(stream->bytes.end(), piece.body.begin(), piece.body.end());
  }
  collector->pieces.clear();
  source.cursor = stream->bytes.data() + offset;
  source.end = stream->bytes.data() + stream->bytes.size();
}

void DestroyHeaderStream(Tile* tile) { tile->headerStream.reset(); }

}  // namespace txw2
