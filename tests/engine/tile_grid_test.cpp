/*
 * Checks which tiles of a repeated background cover a view, and where their edges land in output
 * pixels. The table test compares the first and last tile index on each axis with values counted
 * from the canvas origin. The edge test then scales a grid to a small output and walks its tiles,
 * comparing each with its right and lower neighbours.
 */
#include "engine/tile_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zel {
namespace {

struct GridCase {
  const char* name;
  ViewRect view;
  bool tileX, tileY;
  int tileW, tileH;
  // First and last tile index on each axis, both inclusive; an axis that is not tiled has just
  // index 0.
  long i0, i1, j0, j1;
};

void PrintTo(const GridCase& c, std::ostream* os) {
  *os << c.name;
}

class TileGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(TileGridTest, CoversTheViewFromTheCanvasOrigin) {
  const GridCase& tc = GetParam();
  Sprite picture;
  picture.width = tc.tileW;
  picture.height = tc.tileH;
  BackgroundLayer layer;
  layer.sprite = &picture;
  layer.tileX = tc.tileX;
  layer.tileY = tc.tileY;
  const TileGrid g = TileGrid::over(tc.view, layer);
  EXPECT_EQ(g.i0, tc.i0);
  EXPECT_EQ(g.i1, tc.i1);
  EXPECT_EQ(g.j0, tc.j0);
  EXPECT_EQ(g.j1, tc.j1);
}

// In "scrolled" the view spans x from 130 to 898, so tiles 1 to 8 are needed, and y from -30 to
// 1250 gives -1 to 12. In "exact_fit" tile 8 would begin right at the edge 800, so 7 is the last.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileGridTest,
    ::testing::Values(
        GridCase{"whole_view", {0, 0, 768, 1280}, true, true, 100, 100, 0, 7, 0, 12},
        GridCase{"exact_fit", {0, 0, 800, 1200}, true, true, 100, 100, 0, 7, 0, 11},
        GridCase{"scrolled", {130, -30, 768, 1280}, true, true, 100, 100, 1, 8, -1, 12},
        GridCase{"not_tiled", {130, -30, 768, 1280}, false, false, 100, 100, 0, 0, 0, 0},
        GridCase{"one_axis", {0, 0, 768, 1280}, true, false, 256, 100, 0, 2, 0, 0},
        GridCase{"tiny_tile_capped",
                 {-5, 0, 1e9, 1e9},
                 true,
                 true,
                 1,
                 1,
                 -5,
                 -5 + kMaxTilesPerAxis - 1,
                 0,
                 kMaxTilesPerAxis - 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileGridEdges, NeighboursShareRoundedEdges) {
  // A scale that puts tile edges between pixels: each edge is rounded once,
  // so no column or row of pixels is left out or drawn twice.
  Sprite picture;
  picture.width = 100;
  picture.height = 70;
  BackgroundLayer layer;
  layer.sprite = &picture;
  layer.tileX = layer.tileY = true;
  const ViewRect view{-35, 10, 768, 1280};
  // 333 / 768 and 555 / 1280 are both about 0.4336, so a tile 100 wide covers about 43.36 pixels.
  const FrameTransform frame = FrameTransform::fit(333, 555, view);
  const TileGrid g = TileGrid::over(view, layer);
  struct Tile {
    long left, top, right, bottom;
  };
  std::vector<Tile> tiles;
  g.forEach(frame, [&](long l, long t, long r, long b) { tiles.push_back({l, t, r, b}); });
  ASSERT_EQ(tiles.size(), static_cast<std::size_t>(g.columns() * g.rows()));
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    // Relies on tiles arriving row by row, left to right.
    const std::size_t col = k % static_cast<std::size_t>(g.columns());
    // The last column is skipped, since the next tile in the list starts a new row.
    if (col + 1 < static_cast<std::size_t>(g.columns())) {
      EXPECT_EQ(tiles[k].right, tiles[k + 1].left) << k;
      EXPECT_EQ(tiles[k].top, tiles[k + 1].top) << k;
    }
    if (k + static_cast<std::size_t>(g.columns()) < tiles.size()) {
      EXPECT_EQ(tiles[k].bottom, tiles[k + static_cast<std::size_t>(g.columns())].top) << k;
    }
  }
  // The first and last reach the view's edges on the output.
  EXPECT_LE(tiles.front().left, std::lround(frame.toPixelX(view.x)));
  EXPECT_LE(tiles.front().top, std::lround(frame.toPixelY(view.y)));
  // Whole tiles may reach past the view: it ends at -35 + 768 = 733, but column 7 ends at 800.
  EXPECT_GE(tiles.back().right, std::lround(frame.toPixelX(view.x + view.w)));
  EXPECT_GE(tiles.back().bottom, std::lround(frame.toPixelY(view.y + view.h)));
}

}  // namespace
}  // namespace zel
