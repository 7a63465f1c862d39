// SPDX-License-Identifier: BSD-2-Clause
// Real frames: codestreams of opj_compress turned into frames by txw2mux. The
// first tile-part header lands in tile 0's parameter groups with the values
// opj_dump reports, and reading never goes past the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "codec/codestream/codestream.h"
#include "codec/common/result_codes.h"
#include "codec/frontend/api/open_codestream.h"
#include "codec/frontend/api/siz_setup.h"
#include "codec/params/param_store.h"
#include "tests/codestream/siz_store.h"
#include "tests/support/test_paths.h"
#include "tests/tools/frame_maker.h"

namespace txw2::test {
namespace {

// What opj_dump says about the default tile of a codestream.
struct DumpedComponent {
  // cblkw and cblkh hold exponents, since IntAfter drops the 2^ in front of them: 3 stands for 8
  // samples. numresolutions counts the lowest resolution too, so it is one more than the number of
  // decomposition levels.
  int csty = 0, numresolutions = 0, cblkw = 0, cblkh = 0, cblksty = 0, qmfbid = 0, qntsty = 0, numgbits = 0;
  std::vector<std::pair<int, int>> precincts;  // (w, h) exponents from resolution 0
  std::vector<std::pair<int, int>> steps;      // (m, e)
};
struct Dumped {
  int csty = 0, prg = 0, numlayers = 0, mct = 0;
  std::vector<DumpedComponent> components;
};

// Gives the number behind the first occurrence of key, or -1 when the line lacks it. A power of
// two comes back as its exponent, so cblkw=2^3 gives 3. Base 0 lets stol take 0x values as well as
// decimal ones, and it stops at the first character that does not belong to the number.
int IntAfter(const std::string& line, const std::string& key) {
  size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  std::string rest = line.substr(at + key.size());
  if (rest.rfind("2^", 0) == 0) rest = rest.substr(2);
  return static_cast<int>(std::stol(rest, nullptr, 0));
}

// Collects the (a,b) number pairs behind the equals sign. Starting there skips a legend such as
// (w,h) in front of it. A line without an equals sign gives an empty list, because a search from
// npos finds nothing.
std::vector<std::pair<int, int>> Pairs(const std::string& line) {
  std::vector<std::pair<int, int>> pairs;
  size_t at = line.find('=');
  while ((at = line.find('(', at)) != std::string::npos) {
    int a = 0, b = 0;
    if (std::sscanf(line.c_str() + at, "(%d,%d)", &a, &b) == 2) pairs.push_back({a, b});
    // Steps past this parenthesis whether or not it held a pair; the next find would otherwise
    // return the same place for ever.
    ++at;
  }
  return pairs;
}

Dumped DumpCodestream(const std::string& path) {
  std::string text;
  RunCommand(OpjDump() + " -i " + path + " 2>/dev/null", &text);
  Dumped dumped;
  // Keys are matched by text alone, so whatever the dump prints before the default tile is cut off
  // first. If that heading is missing, find returns npos and substr throws std::out_of_range.
  std::istringstream in(text.substr(text.find("default tile")));
  std::string line;
  DumpedComponent* comp = nullptr;
  while (std::getline(in, line)) {
    auto has = [&line](const char* key) { return line.find(key) != std::string::npos; };
    if (has("comp ") && has("{")) {
      dumped.components.emplace_back();
      // Taken anew for every component, as emplace_back may move the vector's elements and
      // invalidate the earlier pointer.
      comp = &dumped.components.back();
    } else if (comp == nullptr) {
      // csty= is looked for at tile level and inside components. Until the first component opens,
      // comp is null and the value goes to the tile; afterwards it goes to the latest component.
      if (has("csty=")) dumped.csty = IntAfter(line, "csty=");
      if (has("prg=")) dumped.prg = IntAfter(line, "prg=");
      if (has("numlayers=")) dumped.numlayers = IntAfter(line, "numlayers=");
      if (has("mct=")) dumped.mct = IntAfter(line, "mct=");
    } else {
      if (has("csty=")) comp->csty = IntAfter(line, "csty=");
      if (has("numresolutions=")) comp->numresolutions = IntAfter(line, "numresolutions=");
      if (has("cblkw=")) comp->cblkw = IntAfter(line, "cblkw=");
      if (has("cblkh=")) comp->cblkh = IntAfter(line, "cblkh=");
      if (has("cblksty=")) comp->cblksty = IntAfter(line, "cblksty=");
      if (has("qmfbid=")) comp->qmfbid = IntAfter(line, "qmfbid=");
      if (has("qntsty=")) comp->qntsty = IntAfter(line, "qntsty=");
      if (has("numgbits=")) comp->numgbits = IntAfter(line, "numgbits=");
      // The key has to keep the spelling the tool prints, or the precinct list stays empty.
      if (has("preccintsize")) comp->precincts = Pairs(line);
      if (has("stepsizes")) comp->steps = Pairs(line);
    }
  }
  return dumped;
}

// The name is passed to MakeFrame and also becomes the suffix of the gtest name, so it must be
// unique and made of letters, digits and underscores. A name containing "poc" also turns on the
// check of the progression order changes.
struct FrameCase {
  const char* name;
  int components;
  const char* opjArgs;
};

const FrameCase kFrames[] = {
    {"rgb_53_sop_eph", 3, "-n 3 -SOP -EPH -b 8,8"},
    {"rgb_97_precincts_styles", 3, "-n 3 -I -b 16,8 -M 5 -c [32,32],[16,16] -p RPCL"},
    {"grey_bypass_layers", 1, "-n 4 -M 1 -r 30,10,1 -p LRCP"},
    {"grey_segmark_tileparts", 1, "-n 2 -M 32 -TP R -p RLCP"},
    {"rgb_poc", 3, "-n 3 -POC T1=0,0,1,2,3,LRCP/T1=2,0,1,3,3,RLCP"},
    {"rgb_cprl_reset_termall", 3, "-n 2 -p CPRL -M 6"},
};

class RealFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(RealFrames, FirstTilePartHeaderLandsInTheTileGroups) {
  const FrameCase& c = GetParam();
  if (OpjCompress().empty() || OpjDump().empty()) TXW2_MISSING_INPUT("OpenJPEG tools not installed");
  MadeFrame made = MakeFrame(c.name, 37, 29, c.components, c.opjArgs);
  ASSERT_TRUE(made.ok()) << made.error;
  Dumped dumped = DumpCodestream(made.codestreamPath);
  ASSERT_EQ(static_cast<int>(dumped.components.size()), c.components);

  std::vector<uint8_t> frame = made.frame;  // exactly sized
  FrameDescriptor d = Descriptor(37, 29, c.components == 3 ? 24 : 8);
  d.inputLength = static_cast<uint32_t>(frame.size());
  std::unique_ptr<Codestream> owned;
  ASSERT_EQ(OpenCodestream(&owned, SizStore(d), frame.data(), d.inputLength), DEC_OK);
  Codestream* cs = owned.get();
  ParamGroup* store = cs->parameters.get();
  // ReadTilePart is called directly, so the tile record it fills is supplied by hand, with its
  // back pointer and component count.
  cs->tiles[0].tile = std::make_unique<Tile>();
  Tile* tile = cs->tiles[0].tile.get();
  tile->codestream = cs;
  tile->componentCount = cs->csiz;
  bool open = false;
  EXPECT_EQ(ReadTilePart(cs, tile, &open), DEC_OK);
  EXPECT_TRUE(open);
  EXPECT_LE(cs->source->consumed, static_cast<int32_t>(frame.size()));
  EXPECT_EQ(cs->source->overrun, 0);

  // Component -1 selects the group that holds for the whole tile; the loop further down asks for
  // the group of each single component.
  ParamGroup* codTile = findGroup(findClass(store, kClassCod), 0, -1, 0);
  ParamGroup* qcdTile = findGroup(findClass(store, kClassQcd), 0, -1, 0);
  ASSERT_NE(codTile, nullptr);
  ASSERT_NE(qcdTile, nullptr);
  int32_t v = -1;
  // 9 is neither 0 nor 1, so a flag that the first getBool left unwritten could not pass for a
  // match.
  uint8_t flag = 9;
  EXPECT_TRUE(getInt(codTile, ParamKey::SGcod_Layers, 0, 0, &v) && v == dumped.numlayers) << v;
  EXPECT_TRUE(getInt(codTile, ParamKey::SGcod_Porder, 0, 0, &v) && v == dumped.prg) << v;
  // Bit 1 of csty announces SOP markers and bit 2 EPH markers: a csty of 6 expects both flags to
  // be 1. Bit 0, explicit precinct sizes, is checked per component below.
  EXPECT_TRUE(getBool(codTile, ParamKey::Scod_SOP, 0, 0, &flag) && flag == ((dumped.csty >> 1) & 1));
  EXPECT_TRUE(getBool(codTile, ParamKey::Scod_EPH, 0, 0, &flag) && flag == ((dumped.csty >> 2) & 1));
  EXPECT_TRUE(getBool(codTile, ParamKey::SGcod_ColorTrans, 0, 0, &flag) && flag == dumped.mct);

  for (int comp = 0; comp < c.components; ++comp) {
    SCOPED_TRACE("component " + std::to_string(comp));
    const DumpedComponent& dc = dumped.components[static_cast<size_t>(comp)];
    ParamGroup* cod = findGroup(findClass(store, kClassCod), 0, comp, 0);
    ParamGroup* qcd = findGroup(findClass(store, kClassQcd), 0, comp, 0);
    ASSERT_NE(cod, nullptr);
    ASSERT_NE(qcd, nullptr);
    int32_t levels = -1;
    EXPECT_TRUE(getInt(cod, ParamKey::SPcod_DecompLevels, 0, 0, &levels));
    EXPECT_EQ(levels, dc.numresolutions - 1);
    EXPECT_TRUE(getInt(cod, ParamKey::SPcod_XYBlock, 0, 0, &v) && v == (1 << dc.cblkh)) << v;
    EXPECT_TRUE(getInt(cod, ParamKey::SPcod_XYBlock, 0, 1, &v) && v == (1 << dc.cblkw)) << v;
    // qmfbid is 1 for the reversible 5/3 wavelet and 0 for the irreversible 9/7 one, so the same
    // number serves for the wavelet and for the reversible flag.
    EXPECT_TRUE(getInt(cod, ParamKey::SPcod_Wavelet, 0, 0, &v) && v == dc.qmfbid) << v;
    EXPECT_TRUE(getBool(cod, ParamKey::Srev, 0, 0, &flag) && flag == dc.qmfbid);
    EXPECT_TRUE(getInt(cod, ParamKey::SPcod_ACModes, 0, 0, &v) && v == dc.cblksty) << v;
    EXPECT_TRUE(getBool(cod, ParamKey::Scod_Precincts, 0, 0, &flag) && flag == (dc.csty & 1));
    if (dc.csty & 1) {
      for (int r = 0; r <= levels; ++r) {
        // The store counts precinct rows from the highest resolution down, the dump from
        // resolution 0 up. With 2 levels, resolution 0 is row 2 and resolution 2 is row 0. Field 0
        // is the height, which is the second number of a dumped pair.
        EXPECT_TRUE(getInt(cod, ParamKey::SPcod_Precincts, levels - r, 0, &v) && v == (1 << dc.precincts[r].second))
            << "resolution " << r << ": " << v;
        EXPECT_TRUE(getInt(cod, ParamKey::SPcod_Precincts, levels - r, 1, &v) && v == (1 << dc.precincts[r].first))
            << "resolution " << r << ": " << v;
      }
    }
    EXPECT_TRUE(getInt(qcd, ParamKey::Sqcd_G, 0, 0, &v) && v == dc.numgbits) << v;
    // Style 1 is derived quantization: the segment carries a single step for all bands, so there
    // is just one row to compare.
    int bands = dc.qntsty == 1 ? 1 : static_cast<int>(dc.steps.size());
    for (int b = 0; b < bands; ++b) {
      auto [m, e] = dc.steps[static_cast<size_t>(b)];
      if (dc.qntsty == 0) {
        EXPECT_TRUE(getInt(qcd, ParamKey::Sqcd_R, b, 0, &v, true, false) && v == e) << "band " << b << ": " << v;
      } else {
        float step = 0;
        EXPECT_TRUE(getFloat(qcd, ParamKey::Sqcd_S, b, 0, &step, true, false));
        // The mantissa has 11 bits, hence 2048. For m = 1024 and e = 3 the step is 1.5 / 8 =
        // 0.1875.
        EXPECT_FLOAT_EQ(step, static_cast<float>((1.0 + m / 2048.0) / std::ldexp(1.0, e))) << "band " << b;
      }
    }
  }
  if (std::string(c.name).find("poc") != std::string::npos) {
    ParamGroup* poc = findGroup(findClass(store, kClassPoc), 0, -1, 0);
    // Each change is one row, in the order given to the encoder. Row 1 is therefore
    // T1=2,0,1,3,3,RLCP, with the first resolution in field 0 and the progression order in field
    // 5.
    ASSERT_NE(poc, nullptr);
    EXPECT_TRUE(getInt(poc, ParamKey::LPOC_O, 1, 0, &v) && v == 2) << v;  // RSpoc of the second change
    EXPECT_TRUE(getInt(poc, ParamKey::LPOC_O, 1, 5, &v) && v == 1) << v;  // RLCP
  }
  cs->tiles[0].tile.reset();
}

INSTANTIATE_TEST_SUITE_P(Frames, RealFrames, testing::ValuesIn(kFrames),
                         [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace txw2::test
