// SPDX-License-Identifier: BSD-2-Clause
// The per code-block steps of a packet (ISO/IEC 15444-1 B.10.2 to B.10.7):
// the header step decodes inclusion, zero bit-planes, the number of coding
// passes, Lblock and the codeword segment lengths and writes the packet's
// record group into the code-block stream; the body step appends the data
// bytes the header announced.
#pragma once

#include <cstdint>

#include "codec/codestream/code_block.h"

namespace txw2 {

struct ByteSource;
struct ChunkPool;
struct HeaderBitReader;

inline constexpr int32_t kMaxZeroPlanes = 74;
inline constexpr uint32_t kMaxSegmentLength = 32767;
inline constexpr uint32_t kMaxPacketBlockBytes = 65535;

// Number of coding passes (Table B.4), 1 to 164.
int32_t ReadPassCount(HeaderBitReader* bits);

// Passes in the next codeword segment, with p passes counted so far and
// `left` passes of this packet still to place.
int32_t SegmentPasses(uint32_t modes, int32_t p, int32_t left);

// Decodes the block's part of the header of the packet of `layer`: DEC_OK with
// the body bytes this packet carries for the block in *bodyBytes (also left in
// pendingBytes), or DEC_ERR_DATA with *bodyBytes 0.
[[nodiscard]] int32_t ReadBlockHeader(CodeBlock* block, HeaderBitReader* bits, ChunkPool* pool, int32_t layer,
                                      int32_t* bodyBytes);

// Takes the pending body bytes from `source`: into the stream, or passed over
// when the block is not needed (passes 255).
void ReadBlockBody(CodeBlock* block, ByteSource* source, ChunkPool* pool);

// Appends bytes to the block's stream, taking chunks as needed.
void AppendStreamByte(CodeBlock* block, ChunkPool* pool, uint8_t value);

}  // namespace txw2
