#pragma once

// Output-pixel shapes every canvas fills alike.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/canvas.h"

namespace zel {

// A line `width` canvas units wide from (x1, y1) to (x2, y2) as the four
// corners, in output pixels and in order round the edge, of the quad that
// covers it; at least a pixel wide, so thin lines never vanish on a small
// output. None when both ends fall on the same point.
struct PixelQuad {
  std::array<double, 4> x{}, y{};
};
inline std::optional<PixelQuad> lineQuad(const FrameTransform& frame, double x1, double y1,
                                         double x2, double y2, double width) {
  const double ax = frame.toPixelX(x1), ay = frame.toPixelY(y1);
  const double bx = frame.toPixelX(x2), by = frame.toPixelY(y2);
  const double len = std::hypot(bx - ax, by - ay);
  if (len <= 0) return std::nullopt;
  const double half = std::max(1.0, std::abs(width) * frame.scale) / 2;
  const double nx = -(by - ay) / len * half, ny = (bx - ax) / len * half;
  return PixelQuad{{ax + nx, bx + nx, bx - nx, ax - nx}, {ay + ny, by + ny, by - ny, ay - ny}};
}

// Above this a picture is stretched rather than rasterised larger, so one
// huge sprite cannot exhaust memory.
inline constexpr int kMaxRaster = 4096;

// The pixels a sprite's picture is rasterised at for a frame of `scale`
// output pixels per canvas unit: 1 to kMaxRaster on each side.
struct RasterSize {
  int w = 1, h = 1;
};
inline RasterSize rasterSize(double width, double height, double scale) {
  return {std::clamp(static_cast<int>(std::lround(width * scale)), 1, kMaxRaster),
          std::clamp(static_cast<int>(std::lround(height * scale)), 1, kMaxRaster)};
}

}  // namespace zel
