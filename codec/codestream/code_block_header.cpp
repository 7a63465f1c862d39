// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codestream/code_block_header.h"

#include <algorithm>

#include "codec/codestream/byte_source.h"
#include "codec/codestream/chunk_pool.h"
#include "codec/codestream/header_bit_reader.h"
#include "codec/codestream/tag_tree.h"
#include "codec/common/code_block_style.h"
#include "codec/common/int_math.h"
#include "codec/common/result_codes.h"

namespace txw2 {

namespace {

// Pass counts are kept in 8-bit fields in which 255 marks a dropped block.
constexpr int32_t kMaxPassesCounted = 254;

// A segment length field of `count` bits (Lblock may reach 255, so wider than
// any integer): saturates at 65536 instead of shifting bits out.
uint32_t ReadLength(HeaderBitReader* bits, int32_t count) {
  uint32_t value = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Once at 65536 the value stays there, since doubling it gives at least 131072; the caller's
    // kMaxSegmentLength test then rejects it, with all `count` bits still read.
    value = std::min<uint32_t>((value << 1) | ReadBit(bits), 65536);
  }
  return value;
}

// B.10.4: at first inclusion the zero bit-plane tree is decoded until the
// leaf's value is known.
bool ReadZeroPlanes(CodeBlock* block, HeaderBitReader* bits) {
  auto bit = [bits] { return ReadBit(bits); };
  while (!ZeroPlaneTree::Known(block)) {
    // The threshold is one above the leaf's current state, so the range check below runs between
    // steps and not only once the value is known.
    WalkTagTree<ZeroPlaneTree>(block, ZeroPlaneTree::State(block) + 1u, bit);
    if (block->zeroPlanes > kMaxZeroPlanes) return false;
  }
  return true;
}

void StartStream(CodeBlock* block, ChunkPool* pool) {
  Chunk* chunk = TakeChunk(pool);
  // firstChunk stays the head by which CodeBlockDone returns the whole chain; only the cursor
  // moves on as bytes are appended.
  block->firstChunk = chunk;
  block->cursorChunk = chunk;
  block->cursorOffset = 0;
}

}  // namespace

void AppendStreamByte(CodeBlock* block, ChunkPool* pool, uint8_t value) {
  // A full chunk is replaced only when another byte arrives, so the cursor may rest at offset 28
  // and no empty chunk is linked ahead of need.
  if (block->cursorOffset == kChunkDataBytes) {
    Chunk* chunk = TakeChunk(pool);
    block->cursorChunk->next = chunk;
    block->cursorChunk = chunk;
    block->cursorOffset = 0;
  }
  block->cursorChunk->data[block->cursorOffset++] = value;
}

// Each field of all ones passes on to the next, wider one: the bits 1, 1, 11, 00010 give 6 + 2 = 8
// passes, and all ones throughout give 37 + 127 = 164.
int32_t ReadPassCount(HeaderBitReader* bits) {
  if (ReadBit(bits) == 0) return 1;
  if (ReadBit(bits) == 0) return 2;
  uint32_t v = ReadBits(bits, 2);
  if (v < 3) return 3 + static_cast<int32_t>(v);
  v = ReadBits(bits, 5);
  if (v < 31) return 6 + static_cast<int32_t>(v);
  return 37 + static_cast<int32_t>(ReadBits(bits, 7));
}

int32_t SegmentPasses(uint32_t modes, int32_t p, int32_t left) { return std::min(SegmentEnd(modes, p) - p, left); }

// A dropped block goes through the same bit reads as a kept one and only its stream writes are
// left out; otherwise the headers of the blocks after it would be read from the wrong bit.
// passesCounted and pendingBytes are set only at the end, but a failure can leave Lblock raised
// and records already appended.
int32_t ReadBlockHeader(CodeBlock* block, HeaderBitReader* bits, ChunkPool* pool, int32_t layer, int32_t* bodyBytes) {
  *bodyBytes = 0;
  block->pendingBytes = 0;
  const bool firstInclusion = !EverIncluded(block);
  if (firstInclusion) {
    // B.10.2: inclusion tag tree, tested up to threshold layer + 1.
    WalkTagTree<InclusionTree>(block, static_cast<uint32_t>(layer) + 1u, [bits] { return ReadBit(bits); });
    if (!InclusionTree::Known(block)) return DEC_OK;  // first included in a later layer
    // A known value below this layer contradicts the earlier packets, in which the block was not
    // included.
    if (InclusionTree::Value(block) != static_cast<uint32_t>(layer)) {
      return DEC_ERR_DATA;
    }
    if (!ReadZeroPlanes(block, bits)) {
      // The tree walk keeps its state in lblock, and EverIncluded would take a nonzero one for a
      // past inclusion.
      block->lblock = 0;  // stays never included
      block->passes = 0;
      return DEC_ERR_DATA;
    }
  } else if (ReadBit(bits) == 0) {
    return DEC_OK;
  }

  const bool kept = block->passes != kPassesDropped;
  if (firstInclusion) {
    // This must follow both tree walks, because until now lblock and dataLength hold the tree
    // states that it overwrites.
    StartIncludedLeaf(block);
    if (kept) StartStream(block, pool);
  }
  if (kept) {
    AppendStreamByte(block, pool, static_cast<uint8_t>(layer >> 8));
    AppendStreamByte(block, pool, static_cast<uint8_t>(layer));
  }

  const int32_t passCount = ReadPassCount(bits);
  while (ReadBit(bits) == 1) {  // B.10.7.1: Lblock increase
    if (block->lblock == 255) {
      return DEC_ERR_DATA;
    }
    ++block->lblock;
  }

  int32_t p = block->passesCounted;
  if (p + passCount > kMaxPassesCounted) {
    return DEC_ERR_DATA;
  }
  uint32_t pending = 0;
  int32_t left = passCount;
  while (left > 0) {
    const int32_t k = SegmentPasses(block->modes, p, left);
    // The field widens with the passes it covers: Lblock 3 and a segment of 5 passes give 3 + 2 =
    // 5 bits.
    const uint32_t length = ReadLength(bits, block->lblock + FloorLog2(k));
    // The stream's 16-bit data length must hold every kept byte as well.
    const uint32_t stored = kept ? block->dataLength : 0u;
    // The first limit keeps bit 15 of the record free for the continuation flag; the second keeps
    // pendingBytes and dataLength within 16 bits.
    if (length > kMaxSegmentLength || pending + length + stored > kMaxPacketBlockBytes) {
      return DEC_ERR_DATA;
    }
    pending += length;
    p += k;
    left -= k;
    if (kept) {
      // A length of 300 with passes still left is stored as 0x812C.
      const uint32_t record = length | (left > 0 ? 0x8000u : 0u);
      AppendStreamByte(block, pool, static_cast<uint8_t>(record >> 8));
      AppendStreamByte(block, pool, static_cast<uint8_t>(record));
      AppendStreamByte(block, pool, static_cast<uint8_t>(k));
    }
  }
  // Counted for dropped blocks too, since the next packet's segment boundaries depend on it.
  block->passesCounted = static_cast<uint8_t>(p);
  if (kept) block->passes = static_cast<uint8_t>(p);
  block->pendingBytes = static_cast<uint16_t>(pending);
  *bodyBytes = static_cast<int32_t>(pending);
  return DEC_OK;
}

void ReadBlockBody(CodeBlock* block, ByteSource* source, ChunkPool* pool) {
  int32_t left = block->pendingBytes;
  block->pendingBytes = 0;
  if (left == 0) return;
  if (block->passes == kPassesDropped) {
    // The bytes must still be passed over so that the source stands at the next block's body.
    Skip(source, left);
    return;
  }
  while (left > 0 && !source->endOfData) {
    if (block->cursorOffset == kChunkDataBytes) {
      Chunk* chunk = TakeChunk(pool);
      block->cursorChunk->next = chunk;
      block->cursorChunk = chunk;
      block->cursorOffset = 0;
    }
    const int32_t room = kChunkDataBytes - block->cursorOffset;
    const int32_t piece = std::min(room, left);
    const int32_t got = static_cast<int32_t>(Copy(source, block->cursorChunk->data + block->cursorOffset, piece));
    // Advances by `got`, not `piece`: at the end of the frame Copy pads with zeros, which must not
    // count as recorded data.
    block->cursorOffset = static_cast<uint8_t>(block->cursorOffset + got);
    block->dataLength = static_cast<uint16_t>(block->dataLength + got);
    left -= piece;
  }
}

}  // namespace txw2
