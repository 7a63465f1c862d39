// SPDX-License-Identifier: BSD-2-Clause
// One packet of a one-code-block precinct: what may stand in front of it
// (SOP with its sequence number, SOT, other markers), EPH, the stuffing byte
// of a header ending in 0xFF, and running out of header or body data.
#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "codec/codestream/marker_reader.h"
#include "codec/codestream/packet_reader.h"
#include "codec/common/result_codes.h"
#include "tests/codestream/header_bit_writer.h"
#include "tests/codestream/tile_fixture.h"

namespace txw2 {
namespace {

using Bytes = std::vector<uint8_t>;

// What one ReadPacket call leaves behind. read and result are separate because a packet can go
// unread without an error: data that ends in front of a packet gives read false with DEC_OK.
struct PacketRun {
  bool read = false;
  int32_t result = DEC_OK;
  // 1 once the only layer has been read, 0 when the packet failed or was not begun, -1 when the
  // data ran out in front of the packet, in its header or before its EPH.
  int32_t nextLayer = 0;
  bool tileDone = false;
  // Turns false when an SOT takes the tile out of cs.currentTile.
  bool tileCurrent = false;
  int32_t consumed = 0;
  int32_t stored = 0;  // data bytes in the code-block stream
};

// A 8 x 8 tile, no levels, one 8 x 8 code-block in one precinct.
PacketRun RunPacket(const Bytes& bytes, bool sop, bool eph, int32_t packetsRead = 0) {
  test::TileFixture f(1, 8, 8, test::Coding(0), 1);
  f.cs.source = std::make_unique<ByteSource>();
  ByteSource& source = *f.cs.source;
  InitByteSource(&source, bytes.data(), static_cast<uint32_t>(bytes.size()));
  f.cs.reader = std::make_unique<MarkerReader>();
  f.cs.reader->source = &source;
  f.cs.reader->codestream = &f.cs;
  f.tile.progress = TileProgress::kSetUp;
  f.tile.sop = sop;
  f.tile.eph = eph;
  // Preset so that a sequence number can be tested without reading that many packets first.
  f.tile.packetsRead = packetsRead;
  f.tile.iterator.reset();
  f.cs.currentTile = &f.tile;
  // The precinct goes straight to ReadPacket, so no iterator is needed to choose it.
  Precinct* precinct = GetPrecinct(&f.cs, &f.tile.components[0].resolutions[0], 0, 0);
  PacketRun run;
  run.result = ReadPacket(&f.cs, &f.tile, precinct, &run.read);
  run.nextLayer = precinct->nextLayer;
  run.tileDone = f.tile.progress == TileProgress::kDone;
  run.tileCurrent = f.cs.currentTile == &f.tile;
  // Bytes counted beyond the end of the input are taken off, leaving those really present.
  run.consumed = source.consumed - source.overrun;
  run.stored = precinct->bands[0].blockArray[0].dataLength;
  return run;
}

// Header of one included code-block: no missing bit-plane, one pass, 2 bytes.
const Bytes kHeader = {0xE2};
// Two bytes, matching the length in kHeader: 0xE2 is 1 1 1, then 0 for one pass, 0 for no Lblock
// increase, and 010 = 2 in three bits.
const Bytes kBody = {0xAA, 0xBB};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The segment length 4 covers itself and the big-endian Nsop, so Sop(3) is FF 91 00 04 00 03.
Bytes Sop(uint16_t nsop) {
  return {0xFF, 0x91, 0x00, 0x04, static_cast<uint8_t>(nsop >> 8), static_cast<uint8_t>(nsop)};
}
const Bytes kEph = {0xFF, 0x92};
// A full 12-byte segment: Lsot 10, tile 0, Psot 20, tile-part 1 of 2.
const Bytes kSot = {0xFF, 0x90, 0x00, 0x0A, 0, 0, 0, 0, 0, 20, 1, 2};

TEST(PacketReader, FrontMarkersHeadersAndBodies) {
  struct Case {
    const char* name;
    Bytes bytes;
    // Whether the tile uses each marker. An SOP that is present but not announced is a marker
    // error, and an announced EPH that is absent is a data error.
    bool sop, eph;
    int32_t packetsRead;
    bool read;
    int32_t result;
    int32_t nextLayer;
    // True only where data ends at or before the EPH position; a body cut short fails its packet
    // but leaves the tile open.
    bool tileDone;
  } cases[] = {
      {"plain packet", Cat({kHeader, kBody}), false, false, 0, true, DEC_OK, 1, false},
      {"SOP with Nsop = packets read", Cat({Sop(3), kHeader, kBody}), true, false, 3, true, DEC_OK, 1, false},
      {"SOP numbered modulo 65536", Cat({Sop(3), kHeader, kBody}), true, false, 65539, true, DEC_OK, 1, false},
      {"SOP out of sequence", Cat({Sop(4), kHeader, kBody}), true, false, 3, false, DEC_ERR_MARKER, 0, false},
      {"SOP when the tile has none", Cat({Sop(0), kHeader, kBody}), false, false, 0, false, DEC_ERR_MARKER, 0, false},
      {"another marker in front", Cat({kEph, kHeader, kBody}), false, false, 0, false, DEC_ERR_MARKER, 0, false},
      {"EPH behind the header", Cat({kHeader, kEph, kBody}), false, true, 0, true, DEC_OK, 1, false},
      {"EPH missing", Cat({kHeader, kBody}), false, true, 0, false, DEC_ERR_DATA, 0, false},
      {"empty packet still has its EPH", Cat({{0x00}, kEph}), false, true, 0, true, DEC_OK, 1, false},
      {"data ended in front", {}, false, false, 0, false, DEC_OK, -1, true},
      {"data ended inside the header", {0xFE}, false, false, 0, false, DEC_ERR_DATA, -1, true},
      {"data ended before EPH", kHeader, false, true, 0, false, DEC_OK, -1, true},
      {"data ended inside the body", Cat({kHeader, {0xAA}}), false, false, 0, false, DEC_ERR_DATA, 0, false},
  };
  for (const Case& c : cases) {
    const PacketRun run = RunPacket(c.bytes, c.sop, c.eph, c.packetsRead);
    EXPECT_EQ(run.read, c.read) << c.name;
    EXPECT_EQ(run.result, c.result) << c.name;
    EXPECT_EQ(run.nextLayer, c.nextLayer) << c.name;
    EXPECT_EQ(run.tileDone, c.tileDone) << c.name;
    // A packet that was read must have taken its whole input, markers and body included; after a
    // failure the position is left unchecked.
    if (c.read) {
      EXPECT_EQ(run.consumed, static_cast<int32_t>(c.bytes.size())) << c.name;
    }
  }
  const PacketRun plain = RunPacket(Cat({kHeader, kBody}), false, false);
  EXPECT_EQ(plain.stored, 2);
}

TEST(PacketReader, SotEndsTheTilePart) {
  const PacketRun run = RunPacket(kSot, false, false);
  EXPECT_FALSE(run.read);
  EXPECT_EQ(run.result, DEC_OK);
  EXPECT_FALSE(run.tileCurrent);
  // The tile is no longer current but not done either, since a later tile-part may continue it.
  EXPECT_FALSE(run.tileDone);
  EXPECT_EQ(run.nextLayer, 0);
}

TEST(PacketReader, HeaderEndingInFFTakesItsStuffingByteBeforeEph) {
  // Pick an Lblock increase and a length whose header ends in a byte 0xFF.
  for (int increase = 8; increase < 12; ++increase) {
    // Steps of 0x100 keep the low eight bits of the length all ones, and the bound keeps it within
    // its field of 3 + increase bits. Already increase 8 with length 0xFF fits: EF F0 FF, then the
    // stuffing byte.
    for (uint32_t length = 0xFF; length < (1u << (3 + increase)); length += 0x100) {
      test::HeaderBitWriter w;
      w.Pattern("1 1 1");  // non-empty, included, no missing bit-plane
      test::WritePassCount(w, 1);
      for (int i = 0; i < increase; ++i) w.Bit(1);
      w.Pattern("0");
      w.Bits(length, 3 + increase);
      const Bytes header = w.Finish();  // adds the stuffing byte after a final 0xFF
      // The stuffing byte is last, so the 0xFF sits one before it; the size test guards that
      // index.
      if (header.size() < 2 || header[header.size() - 2] != 0xFF) continue;
      // If the stuffing byte were left unread, it would stand where the EPH is expected and the
      // packet would fail.
      const Bytes frame = Cat({header, kEph, Bytes(length, 0x33)});
      const PacketRun run = RunPacket(frame, false, true);
      EXPECT_TRUE(run.read);
      EXPECT_EQ(run.result, DEC_OK);
      EXPECT_EQ(run.consumed, static_cast<int32_t>(frame.size()));
      EXPECT_EQ(run.stored, static_cast<int32_t>(length));
      return;
    }
  }
  // Without this the test would pass having checked nothing.
  FAIL() << "no header ending in 0xFF found";
}

}  // namespace
}  // namespace txw2
