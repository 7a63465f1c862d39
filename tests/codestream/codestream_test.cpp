// SPDX-License-Identifier: BSD-2-Clause
// Building the codestream from the parameter store: image area, tile grid,
// per-component values, the parameter groups of every tile.
#include "codec/codestream/codestream.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "codec/common/result_codes.h"
#include "codec/frontend/api/open_codestream.h"
#include "codec/frontend/api/siz_setup.h"
#include "codec/params/param_store.h"
#include "tests/codestream/siz_store.h"

namespace txw2 {
namespace {

// Brace order matters: the image is given width first but the tile height first, so {16, 8, 5, 7}
// is a 16x8 image with tiles 5 high and 7 wide.
struct Grid {
  int32_t width, height, tileHeight, tileWidth;
};

// A codestream over no data, its store set up from a descriptor and an
// optional tile size (0: one tile), `change` applied before building.
template <typename Change>
int32_t Build(const Grid& grid, int32_t bitsPerPixel, int32_t sampling, std::unique_ptr<Codestream>* out,
              Change change) {
  StorePtr store = test::SizStore(test::Descriptor(grid.width, grid.height, bitsPerPixel, sampling), grid.tileHeight,
                                  grid.tileWidth);
  // The change must run while this function still owns the store, since the call below moves it
  // into the codestream.
  change(store.get());
  // Static, so the pointer handed to the codestream stays valid after this function returns. The
  // length passed with it is 0, so the array only supplies a non-null address.
  static const uint8_t kNoData[1] = {0};
  return OpenCodestream(out, std::move(store), kNoData, 0);
}

int32_t Build(const Grid& grid, int32_t bitsPerPixel, int32_t sampling, std::unique_ptr<Codestream>* out) {
  return Build(grid, bitsPerPixel, sampling, out, [](ParamGroup*) {});
}

TEST(Codestream, BuildsGeometryAndScopeFromTheStore) {
  std::unique_ptr<Codestream> cs;
  // 24 bits per pixel make three components of 8 bits, and the halved sampling gives the second
  // and third a step of 2 in both directions. The zero tile sizes leave one tile over the whole
  // 17x9 image.
  ASSERT_EQ(Build({17, 9, 0, 0}, 24, kSamplingCodeHalved, &cs), DEC_OK);
  EXPECT_TRUE(cs->open);
  EXPECT_EQ(cs->csiz, 3);
  EXPECT_EQ(cs->height, 9);
  EXPECT_EQ(cs->width, 17);
  EXPECT_EQ(cs->numTilesY, 1);
  EXPECT_EQ(cs->numTilesX, 1);
  EXPECT_EQ(cs->tiles.size(), 1u);
  EXPECT_EQ(cs->yRsiz, (std::vector<int32_t>{1, 2, 2}));
  EXPECT_EQ(cs->xRsiz, (std::vector<int32_t>{1, 2, 2}));
  EXPECT_EQ(cs->ssizValue, (std::vector<int32_t>{8, 8, 8}));
  EXPECT_EQ(cs->ssizSigned, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(cs->window.height, 9);
  EXPECT_EQ(cs->window.width, 17);
  EXPECT_EQ(cs->componentCount, 3);
  EXPECT_EQ(cs->layerLimit, kNoLayerLimit);
  EXPECT_EQ(cs->minimumLevels, 88);
  EXPECT_EQ(cs->maximumLayers, 1);
  EXPECT_NE(cs->chunkPool, nullptr);
  EXPECT_NE(cs->precinctAllocator, nullptr);
}

TEST(Codestream, TileGridAndRectangles) {
  std::unique_ptr<Codestream> cs;
  // Neither side divides evenly: 8 rows in tiles of 5 give 2 tile rows, and 16 columns in tiles of
  // 7 give 3 tile columns.
  ASSERT_EQ(Build({16, 8, 5, 7}, 8, kSamplingCodeFull, &cs), DEC_OK);
  ASSERT_EQ(cs->numTilesY, 2);
  ASSERT_EQ(cs->numTilesX, 3);
  struct Expected {
    int32_t index, y0, x0, height, width;
  };
  // Tiles are numbered row by row and clipped to the image. Index 5 is row 1, column 2, so it
  // starts at y 5, x 14 and keeps 8 - 5 = 3 rows and 16 - 14 = 2 columns.
  const Expected cases[] = {{0, 0, 0, 5, 7}, {1, 0, 7, 5, 7}, {2, 0, 14, 5, 2}, {3, 5, 0, 3, 7}, {5, 5, 14, 3, 2}};
  for (const Expected& e : cases) {
    Rect r = TileRectangle(cs.get(), e.index);
    EXPECT_EQ(r.y0, e.y0) << e.index;
    EXPECT_EQ(r.x0, e.x0) << e.index;
    EXPECT_EQ(r.height, e.height) << e.index;
    EXPECT_EQ(r.width, e.width) << e.index;
  }
  // The groups tile-part headers land in: COD, QCD, RGN per tile and component,
  // POC and ORG per tile, one CRG.
  for (int32_t t = -1; t < 6; ++t) {
    // Index -1 stands for the group not tied to one tile or component; with a single component the
    // loop covers just -1 and 0.
    for (int32_t c = -1; c < 1; ++c) {
      for (const char* name : {kClassCod, kClassQcd, kClassRgn}) {
        EXPECT_NE(findGroup(findClass(cs->parameters.get(), name), t, c, 0), nullptr) << name << t << c;
      }
    }
    EXPECT_NE(findGroup(findClass(cs->parameters.get(), kClassPoc), t, -1, 0), nullptr) << t;
    EXPECT_NE(findGroup(findClass(cs->parameters.get(), kClassOrg), t, -1, 0), nullptr) << t;
  }
  // The 2x3 grid ends at tile 5, so 6 is the first index that must have no group.
  EXPECT_EQ(findGroup(findClass(cs->parameters.get(), kClassCod), 6, -1, 0), nullptr);
  EXPECT_NE(findGroup(findClass(cs->parameters.get(), kClassCrg), -1, -1, 0), nullptr);
}

TEST(Codestream, RefusesGeometryThatCannotBeBuilt) {
  std::unique_ptr<Codestream> cs;
  // One-sample tiles give 300 * 300 tiles, more than the 16-bit tile index of a SOT segment can
  // number.
  EXPECT_EQ(Build({300, 300, 1, 1}, 8, kSamplingCodeFull, &cs), DEC_ERR_PARAM) << "90000 tiles";
  // The last argument is the value and the one before it picks the axis, 0 for y and 1 for x. The
  // tile grid then starts at x 1 while the image starts at x 0, leaving its first column in no
  // tile.
  EXPECT_EQ(Build({16, 8, 0, 0}, 8, kSamplingCodeFull, &cs,
                  [](ParamGroup* store) { setInt(store, ParamKey::XYTOsiz, 0, 1, 1); }),
            DEC_ERR_PARAM)
      << "tile grid starting right of the image";
  // A y offset of 8 equals the image's lower edge, so 8 - 8 = 0 rows remain.
  EXPECT_EQ(Build({16, 8, 0, 0}, 8, kSamplingCodeFull, &cs,
                  [](ParamGroup* store) { setInt(store, ParamKey::XYOsiz, 0, 0, 8); }),
            DEC_ERR_PARAM)
      << "empty image area";
}

TEST(Codestream, DecodingScope) {
  std::unique_ptr<Codestream> cs;
  ASSERT_EQ(Build({16, 8, 0, 0}, 8, kSamplingCodeFull, &cs), DEC_OK);
  // A layer count of 0 means no limit and is stored as kNoLayerLimit rather than as 0.
  SetDecodingScope(cs.get(), 0, 1, 0, 0, Rect{0, 0, 8, 16});
  EXPECT_EQ(cs->layerLimit, kNoLayerLimit);
  // A later call replaces the scope of an already open codestream. The rectangle lists y before x,
  // so x0 is the second number, 4.
  SetDecodingScope(cs.get(), 0, 1, 1, 3, Rect{2, 4, 4, 8});
  EXPECT_EQ(cs->layerLimit, 3);
  EXPECT_EQ(cs->reduction, 1);
  EXPECT_EQ(cs->window.x0, 4);
}

}  // namespace
}  // namespace txw2
