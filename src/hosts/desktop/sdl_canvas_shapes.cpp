// The SDL canvas's shapes: lines, filled circles and filled or outlined
// rectangles, each made of triangles in output pixels.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/pixel_geometry.h"
#include "hosts/desktop/sdl_canvas.h"
#include "hosts/desktop/sdl_canvas_draw.h"

namespace zel {

using namespace sdl_canvas_draw;

// Takes points in output pixels, with each three indices naming one triangle. Colour and alpha
// travel in the vertices, so no texture is needed and one call draws the whole shape.
void SdlCanvas::fillGeometry(const SDL_FPoint* pts, int count, const int* indices, int indexCount,
                             Color color, double alpha) {
  const SDL_Color c{channel(color.r), channel(color.g), channel(color.b), alpha8(alpha)};
  // A faint alpha rounds to 0 here (0.001 * 255 is 0.255), and leaving now also spares the flush.
  if (c.a == 0) return;
  std::vector<SDL_Vertex> verts(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) verts[static_cast<size_t>(i)] = SDL_Vertex{pts[i], c, {0, 0}};
  // Blends still held back were drawn before this shape, so they must reach the output's pixels
  // first or they would land on top of it.
  flushBlends();
  SDL_RenderGeometry(renderer_, nullptr, verts.data(), count, indices, indexCount);
}

void SdlCanvas::fillQuad(double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4, Color color, double alpha) {
  const SDL_FPoint pts[4] = {{static_cast<float>(x1), static_cast<float>(y1)},
                             {static_cast<float>(x2), static_cast<float>(y2)},
                             {static_cast<float>(x3), static_cast<float>(y3)},
                             {static_cast<float>(x4), static_cast<float>(y4)}};
  // Two triangles share the diagonal from the first corner to the third, so callers must give the
  // corners in order around the edge.
  static constexpr int kIdx[6] = {0, 1, 2, 0, 2, 3};
  fillGeometry(pts, 4, kIdx, 6, color, alpha);
}

void SdlCanvas::drawLine(double x1, double y1, double x2, double y2, double width, Color color,
                         double alpha) {
  if (!finite({x1, y1, x2, y2, width})) return;
  const std::optional<PixelQuad> q = lineQuad(frame_, x1, y1, x2, y2, width);
  if (!q) return;
  fillQuad(q->x[0], q->y[0], q->x[1], q->y[1], q->x[2], q->y[2], q->x[3], q->y[3], color, alpha);
}

void SdlCanvas::drawCircle(double x, double y, double radius, Color color, double alpha) {
  if (!finite({x, y, radius})) return;
  const double r = std::abs(radius) * frame_.scale;
  if (r <= 0) return;
  // One segment for each pixel of radius, kept within 16 to 256: a radius of 5 gives 16, 100.7
  // gives 100 and 1000 gives 256.
  const int segments = std::clamp(static_cast<int>(r), 16, 256);
  std::vector<SDL_FPoint> pts(static_cast<size_t>(segments) + 1);
  std::vector<int> idx;
  idx.reserve(static_cast<size_t>(segments) * 3);
  const double cx = frame_.toPixelX(x), cy = frame_.toPixelY(y);
  pts[0] = {static_cast<float>(cx), static_cast<float>(cy)};
  for (int i = 0; i < segments; ++i) {
    const double a = 2 * std::numbers::pi * i / segments;
    pts[static_cast<size_t>(i) + 1] = {static_cast<float>(cx + r * std::cos(a)),
                                       static_cast<float>(cy + r * std::sin(a))};
    // Point 0 is the centre and the rim starts at 1. The modulo closes the ring: with 16 segments
    // the last triangle is 0, 16, 1.
    idx.insert(idx.end(), {0, i + 1, (i + 1) % segments + 1});
  }
  fillGeometry(pts.data(), static_cast<int>(pts.size()), idx.data(), static_cast<int>(idx.size()),
               color, alpha);
}

void SdlCanvas::drawRect(double x1, double y1, double x2, double y2, Color color, double alpha,
                         bool outline) {
  if (!finite({x1, y1, x2, y2})) return;
  // The corners may come in any order; sorting them keeps the width and height from going
  // negative.
  const double l = frame_.toPixelX(std::min(x1, x2)), r = frame_.toPixelX(std::max(x1, x2));
  const double t = frame_.toPixelY(std::min(y1, y2)), b = frame_.toPixelY(std::max(y1, y2));
  if (!outline) {
    fillQuad(l, t, r, t, r, b, l, b, color, alpha);
    return;
  }
  // A one-unit border inside the rectangle, never thinner than a pixel.
  const double th = std::min({std::max(1.0, frame_.scale), (r - l) / 2, (b - t) / 2});
  // Capping at half the width and height keeps opposite sides from crossing: at scale 3, a
  // rectangle 4 pixels wide gets sides of 2. An outline without width or height ends here.
  if (th <= 0) return;
  fillQuad(l, t, r, t, r, t + th, l, t + th, color, alpha);
  fillQuad(l, b - th, r, b - th, r, b, l, b, color, alpha);
  // The side strips run only between the top and bottom ones, so a translucent border is not
  // blended twice at its corners.
  fillQuad(l, t + th, l + th, t + th, l + th, b - th, l, b - th, color, alpha);
  fillQuad(r - th, t + th, r, t + th, r, b - th, r - th, b - th, color, alpha);
}

}  // namespace zel
