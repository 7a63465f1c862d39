// SPDX-License-Identifier: BSD-2-Clause
// The chunked code-block stream and the per code-block record that the packet
// reader fills and block decoding reads.
#pragma once

#include <cstdint>

namespace txw2 {

// One link of a code-block stream: 28 data bytes behind a link to the next chunk.
// (On 64-bit builds the link is a full pointer, so the chunk is larger than 32
// bytes; the 28 data bytes and the stream's byte layout are what matter.)
struct Chunk {
  Chunk* next;
  uint8_t data[28];
};
inline constexpr int kChunkDataBytes = 28;

// A leaf of a precinct band's code-block array, followed in the same array by
// the tag-tree nodes above the leaves. Fields in this order.
//
// Two fields change meaning at a leaf's first inclusion. Before it (and in
// every upper node) lblock is the zero bit-plane tree's state and dataLength
// the inclusion tree's state. lblock stays 0 in a leaf never included: the
// zero bit-plane tree is walked down to a leaf only at its first inclusion,
// and the walk leaves a state of at least 1 there. From the first inclusion
// on, lblock is Lblock (3 or more) and dataLength counts the bytes recorded:
// EverIncluded and StartIncludedLeaf below name the switch, InclusionTree and
// ZeroPlaneTree (tag_tree.h) read the tree states.
//
// Stream layout, per packet that includes the block: layer (16 bits BE); one
// record per codeword segment: length (16 bits BE, 0x8000 set when another
// record of the same packet follows) and pass count (8 bits); then the data
// bytes of all segments of the packet.
struct CodeBlock {
  Chunk* firstChunk;      // none until first inclusion
  Chunk* cursorChunk;     // chunk being written (tier-2) or read (tier-1)
  uint8_t cursorOffset;   // 0..28 inside cursorChunk
  uint8_t modes;          // code-block style bits of the tile-component
  uint8_t zeroPlanes;     // zero bit-plane tag tree value; leaf: missing MSBs
  uint8_t lblock;         // zero bit-plane tree state; leaf after inclusion: Lblock (3.., 0 = never)
  uint16_t inclusion;     // inclusion tag tree value
  uint16_t dataLength;    // inclusion tree state; leaf after inclusion: data bytes recorded
  uint8_t passes;         // passes recorded; 255 = not needed, data dropped
  uint8_t passesCounted;  // passes announced by all packet headers so far
  uint16_t pendingBytes;  // bytes the current packet carries for this block
  CodeBlock* parent;      // parent tag-tree node; none at the root
};

inline constexpr uint8_t kPassesDropped = 255;

// Lblock of a leaf before any segment length is read.
inline constexpr uint8_t kInitialLblock = 3;

// True once the leaf has been included in a packet (Lblock is never 0).
inline bool EverIncluded(const CodeBlock* leaf) { return leaf->lblock != 0; }

// Leaves the tree states behind at the leaf's first inclusion: Lblock starts
// at 3 and no byte is recorded yet.
inline void StartIncludedLeaf(CodeBlock* leaf) {
  leaf->lblock = kInitialLblock;
  leaf->dataLength = 0;
}

}  // namespace txw2
