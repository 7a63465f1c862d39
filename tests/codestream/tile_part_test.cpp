// SPDX-License-Identifier: BSD-2-Clause
// The walk over tile-parts: opening over a frame, SOT rules, the tile-part
// header landing in the tile's parameter groups, packed packet headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codestream/codestream.h"
#include "codec/codestream/packet_header_stream.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/open_codestream.h"
#include "codec/params/param_store.h"
#include "tests/codestream/siz_store.h"
#include "tests/support/frame_bytes.h"

namespace txw2::test {
namespace {

// A codestream opened over an exactly sized copy of `frame` (an over-read
// shows under ASan), with tile records made here for the tiles to read.
class OpenFrame {
 public:
  // The picture is 16 x 8 with 8 bits per pixel. A tileWidth of 8 splits it into two tiles; the
  // default leaves one, so that a tile index of 1 is out of range.
  explicit OpenFrame(const Bytes& frame, int32_t tileWidth = 0) : bytes_(frame) {
    openResult = OpenCodestream(&owned_, SizStore(Descriptor(16, 8, 8), 8, tileWidth), bytes_.data(),
                                static_cast<uint32_t>(bytes_.size()));
    cs = owned_.get();
  }

  // Takes down the records AddTile made while the codestream still exists. currentTile is cleared
  // and the header stream destroyed before the record itself goes, since both steps need the
  // tile's pointer. After a failed opening cs may be null and there is nothing to undo.
  ~OpenFrame() {
    if (cs == nullptr) return;
    for (Tile* tile : made_) {
      if (cs->currentTile == tile) cs->currentTile = nullptr;
      DestroyHeaderStream(tile);
      for (TileEntry& entry : cs->tiles) {
        if (entry.tile.get() == tile) entry.tile.reset();
      }
    }
  }

  // A tile record as fetching would leave it before its first tile-part.
  Tile* AddTile(int32_t index) {
    // The codestream's table owns the record, and made_ keeps a plain pointer for the destructor.
    // Call this once per index: a second call would free the first record while made_ still points
    // to it.
    std::unique_ptr<Tile>& entry = cs->tiles[static_cast<size_t>(index)].tile;
    entry = std::make_unique<Tile>();
    Tile* tile = entry.get();
    tile->codestream = cs;
    tile->index = index;
    tile->componentCount = cs->csiz;
    made_.push_back(tile);
    return tile;
  }

  // Moves to the end of the open tile-part and reads the next marker, as the
  // packet reader does when it finds SOT in front of a packet.
  void PassPackets() {
    // tilePartEnd and consumed both count from the start of the frame, so their difference is what
    // remains of the tile-part. The marker read next is the one the following ReadTilePart starts
    // from, and currentTile is cleared because no tile-part is open any more.
    Skip(cs->source.get(), cs->tilePartEnd - cs->source->consumed);
    ReadMarker(cs->reader.get(), true);
    cs->currentTile = nullptr;
  }

  // Gives -999 both when the tile has no such group and when the group lacks the value. Tile -1
  // asks for the main header's group.
  int32_t TileInt(const char* className, int32_t tile, ParamKey key, int32_t row = 0, int32_t field = 0) {
    ParamGroup* group = findGroup(findClass(cs->parameters.get(), className), tile, -1, 0);
    int32_t value = -999;
    if (group == nullptr || !getInt(group, key, row, field, &value, false)) return -999;
    return value;
  }

  Codestream* cs = nullptr;
  int32_t openResult = 0;

 private:
  std::unique_ptr<Codestream> owned_;
  Bytes bytes_;
  std::vector<Tile*> made_;
};

// One step of the tile-part walk: whether a tile-part of the tile opened, and
// the result code.
struct Step {
  bool open = false;
  int32_t result = DEC_OK;
};
Step ReadStep(Codestream* cs, Tile* tile) {
  Step step;
  step.result = ReadTilePart(cs, tile, &step.open);
  return step;
}

const Bytes kCod = Cod(0x06, 1, 3, 2);  // SOP, EPH, RLCP, 3 layers, 2 levels
// One guard bit and seven bands, which fits the two levels of kCod: 3 * 2 + 1 = 7.
const Bytes kQcd = QcdReversible(1, 7);

struct WalkCase {
  const char* name;
  Bytes frame;
  // When this is not DEC_OK the case ends after opening, and the two fields below are not looked
  // at.
  int32_t openResult;
  bool opened;         // the first ReadTilePart opens tile 0
  int32_t readResult;  // its result
};

std::vector<WalkCase> WalkCases() {
  TilePartLayout plain{.header = Concat({kCod, kQcd})};
  Bytes good = TilePart(plain);
  // Rebuilds the good tile-part from a copy of its layout with one change applied, so a case
  // differs from "SOT first" in that field alone.
  auto with = [&plain](auto change) {
    TilePartLayout tilePartLayout = plain;
    change(tilePartLayout);
    return TilePart(tilePartLayout);
  };
  // An SOT segment takes 12 bytes, marker included, so a Psot of 11 would end inside it, and 400
  // lies beyond the frame. Psot 0 is valid and means that the tile-part runs to the end of the
  // frame.
  return {
      {"SOT first", good, DEC_OK, true, DEC_OK},
      {"SOC then SOT", Concat({{0xFF, 0x4F}, good}), DEC_OK, false, DEC_ERR_PARAM},
      {"SIZ first",
       Concat({Segment(0xFF51, {0, 0,  0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 16, 0, 0, 0, 8,  0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 1, 1}),
               good}),
       DEC_ERR_MARKER, false, 0},
      {"not a marker first", Concat({{0x12, 0x34}, good}), DEC_OK, false, DEC_ERR_PARAM},
      {"empty frame", {}, DEC_OK, false, DEC_OK},
      {"Isot beyond the tiles", with([](TilePartLayout& s) { s.isot = 1; }), DEC_OK, false, DEC_ERR_PARAM},
      {"first TPsot 1", with([](TilePartLayout& s) { s.tpsot = 1; }), DEC_OK, false, DEC_ERR_PARAM},
      {"Psot inside the SOT", with([](TilePartLayout& s) { s.psot = 11; }), DEC_OK, false, DEC_ERR_PARAM},
      {"Psot past the frame", with([](TilePartLayout& s) { s.psot = 400; }), DEC_OK, false, DEC_ERR_PARAM},
      {"Psot 0", with([](TilePartLayout& s) { s.psot = 0; }), DEC_OK, true, DEC_OK},
      {"cut inside the header, Psot 0",
       [&] {
         // 20 bytes are the 12 of SOT and the first 8 of the COD segment. Psot 0 promises no
         // length, so running out of data gives DEC_OK without an open tile-part; in the next case
         // the same cut contradicts the stated Psot and gives DEC_ERR_PARAM.
         Bytes b = with([](TilePartLayout& s) { s.psot = 0; });
         b.resize(20);
         return b;
       }(),
       DEC_OK, false, DEC_OK},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 20), DEC_OK, false, DEC_ERR_PARAM},
      {"no SOD, data remains", Concat({Sot(0, 30, 0, 1), kCod, {0x00, 0x00, 0x00, 0x00}}), DEC_OK, false,
       DEC_ERR_PARAM},
  };
}

TEST(TilePartWalk, OpeningAndTheFirstTilePart) {
  for (const WalkCase& c : WalkCases()) {
    SCOPED_TRACE(c.name);
    OpenFrame frame(c.frame);
    ASSERT_EQ(frame.openResult, c.openResult);
    if (c.openResult != DEC_OK) continue;
    EXPECT_TRUE(frame.cs->open);
    Tile* tile = frame.AddTile(0);
    const Step step = ReadStep(frame.cs, tile);
    EXPECT_EQ(step.open, c.opened);
    EXPECT_EQ(step.result, c.readResult);
    EXPECT_EQ(frame.cs->currentTile, c.opened ? tile : nullptr);
    EXPECT_LE(frame.cs->source->cursor, frame.cs->source->end);
    if (c.opened) {
      EXPECT_EQ(tile->tilePartsRead, 1);
      // 0xFF93 is SOD: an opened tile-part has its whole header read and stands in front of the
      // packet data.
      EXPECT_EQ(frame.cs->reader->marker, 0xFF93);
      // Holds for a stated Psot and for Psot 0 alike, as the single tile-part fills the frame in
      // both cases.
      EXPECT_EQ(frame.cs->tilePartEnd, static_cast<int32_t>(c.frame.size()));
    }
  }
}

TEST(TilePartWalk, HeaderSegmentsLandInTheTileGroups) {
  // 0xFF64 is a comment segment and 0xFF58 a list of packet lengths. Neither may disturb the
  // values taken from COD and QCD or keep the tile-part from opening.
  Bytes frame =
      TilePart({.header = Concat({kCod, kQcd, Segment(0xFF64, {0, 1, 'x'}), Segment(0xFF58, {0, 0x85, 0x10})})});
  OpenFrame open(frame);
  ASSERT_EQ(open.openResult, DEC_OK);
  ASSERT_TRUE(ReadStep(open.cs, open.AddTile(0)).open);
  EXPECT_EQ(open.TileInt(kClassCod, 0, ParamKey::SGcod_Layers), 3);
  EXPECT_EQ(open.TileInt(kClassCod, 0, ParamKey::SGcod_Porder), 1);
  EXPECT_EQ(open.TileInt(kClassCod, 0, ParamKey::SPcod_DecompLevels), 2);
  EXPECT_EQ(open.TileInt(kClassQcd, 0, ParamKey::Sqcd_G), 1);
  // Row 6 is the last of the seven bands, so the whole list must have arrived.
  EXPECT_EQ(open.TileInt(kClassQcd, 0, ParamKey::Sqcd_R, 6), 9);
  EXPECT_EQ(open.TileInt(kClassCod, -1, ParamKey::SGcod_Layers), -999) << "the main header stays empty";
}

// Tile-parts of one tile in sequence: TPsot must count up, TNsot may be
// announced late but never changed, and a tile whose announced tile-parts are
// all read gets no more.
TEST(TilePartWalk, TilePartSequence) {
  struct Part {
    uint8_t tpsot, tnsot;
  };
  struct Case {
    const char* name;
    std::vector<Part> parts;
    int opened;          // tile-parts that open
    int32_t lastResult;  // result of the read that stops
  };
  // A sequence that breaks the numbering ends with DEC_ERR_PARAM, while a tile that has all its
  // parts ends with DEC_OK. In the last case the first part announces one tile-part in total, so
  // the second is not opened and is no error.
  const Case cases[] = {
      {"in order", {{0, 2}, {1, 2}}, 2, DEC_OK},
      {"TNsot announced late", {{0, 0}, {1, 2}}, 2, DEC_OK},
      {"TPsot repeated", {{0, 2}, {0, 2}}, 1, DEC_ERR_PARAM},
      {"TPsot skipped", {{0, 0}, {2, 0}}, 1, DEC_ERR_PARAM},
      {"TNsot changed", {{0, 2}, {1, 3}}, 1, DEC_ERR_PARAM},
      {"all announced parts read", {{0, 1}, {1, 1}}, 1, DEC_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> parts;
    for (const Part& p : c.parts) {
      // COD and QCD go only into parts with TPsot 0, because the standard allows them in a tile's
      // first tile-part alone.
      parts.push_back(TilePart({.tpsot = p.tpsot,
                                .tnsot = p.tnsot,
                                .header = p.tpsot == 0 ? Concat({kCod, kQcd}) : Bytes{},
                                .data = {1, 2}}));
    }
    OpenFrame open(Concat(parts));
    ASSERT_EQ(open.openResult, DEC_OK);
    Tile* tile = open.AddTile(0);
    int opened = 0;
    Step step;
    // The loop ends at the first read that opens nothing, and step keeps that read's result for
    // the check below.
    while ((step = ReadStep(open.cs, tile)).open) {
      EXPECT_EQ(step.result, DEC_OK);
      ++opened;
      open.PassPackets();
    }
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(step.result, c.lastResult);
    // A refused tile-part must not be counted.
    EXPECT_EQ(tile->tilePartsRead, c.opened);
  }
}

TEST(TilePartWalk, TilePartOfAReleasedTileIsPassedOver) {
  // The header is a bare COD marker without a length, and the data holds the codes of SOT and SOD.
  // Parsing either would lead the walk astray, so the test passes only if the tile-part is skipped
  // by its length.
  Bytes other = TilePart({.isot = 1, .header = {0xFF, 0x52}, .data = {0xFF, 0x90, 0xFF, 0x93}});
  Bytes mine = TilePart({.isot = 0, .header = kCod});
  OpenFrame open(Concat({other, mine}), 8);
  ASSERT_EQ(open.openResult, DEC_OK);
  ASSERT_EQ(open.cs->tiles.size(), 2u);
  open.cs->tiles[1].released = true;
  Tile* tile = open.AddTile(0);
  ASSERT_TRUE(ReadStep(open.cs, tile).open);
  EXPECT_EQ(open.TileInt(kClassCod, 0, ParamKey::SGcod_Layers), 3);
  // One byte of the frame is left unread: opening stops in front of the packet data.
  EXPECT_EQ(open.cs->source->consumed, static_cast<int32_t>(other.size() + mine.size() - 1));
}

TEST(TilePartWalk, LastTilePartOfAnotherTileEndsThisOne) {
  // With Psot 0 the tile-part of tile 1 reaches to the end of the frame, so none for tile 0 can
  // follow. That is a normal end, not an error.
  OpenFrame open(TilePart({.isot = 1, .header = kCod, .psot = 0}), 8);
  ASSERT_EQ(open.openResult, DEC_OK);
  Tile* tile = open.AddTile(0);
  const Step step = ReadStep(open.cs, tile);
  EXPECT_FALSE(step.open);
  EXPECT_EQ(step.result, DEC_OK);
  EXPECT_EQ(open.cs->currentTile, nullptr);
}

// PPT bodies are gathered in Zppt order; a later tile-part's headers append
// without moving the read position.
TEST(TilePartWalk, PackedPacketHeadersCollectInZpptOrder) {
  // The first byte of each segment body is Zppt. The segments arrive as 1, 0, so the stream must
  // read A0 A1 A2 C0 C1.
  Bytes first = TilePart(
      {.tnsot = 2, .header = Concat({kCod, Segment(0xFF61, {1, 0xC0, 0xC1}), Segment(0xFF61, {0, 0xA0, 0xA1, 0xA2})})});
  // Zppt starts at 0 again in this tile-part, yet B0 belongs behind the bytes of the first one.
  Bytes second = TilePart({.tpsot = 1, .tnsot = 2, .header = Segment(0xFF61, {0, 0xB0})});
  OpenFrame open(Concat({first, second}));
  ASSERT_EQ(open.openResult, DEC_OK);
  Tile* tile = open.AddTile(0);
  ASSERT_TRUE(ReadStep(open.cs, tile).open);
  ASSERT_NE(tile->headerStream, nullptr);
  ByteSource* headers = HeaderSource(tile->headerStream.get());
  // Two bytes are read before the second tile-part arrives, so that appending happens with the
  // read position in mid-stream.
  EXPECT_EQ(ReadByte(headers), 0xA0);
  EXPECT_EQ(ReadByte(headers), 0xA1);
  open.PassPackets();
  ASSERT_TRUE(ReadStep(open.cs, tile).open);
  EXPECT_EQ(headers, HeaderSource(tile->headerStream.get()));
  std::vector<int> rest;
  while (true) {
    // The end shows only once a read finds no byte, so endOfData is tested after the read and the
    // value of that last read is dropped.
    uint8_t b = ReadByte(headers);
    if (headers->endOfData) break;
    rest.push_back(b);
  }
  EXPECT_EQ(rest, (std::vector<int>{0xA2, 0xC0, 0xC1, 0xB0}));
  // Six header bytes plus the one read that ran into the end.
  EXPECT_EQ(headers->consumed, 7);
}

}  // namespace
}  // namespace txw2::test
