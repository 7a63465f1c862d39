// SPDX-License-Identifier: BSD-2-Clause
#include "codec/params/segment_translation.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/params/segment_readers.h"
#include "tests/params/store_shape.h"

namespace txw2 {
namespace {

using test::BuildStore;
using test::Group;
using Bytes = std::vector<uint8_t>;

// Feeds hand-built JPEG 2000 marker segment bodies to translateSegment and checks both the accept
// or refuse answer and the values left in the parameter store. Typically a test takes a store from
// BuildStore, or a bare one when SIZ itself is under test, passes bytes through Translate, then
// finds the target group and reads it back with Int, Float and Rows. Tile -1 stands for the main
// header. An accepted segment marks its group as filled, so the outcome of a segment depends on
// what the same store was sent before.
bool Translate(ParamGroup* root, uint16_t code, const Bytes& body, int32_t tile = -1, int32_t tilePart = 0) {
  return translateSegment(root, code, static_cast<int32_t>(body.size()), body.data(), tile, tilePart);
}

// The result of getInt is not looked at. An entry without a stored value leaves v alone, so
// getting -12345 back means that no reader wrote it, and two tests below rely on that.
int32_t Int(ParamGroup* g, ParamKey key, int32_t row = 0, int32_t field = 0) {
  int32_t v = -12345;
  getInt(g, key, row, field, &v, false, false);
  return v;
}

// Works like Int, with -1.0f as the mark of an unset value. The step sizes and offsets read
// through it are never negative, so the mark cannot be mistaken for one of them.
float Float(ParamGroup* g, ParamKey key, int32_t row = 0, int32_t field = 0) {
  float v = -1.0f;
  getFloat(g, key, row, field, &v, false, false);
  return v;
}

// Dereferences the record at once, so call it only for a key that the group has a record for.
int32_t Rows(ParamGroup* g, ParamKey key) { return findRecord(g, key)->rowCount; }

// COD: Scod, progression, layers (2), transform, then SPcod.
Bytes Cod(uint8_t scod, uint8_t levels, uint8_t transform, const Bytes& precincts = {}) {
  // Ten fixed bytes: Scod, progression 2, 3 layers, component transform 1, the levels, block
  // exponents 4 and 3, modes 0x40 and the wavelet transform. Block exponents are coded less 2, so
  // 4 and 3 mean 64 wide and 32 high. With bit 0 of scod set, a valid body needs levels + 1
  // precinct bytes.
  Bytes b = {scod, 2, 0x00, 0x03, 1, levels, 4, 3, 0x40, transform};
  for (uint8_t p : precincts) b.push_back(p);
  return b;
}

// The acceptance rules, one segment on a fresh one-tile, three-component store.
TEST(SegmentTranslation, AcceptsAndRefusesByTheReaderRules) {
  struct Case {
    const char* name;
    uint16_t code;
    Bytes body;
    int32_t tile, tilePart;
    bool accepted;
  };
  // Lengths must come out exactly. With three components a POC change takes 7 bytes, so 14 bytes
  // are two changes, 15 leave one over and 6 are too few. CRG needs 4 bytes per component, so 12
  // pass and 8 do not. The low five bits of the first QCD byte are the style: 0x42 is style 2,
  // whose steps take 2 bytes, so 10 bytes give five steps and 11 leave half a step. COD and QCD
  // are refused in later tile-parts, while POC is taken even in tile-part 3.
  const Case cases[] = {
      {"COD", kMarkerCod, Cod(0x07, 2, 1, {0x77, 0x88, 0x99}), -1, 0, true},
      {"COD anchor bit", kMarkerCod, Cod(0x08, 2, 1), -1, 0, false},
      {"COD bit 4", kMarkerCod, Cod(0x10, 2, 1), -1, 0, false},
      {"COD transform 2", kMarkerCod, Cod(0x00, 2, 2), -1, 0, false},
      {"COD in tile-part 1", kMarkerCod, Cod(0x00, 2, 1), 0, 1, false},
      {"COD in tile-part 0 of a tile", kMarkerCod, Cod(0x00, 2, 1), 0, 0, true},
      {"COD L=5 with 6 precinct bytes", kMarkerCod, Cod(0x01, 5, 0, {1, 2, 3, 4, 5, 6}), -1, 0, true},
      {"COD L=5 with 5 precinct bytes", kMarkerCod, Cod(0x01, 5, 0, {1, 2, 3, 4, 5}), -1, 0, false},
      {"COD L=5 with 7 precinct bytes", kMarkerCod, Cod(0x01, 5, 0, {1, 2, 3, 4, 5, 6, 7}), -1, 0, false},
      {"COD trailing byte", kMarkerCod, Cod(0x00, 5, 0, {0}), -1, 0, false},
      {"COD truncated", kMarkerCod, Bytes{0x00, 0, 0, 1, 0, 5, 4, 4}, -1, 0, false},
      {"COC", kMarkerCoc, Bytes{2, 0, 3, 4, 4, 0, 1}, -1, 0, true},
      {"COC Scoc 2", kMarkerCoc, Bytes{2, 2, 3, 4, 4, 0, 1}, -1, 0, false},
      {"COC component 3 of 3", kMarkerCoc, Bytes{3, 0, 3, 4, 4, 0, 1}, -1, 0, false},
      {"QCD style 2, 10 bytes", kMarkerQcd, Bytes{0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -1, 0, true},
      {"QCD style 2, 11 bytes", kMarkerQcd, Bytes{0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, -1, 0, false},
      {"QCD style 1, one step", kMarkerQcd, Bytes{0x41, 0x60, 0x00}, -1, 0, true},
      {"QCD style 0", kMarkerQcd, Bytes{0x40, 0x48, 0x50, 0x50, 0x58}, -1, 0, true},
      {"QCD style 3", kMarkerQcd, Bytes{0x43, 0x48}, -1, 0, false},
      {"QCD without values", kMarkerQcd, Bytes{0x40}, -1, 0, false},
      {"QCD in tile-part 2", kMarkerQcd, Bytes{0x40, 0x48}, 0, 2, false},
      {"QCC", kMarkerQcc, Bytes{1, 0x40, 0x48}, -1, 0, true},
      {"QCC component 9", kMarkerQcc, Bytes{9, 0x40, 0x48}, -1, 0, false},
      {"RGN", kMarkerRgn, Bytes{0, 0, 5}, -1, 0, true},
      {"RGN Srgn 1", kMarkerRgn, Bytes{0, 1, 5}, -1, 0, false},
      {"RGN trailing byte", kMarkerRgn, Bytes{0, 0, 5, 0}, -1, 0, false},
      {"POC 14 bytes", kMarkerPoc, Bytes{0, 0, 0, 1, 6, 3, 1, 0, 0, 0, 2, 6, 0, 4}, -1, 0, true},
      {"POC 15 bytes", kMarkerPoc, Bytes{0, 0, 0, 1, 6, 3, 1, 0, 0, 0, 2, 6, 0, 4, 0}, -1, 0, false},
      {"POC 6 bytes", kMarkerPoc, Bytes{0, 0, 0, 1, 6, 3}, -1, 0, false},
      {"POC in tile-part 3", kMarkerPoc, Bytes{0, 0, 0, 1, 6, 3, 1}, 0, 3, true},
      {"CRG", kMarkerCrg, Bytes{0, 0, 0, 0, 0x80, 0, 0x40, 0, 0, 1, 0, 2}, -1, 0, true},
      {"CRG short", kMarkerCrg, Bytes{0, 0, 0, 0, 0x80, 0, 0x40, 0}, -1, 0, false},
      {"CRG in a tile", kMarkerCrg, Bytes{0, 0, 0, 0, 0x80, 0, 0x40, 0, 0, 1, 0, 2}, 0, 0, false},
      {"COM", 0xFF64, Bytes{0, 1, 'x'}, -1, 0, false},
      {"PPT", 0xFF61, Bytes{0, 1}, 0, 0, false},
      {"unknown tile", kMarkerCod, Cod(0x00, 2, 1), 7, 0, false},
  };
  for (const Case& c : cases) {
    // Each case needs its own store: an accepted segment fills its scope, and a later one of the
    // same kind would be refused for that reason alone.
    auto store = BuildStore(3, 1);
    EXPECT_EQ(Translate(store.get(), c.code, c.body, c.tile, c.tilePart), c.accepted) << c.name;
  }
}

TEST(SegmentTranslation, SizFieldsAreBigEndianAndRsizIsStoredAsTwo) {
  // SIZ fills the root group itself, so this test starts from a bare store instead of BuildStore,
  // which sets Csiz beforehand.
  ParamGroup* root = createStore();
  Bytes siz = {0,    1,                                // Rsiz
               0,    0, 0x02, 0x80, 0, 0, 0x01, 0xE0,  // Xsiz 640, Ysiz 480
               0,    0, 0,    3,    0, 0, 0,    1,     // XOsiz, YOsiz
               0,    0, 0x01, 0,    0, 0, 0,    0x80,  // XTsiz 256, YTsiz 128
               0,    0, 0,    2,    0, 0, 0,    0,     // XTOsiz, YTOsiz
               0,    2,                                // Csiz
               0x07, 1, 1,    0x8B, 2, 4};             // 8-bit; signed 12-bit 2 x 4
  ASSERT_TRUE(Translate(root, kMarkerSiz, siz));
  EXPECT_TRUE(root->filled);
  const int32_t expect[][3] = {{0, 0, 480}, {0, 1, 640}};
  // Paired parameters keep the vertical value in field 0 and the horizontal one in field 1, the
  // reverse of their order in the segment: Xsiz 640 comes first in the bytes but is read from
  // field 1.
  for (const auto& e : expect) EXPECT_EQ(Int(root, ParamKey::XYsiz, e[0], e[1]), e[2]);
  EXPECT_EQ(Int(root, ParamKey::Rsiz), 2);
  EXPECT_EQ(Int(root, ParamKey::XYOsiz, 0, 0), 1);
  EXPECT_EQ(Int(root, ParamKey::XYOsiz, 0, 1), 3);
  EXPECT_EQ(Int(root, ParamKey::XYTsiz, 0, 0), 128);
  EXPECT_EQ(Int(root, ParamKey::XYTsiz, 0, 1), 256);
  EXPECT_EQ(Int(root, ParamKey::XYTOsiz, 0, 1), 2);
  EXPECT_EQ(Int(root, ParamKey::Csiz), 2);
  // Ssiz codes the depth less one in its low seven bits and the sign in the top bit: 0x07 is 8
  // bits unsigned, and 0x8B is signed with 11 + 1 = 12 bits.
  EXPECT_EQ(Int(root, ParamKey::Ssiz_value, 0), 8);
  EXPECT_EQ(Int(root, ParamKey::Ssiz_signe, 1), 1);
  EXPECT_EQ(Int(root, ParamKey::Ssiz_value, 1), 12);
  EXPECT_EQ(Int(root, ParamKey::XYRsiz, 1, 1), 2);
  EXPECT_EQ(Int(root, ParamKey::XYRsiz, 1, 0), 4);
  EXPECT_FALSE(Translate(root, kMarkerSiz, siz)) << "a second SIZ finds its scope filled";

  ParamGroup* other = createStore();
  siz[1] = 3;
  EXPECT_FALSE(Translate(other, kMarkerSiz, siz)) << "Rsiz 3";
  // Only an accepted segment sets filled, so the root stays open after a refusal.
  EXPECT_FALSE(other->filled);
  EXPECT_FALSE(Translate(other, kMarkerSiz, Bytes(siz.begin(), siz.end() - 1))) << "truncated";
  // These two stores are held by raw pointers, not by a StorePtr, so they have to be released by
  // hand.
  destroyGroup(other);
  destroyGroup(root);
}

TEST(SegmentTranslation, CodAndCocValues) {
  auto store = BuildStore(3, 1);
  ParamGroup* root = store.get();
  // Precinct bytes for resolution 0 (lowest) first: 0x21 gives 4 high, 2 wide.
  ASSERT_TRUE(Translate(root, kMarkerCod, Cod(0x07, 5, 0, {0x21, 0x43, 0x65, 0x87, 0xA9, 0xFF})));
  ParamGroup* cod = Group(root, kClassCod, -1, -1);
  EXPECT_TRUE(cod->filled);
  // Scod 0x07 has bits 0, 1 and 2 set, one for each of these three flags.
  EXPECT_EQ(Int(cod, ParamKey::Scod_Precincts), 1);
  EXPECT_EQ(Int(cod, ParamKey::Scod_SOP), 1);
  EXPECT_EQ(Int(cod, ParamKey::Scod_EPH), 1);
  EXPECT_EQ(Int(cod, ParamKey::Scod_ALB, 0, 0), 0);
  EXPECT_EQ(Int(cod, ParamKey::Scod_ALB, 0, 1), 0);
  EXPECT_EQ(Int(cod, ParamKey::SGcod_Porder), 2);
  EXPECT_EQ(Int(cod, ParamKey::SGcod_Layers), 3);
  EXPECT_EQ(Int(cod, ParamKey::SGcod_ColorTrans), 1);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_DecompLevels), 5);
  // Width 2^(4+2) = 64 is in field 1 and height 2^(3+2) = 32 in field 0.
  EXPECT_EQ(Int(cod, ParamKey::SPcod_XYBlock, 0, 1), 64);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_XYBlock, 0, 0), 32);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_ACModes), 0x40);
  EXPECT_EQ(Int(cod, ParamKey::Srev), 0);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_Wavelet), 0);
  EXPECT_EQ(Rows(cod, ParamKey::SPcod_Precincts), 6);
  // Rows run from the highest resolution down, against the byte order. With 5 levels the first
  // byte, 0x21, lands in row 5: the high nibble gives height 2^2 = 4, the low nibble width 2^1 =
  // 2. The last byte, 0xFF, lands in row 0.
  EXPECT_EQ(Int(cod, ParamKey::SPcod_Precincts, 5, 0), 4);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_Precincts, 5, 1), 2);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_Precincts, 0, 0), 1 << 15);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_Precincts, 0, 1), 1 << 15);
  EXPECT_FALSE(Translate(root, kMarkerCod, Cod(0x00, 1, 1))) << "second COD of the main header";

  // COC for component 2 lands in its group; the component -1 reader refuses it.
  ASSERT_TRUE(Translate(root, kMarkerCoc, Bytes{2, 1, 3, 1, 2, 0, 1, 0x54, 0x32, 0x10, 0xFF}));
  ParamGroup* coc = Group(root, kClassCod, -1, 2);
  EXPECT_TRUE(coc->filled);
  // A COC fills only the group of the component it names, so its neighbour can still take one.
  EXPECT_FALSE(Group(root, kClassCod, -1, 1)->filled);
  EXPECT_EQ(Int(coc, ParamKey::Scod_Precincts), 1);
  EXPECT_EQ(Int(coc, ParamKey::SPcod_DecompLevels), 3);
  // Exponent bytes 1 and 2 give 2^(1+2) = 8 wide and 2^(2+2) = 16 high.
  EXPECT_EQ(Int(coc, ParamKey::SPcod_XYBlock, 0, 1), 8);
  EXPECT_EQ(Int(coc, ParamKey::SPcod_XYBlock, 0, 0), 16);
  EXPECT_EQ(Int(coc, ParamKey::Srev), 1);
  EXPECT_EQ(Int(coc, ParamKey::SPcod_Wavelet), 1);
  // Three levels make four rows, so the first precinct byte, 0x54, is in row 3: 2^5 = 32 high and
  // 2^4 = 16 wide.
  EXPECT_EQ(Int(coc, ParamKey::SPcod_Precincts, 3, 0), 32);
  EXPECT_EQ(Int(coc, ParamKey::SPcod_Precincts, 3, 1), 16);
}

TEST(SegmentTranslation, RefusingReaderKeepsWhatItWrote) {
  auto store = BuildStore(1, 1);
  ParamGroup* root = store.get();
  EXPECT_FALSE(Translate(root, kMarkerCod, Cod(0x00, 4, 2), 0, 0)) << "transform 2";
  ParamGroup* cod = Group(root, kClassCod, 0, -1);
  // Refusal does not roll anything back. The group keeps the values written up to the failing
  // check, and filled is what tells a complete group from a partial one.
  EXPECT_FALSE(cod->filled);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_DecompLevels), 4);
  EXPECT_EQ(Int(cod, ParamKey::Srev), 0) << "Srev is written before the transform check";
  // The wavelet is stored after the transform check, so it was never written.
  EXPECT_EQ(Int(cod, ParamKey::SPcod_Wavelet), -12345);
  // The scope is still open: a good COD is accepted afterwards.
  EXPECT_TRUE(Translate(root, kMarkerCod, Cod(0x00, 3, 1), 0, 0));
  // The accepted segment overwrites the 4 levels left by the refused one.
  EXPECT_EQ(Int(cod, ParamKey::SPcod_DecompLevels), 3);

  // 0x23 splits into 1 guard bit (0x23 >> 5) and style 3, which is refused.
  EXPECT_FALSE(Translate(root, kMarkerQcd, Bytes{0x23, 0x11}));
  EXPECT_EQ(Int(Group(root, kClassQcd, -1, -1), ParamKey::Sqcd_G), 1) << "guard bits stored before the style check";
  // 0x62 is style 2 with 3 guard bits. The bytes 0x48 0x00 make one whole step, and 0x07 is left
  // without a partner.
  EXPECT_FALSE(Translate(root, kMarkerQcd, Bytes{0x62, 0x48, 0x00, 0x07}));
  EXPECT_EQ(Rows(Group(root, kClassQcd, -1, -1), ParamKey::Sqcd_S), 1) << "steps read before the odd byte stay";
}

TEST(SegmentTranslation, QuantisationValues) {
  auto store = BuildStore(3, 0);
  ParamGroup* root = store.get();
  // Style 2: (epsilon 12, mu 2046) gives the single-precision step 0.00048804283.
  ASSERT_TRUE(Translate(root, kMarkerQcd, Bytes{0x42, 0x67, 0xFE, 0x08, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x10, 0x01}));
  ParamGroup* qcd = Group(root, kClassQcd, -1, -1);
  EXPECT_EQ(Int(qcd, ParamKey::Sqcd_G), 2);
  EXPECT_EQ(Int(qcd, ParamKey::Sqcd_D), 0);
  // Each 2-byte step has the exponent in its top 5 bits and the mantissa in the low 11, and stands
  // for (1 + mantissa / 2048) / 2^exponent. 0x0800 has exponent 1 and mantissa 0, which gives 0.5;
  // 0x1001 has exponent 2 and mantissa 1.
  ASSERT_EQ(Rows(qcd, ParamKey::Sqcd_S), 5);
  // Exact comparison works for these steps, because an 11-bit mantissa over a power of two fits a
  // float without rounding.
  EXPECT_EQ(Float(qcd, ParamKey::Sqcd_S, 0), 0.00048804283142089844f);
  EXPECT_EQ(Float(qcd, ParamKey::Sqcd_S, 1), 0.5f);
  EXPECT_EQ(Float(qcd, ParamKey::Sqcd_S, 2), 1.0f);
  EXPECT_EQ(Float(qcd, ParamKey::Sqcd_S, 3), (1.0f + 2047.0f / 2048.0f) / 2147483648.0f);
  EXPECT_EQ(Float(qcd, ParamKey::Sqcd_S, 4), (1.0f + 1.0f / 2048.0f) / 4.0f);

  // Style 1 sets ParamKey::Sqcd_D; style 0 keeps it and stores exponents.
  ASSERT_TRUE(Translate(root, kMarkerQcc, Bytes{0, 0x21, 0x60, 0x00}));
  EXPECT_EQ(Int(Group(root, kClassQcd, -1, 0), ParamKey::Sqcd_D), 1);
  EXPECT_EQ(Int(Group(root, kClassQcd, -1, 0), ParamKey::Sqcd_G), 1);
  ASSERT_TRUE(Translate(root, kMarkerQcc, Bytes{1, 0x40, 0x48, 0x50, 0x57}));
  ParamGroup* qcc = Group(root, kClassQcd, -1, 1);
  // Style 0 leaves this key unwritten, so a reader of the group has to cope with its absence.
  EXPECT_EQ(Int(qcc, ParamKey::Sqcd_D), -12345);
  EXPECT_EQ(Rows(qcc, ParamKey::Sqcd_R), 3);
  // The exponent is the top 5 bits of each byte: 0x48 >> 3 = 9. The low 3 bits are dropped, so
  // 0x57 gives 10 just as 0x50 does.
  EXPECT_EQ(Int(qcc, ParamKey::Sqcd_R, 0), 9);
  EXPECT_EQ(Int(qcc, ParamKey::Sqcd_R, 2), 10);
}

TEST(SegmentTranslation, ComponentFieldsWidenBeyond256Components) {
  // With 300 components an index no longer fits one byte, so COC, QCC and RGN bodies start with a
  // 2-byte index: 0x01 0x10 is 272 and 0x01 0x2B is 299, the last valid one.
  auto store = BuildStore(300, 0);
  ParamGroup* root = store.get();
  EXPECT_TRUE(Translate(root, kMarkerCoc, Bytes{0x01, 0x10, 0, 3, 4, 4, 0, 1}));
  EXPECT_TRUE(Group(root, kClassCod, -1, 272)->filled);
  EXPECT_TRUE(Translate(root, kMarkerRgn, Bytes{0x01, 0x2B, 0, 7}));
  EXPECT_EQ(Int(Group(root, kClassRgn, -1, 299), ParamKey::Srgn_Shift), 7);
  EXPECT_FALSE(Translate(root, kMarkerQcc, Bytes{0x05, 0x40, 0x48})) << "component 1344";
  // POC with 2-byte component fields: 11 bytes per change, CEpoc 0 stays 0.
  EXPECT_TRUE(Translate(root, kMarkerPoc, Bytes{0, 0x01, 0x00, 0, 1, 6, 0, 0, 2}));
  ParamGroup* poc = Group(root, kClassPoc, -1, -1);
  // Field 1 is the first component of the change, read from 0x01 0x00.
  EXPECT_EQ(Int(poc, ParamKey::LPOC_O, 0, 1), 256);
  EXPECT_EQ(Int(poc, ParamKey::LPOC_O, 0, 4), 0);
  EXPECT_EQ(Int(poc, ParamKey::LPOC_O, 0, 5), 2);
}

TEST(SegmentTranslation, PocInstances) {
  auto store = BuildStore(3, 2);
  ParamGroup* root = store.get();
  // Seven bytes become six fields, since the layer end takes two bytes: 0, 2 in the second change
  // is stored as the single value 2.
  const Bytes two = {0, 0, 0, 1, 6, 0, 1, 1, 2, 0, 2, 6, 3, 4};
  ASSERT_TRUE(Translate(root, kMarkerPoc, two));
  ParamGroup* main = Group(root, kClassPoc, -1, -1);
  ASSERT_EQ(Rows(main, ParamKey::LPOC_O), 2);
  const int32_t row0[6] = {0, 0, 1, 6, 256, 1};  // CEpoc 0 reads as 256
  const int32_t row1[6] = {1, 2, 2, 6, 3, 4};
  for (int32_t f = 0; f < 6; ++f) {
    EXPECT_EQ(Int(main, ParamKey::LPOC_O, 0, f), row0[f]) << f;
    EXPECT_EQ(Int(main, ParamKey::LPOC_O, 1, f), row1[f]) << f;
  }
  EXPECT_FALSE(Translate(root, kMarkerPoc, two)) << "the main header takes one POC";

  for (int32_t tilePart = 0; tilePart < 3; ++tilePart) {
    // The last byte, the progression, carries the tile-part number, so the loop below can tell
    // which segment reached which instance.
    EXPECT_TRUE(Translate(root, kMarkerPoc, Bytes{0, 0, 0, 1, 6, 0, static_cast<uint8_t>(tilePart)}, 1, tilePart));
  }
  // Each POC of a tile gets an instance of its own, numbered in order of arrival, where the main
  // header holds just one.
  for (int32_t instance = 0; instance < 3; ++instance) {
    ParamGroup* g = Group(root, kClassPoc, 1, -1, instance);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->filled);
    EXPECT_EQ(Int(g, ParamKey::LPOC_O, 0, 5), instance);
  }
  ParamGroup* open = Group(root, kClassPoc, 1, -1, 3);
  ASSERT_NE(open, nullptr) << "an open instance waits for the next POC";
  EXPECT_FALSE(open->filled);
  // The segments went to tile 1, so tile 0 has gained no further instance.
  EXPECT_EQ(Group(root, kClassPoc, 0, -1, 1), nullptr);
}

TEST(SegmentTranslation, CrgOffsets) {
  auto store = BuildStore(2, 0);
  ASSERT_TRUE(Translate(store.get(), kMarkerCrg, Bytes{0x80, 0x00, 0x40, 0x00, 0xFF, 0xFF, 0x00, 0x01}));
  ParamGroup* crg = Group(store.get(), kClassCrg, -1, -1);
  // Offsets are 16-bit fractions of 65536, horizontal first in the segment: 0x8000 is 0.5 in field
  // 1 and 0x4000 is 0.25 in field 0.
  EXPECT_EQ(Float(crg, ParamKey::SRG_O, 0, 1), 0.5f);
  EXPECT_EQ(Float(crg, ParamKey::SRG_O, 0, 0), 0.25f);
  EXPECT_EQ(Float(crg, ParamKey::SRG_O, 1, 1), 65535.0f / 65536.0f);
  EXPECT_EQ(Float(crg, ParamKey::SRG_O, 1, 0), 1.0f / 65536.0f);
}

TEST(SegmentTranslation, OutOfRangeCodeBlockExponentIsNoValidSize) {
  auto store = BuildStore(1, 0);
  // The exponent bytes 0xFF and 29 stand for 2^257 and 2^31, and neither fits an int32_t. The
  // segment is still accepted and both sizes are stored as 0, so acceptance alone does not prove a
  // usable block size.
  ASSERT_TRUE(Translate(store.get(), kMarkerCod, Bytes{0, 0, 0, 1, 0, 5, 0xFF, 29, 0, 1}));
  ParamGroup* cod = Group(store.get(), kClassCod, -1, -1);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_XYBlock, 0, 1), 0);
  EXPECT_EQ(Int(cod, ParamKey::SPcod_XYBlock, 0, 0), 0);
}

TEST(SegmentTranslation, BadArgumentsAreRefused) {
  auto store = BuildStore(1, 0);
  // A well-formed RGN body for component 0, so the refusals below come from the arguments and not
  // from the bytes.
  const uint8_t rgn[] = {0, 0, 1};
  EXPECT_FALSE(translateSegment(store.get(), kMarkerRgn, -3, rgn, -1, 0));
  EXPECT_FALSE(translateSegment(store.get(), kMarkerRgn, 3, nullptr, -1, 0));
  EXPECT_FALSE(translateSegment(nullptr, kMarkerRgn, 3, rgn, -1, 0));
  EXPECT_FALSE(translateSegment(store.get(), kMarkerRgn, 0, nullptr, -1, 0));
}

}  // namespace
}  // namespace txw2
