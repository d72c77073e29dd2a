#pragma once

// Where the background layer's tiles fall on the output: the one grid every
// canvas that draws pixels (the SDL canvas, and through it the headless one;
// the browser's) tiles the layer's picture by, so that all of them put each
// tile on the same pixels. Only the placing: how a tile is drawn stays with
// each canvas.

#include <algorithm>
#include <cmath>

#include "engine/canvas.h"

namespace zel {

// Guards the tiling loop against a tiny tile on a big view.
inline constexpr int kMaxTilesPerAxis = 4096;

// The tiles of the layer `layer` that a frame showing `view` needs, as
// columns i0..i1 and rows j0..j1 of its picture's grid. The grid is
// anchored at canvas (0, 0), so scrolling the view moves over the picture
// instead of dragging it along; an axis that is not tiled has the one tile
// 0. At most kMaxTilesPerAxis along each axis.
struct TileGrid {
  double tileW = 0;
  double tileH = 0;
  long i0 = 0, i1 = 0;
  long j0 = 0, j1 = 0;

  // The layer's picture must be set, its width and height above 0.
  static TileGrid over(const ViewRect& view, const BackgroundLayer& layer) {
    TileGrid g;
    g.tileW = layer.sprite->width;
    g.tileH = layer.sprite->height;
    range(layer.tileX, view.x, view.w, g.tileW, g.i0, g.i1);
    range(layer.tileY, view.y, view.h, g.tileH, g.j0, g.j1);
    return g;
  }

  long columns() const { return i1 - i0 + 1; }
  long rows() const { return j1 - j0 + 1; }

  // Calls visit(left, top, right, bottom) with each tile's output pixels
  // under `frame`, row by row, left to right. Tile edges are rounded once
  // and shared by neighbours: no seams.
  template <class Visit>
  void forEach(const FrameTransform& frame, Visit&& visit) const {
    for (long j = j0; j <= j1; ++j) {
      const long top = std::lround(frame.toPixelY(static_cast<double>(j) * tileH));
      const long bottom = std::lround(frame.toPixelY(static_cast<double>(j + 1) * tileH));
      for (long i = i0; i <= i1; ++i) {
        const long left = std::lround(frame.toPixelX(static_cast<double>(i) * tileW));
        const long right = std::lround(frame.toPixelX(static_cast<double>(i + 1) * tileW));
        visit(left, top, right, bottom);
      }
    }
  }

 private:
  static void range(bool tiled, double from, double len, double tile, long& first, long& last) {
    first = 0;
    last = 0;
    if (!tiled) return;
    first = static_cast<long>(std::floor(from / tile));
    last = static_cast<long>(std::ceil((from + len) / tile)) - 1;
    last = std::min(last, first + kMaxTilesPerAxis - 1);
  }
};

}  // namespace zel
