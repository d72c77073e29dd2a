/*
 * Draws the game's canvas through the page's zel_gfx_* functions, turning canvas units into output
 * pixels on the way. The constructor collects the page's ids for the atlas's frames. beginFrame
 * then fixes the transform and picture scale that the draw calls read, so it has to come before
 * them. Sprites, pictures, lines, circles, rectangles and text are dropped here when their alpha
 * is too low to see or their geometry is not finite, and colours and alpha are clamped before they
 * reach the page.
 */
#include "hosts/web/web_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/pixel_geometry.h"
#include "engine/text_layout.h"
#include "engine/tile_grid.h"
#include "hosts/web/web_imports.h"

namespace zel {

namespace {

int channel(int v) {
  return std::clamp(v, 0, 255);
}

// Alpha has to round to at least 1 of 255: 0.001 gives 0.255, which rounds to 0 and is skipped,
// while 0.002 gives 0.51 and is drawn. NaN fails the first comparison, so it counts as invisible.
bool visible(double alpha) {
  return alpha > 0 && std::lround(std::min(alpha, 1.0) * 255) > 0;
}

double clampAlpha(double a) {
  return std::clamp(a, 0.0, 1.0);
}

bool finite(std::initializer_list<double> vs) {
  return std::all_of(vs.begin(), vs.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

WebCanvas::WebCanvas(const SpriteAtlas& atlas) : atlas_(atlas) {
  for (const auto& [name, sprite] : atlas_.all()) {
    // Ids are kept in the order of the sprite's frames, so frameId can index them by frame number.
    std::vector<int>& ids = ids_[name];
    for (const std::string& f : sprite.frames) ids.push_back(zel_gfx_frame_id(f.c_str()));
  }
}

void WebCanvas::setOutputSize(int w, int h) {
  // At least one pixel each way, so the fit never works with an empty or negative output.
  outW_ = std::max(w, 1);
  outH_ = std::max(h, 1);
}

// Gives -1 for a sprite name the constructor did not register or a frame out of range; image and
// drawBackground draw nothing for a negative id.
int WebCanvas::frameId(const Sprite& sprite, int frame) const {
  const auto it = ids_.find(sprite.name);
  if (it == ids_.end() || frame < 0 || frame >= static_cast<int>(it->second.size())) return -1;
  return it->second[static_cast<std::size_t>(frame)];
}

void WebCanvas::preload() {
  // Uses the view of the last beginFrame with the current output size, so a frame should have been
  // drawn before this is called.
  const double scale = transformFor(frame_.view).scale;
  for (const auto& [name, sprite] : atlas_.all()) {
    const auto [w, h] = rasterSize(sprite.width, sprite.height, scale);
    for (int f = 0; f < sprite.frameCount(); ++f) zel_gfx_raster(frameId(sprite, f), w, h);
  }
}

void WebCanvas::beginFrame(const ViewRect& view) {
  frame_ = transformFor(view);
  // Rasters are kept as long as the scale is exactly the same; a resize or a view of another size
  // that changes it drops them all.
  if (frame_.scale != pictureScale_) {
    // Rasters of another scale will not be drawn again.
    zel_gfx_forget_rasters();
    pictureScale_ = frame_.scale;
  }
  // Nothing of the view spills into the letterbox bars.
  const long x0 = std::lround(frame_.toPixelX(view.x));
  const long y0 = std::lround(frame_.toPixelY(view.y));
  // Each edge is rounded by itself and the size is their difference: edges at 10.4 and 20.6 become
  // 10 and 21, a width of 11, where rounding the width of 10.2 would stop a pixel short.
  const long x1 = std::lround(frame_.toPixelX(view.x + view.w));
  const long y1 = std::lround(frame_.toPixelY(view.y + view.h));
  zel_gfx_begin(outW_, outH_, static_cast<int>(x0), static_cast<int>(y0),
                static_cast<int>(std::max(0L, x1 - x0)), static_cast<int>(std::max(0L, y1 - y0)));
}

void WebCanvas::endFrame() {
  zel_gfx_end();
}

void WebCanvas::image(int id, const Sprite& sprite, double x, double y, double xscale,
                      double yscale, double angle, Color tint, double alpha) {
  const double s = frame_.scale;
  const double w = sprite.width * std::abs(xscale) * s;
  const double h = sprite.height * std::abs(yscale) * s;
  if (id < 0 || w <= 0 || h <= 0) return;
  // The raster's size leaves out xscale and yscale, so a sprite that grows or shrinks keeps using
  // one raster: 40 units at scale 2.5 ask for 100 pixels whatever xscale is. The drawn size goes
  // separately as w and h.
  const int rw =
      std::clamp(static_cast<int>(std::lround(sprite.width * pictureScale_)), 1, kMaxRaster);
  const int rh =
      std::clamp(static_cast<int>(std::lround(sprite.height * pictureScale_)), 1, kMaxRaster);
  // Distance from the drawn rectangle's top-left to the origin; a flip
  // mirrors the picture about the origin.
  const double ox =
      (xscale >= 0 ? sprite.originX : sprite.width - sprite.originX) * std::abs(xscale) * s;
  // For example, a height of 40 with originY 10, yscale -2 and frame scale 1 gives (40 - 10) * 2 =
  // 60 pixels from the top edge to the origin.
  const double oy =
      (yscale >= 0 ? sprite.originY : sprite.height - sprite.originY) * std::abs(yscale) * s;
  // Our angles turn counter-clockwise on screen; the page's rotate clockwise.
  const double radians = -angle * std::numbers::pi / 180;
  // Width and height are positive by now, so mirroring travels as flags: 1 for left-right, 2 for
  // up-down, 3 for both.
  zel_gfx_image(id, rw, rh, frame_.toPixelX(x), frame_.toPixelY(y), ox, oy, w, h, radians,
                (xscale < 0 ? 1 : 0) | (yscale < 0 ? 2 : 0), channel(tint.r), channel(tint.g),
                channel(tint.b), clampAlpha(alpha));
}

void WebCanvas::drawSprite(const Sprite& sprite, int subimage, double x, double y, double xscale,
                           double yscale, double angle, Color tint, double alpha) {
  const int n = sprite.frameCount();
  // The test for no frames must come first, as the index below is taken modulo n.
  if (n == 0 || !visible(alpha) || !finite({x, y, xscale, yscale, angle})) return;
  // The index wraps both ways: with 4 frames, 5 gives 1 and -1 gives 3.
  image(frameId(sprite, ((subimage % n) + n) % n), sprite, x, y, xscale, yscale, angle, tint,
        alpha);
}

void WebCanvas::drawPicture(const Picture& picture, double x, double y, double xscale,
                            double yscale, Color tint, double alpha) {
  // The page gets a pointer with a width and height but no length, so the buffer must hold exactly
  // four bytes for each pixel.
  if (picture.width <= 0 || picture.height <= 0 || !visible(alpha) ||
      !finite({x, y, xscale, yscale}) ||
      picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
    return;
  const double s = frame_.scale;
  const double w = picture.width * xscale * s, h = picture.height * yscale * s;
  // Pictures are not mirrored as sprites are: a negative scale makes the size negative, and
  // nothing is drawn.
  if (w <= 0 || h <= 0) return;
  zel_gfx_picture(static_cast<double>(picture.serial), picture.rgba.data(), picture.width,
                  picture.height, frame_.toPixelX(x), frame_.toPixelY(y), w, h, channel(tint.r),
                  channel(tint.g), channel(tint.b), clampAlpha(alpha));
}

void WebCanvas::drawBackground(const BackgroundLayer& layer) {
  const ViewRect& v = frame_.view;
  const Color c = layer.clearColor;
  // The clear colour is painted over the whole view at full alpha first, so the last frame is
  // covered even when the layer has no picture to show.
  zel_gfx_rect(frame_.toPixelX(v.x), frame_.toPixelY(v.y), v.w * frame_.scale, v.h * frame_.scale,
               channel(c.r), channel(c.g), channel(c.b), 1);
  if (!layer.visible || !layer.sprite || layer.sprite->frameCount() == 0 || !visible(layer.alpha))
    return;
  const Sprite& sp = *layer.sprite;
  if (sp.width <= 0 || sp.height <= 0) return;
  const int id = frameId(sp, 0);
  if (id < 0) return;
  const int rw = std::clamp(static_cast<int>(std::lround(sp.width * pictureScale_)), 1, kMaxRaster);
  const int rh =
      std::clamp(static_cast<int>(std::lround(sp.height * pictureScale_)), 1, kMaxRaster);
  // Each tile is stretched between its own whole-pixel edges, with no origin offset, turn or flip,
  // and all of them share one raster size.
  TileGrid::over(v, layer).forEach(frame_, [&](long left, long top, long right, long bottom) {
    zel_gfx_image(id, rw, rh, static_cast<double>(left), static_cast<double>(top), 0, 0,
                  static_cast<double>(right - left), static_cast<double>(bottom - top), 0, 0,
                  channel(layer.blend.r), channel(layer.blend.g), channel(layer.blend.b),
                  clampAlpha(layer.alpha));
  });
}

// Takes output pixels, not canvas units: the corners have already been through the transform.
void WebCanvas::fillQuad(double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4, Color color, double alpha) {
  const double pts[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  zel_gfx_polygon(pts, 4, channel(color.r), channel(color.g), channel(color.b), clampAlpha(alpha));
}

void WebCanvas::drawLine(double x1, double y1, double x2, double y2, double width, Color color,
                         double alpha) {
  if (!visible(alpha) || !finite({x1, y1, x2, y2, width})) return;
  const std::optional<PixelQuad> q = lineQuad(frame_, x1, y1, x2, y2, width);
  if (!q) return;
  fillQuad(q->x[0], q->y[0], q->x[1], q->y[1], q->x[2], q->y[2], q->x[3], q->y[3], color, alpha);
}

void WebCanvas::drawCircle(double x, double y, double radius, Color color, double alpha) {
  if (!visible(alpha) || !finite({x, y, radius})) return;
  const double r = std::abs(radius) * frame_.scale;
  if (r <= 0) return;
  zel_gfx_circle(frame_.toPixelX(x), frame_.toPixelY(y), r, channel(color.r), channel(color.g),
                 channel(color.b), clampAlpha(alpha));
}

void WebCanvas::drawRect(double x1, double y1, double x2, double y2, Color color, double alpha,
                         bool outline) {
  if (!visible(alpha) || !finite({x1, y1, x2, y2})) return;
  // The corners may come in any order; sorting them keeps the width and height from going
  // negative.
  const double l = frame_.toPixelX(std::min(x1, x2)), r = frame_.toPixelX(std::max(x1, x2));
  const double t = frame_.toPixelY(std::min(y1, y2)), b = frame_.toPixelY(std::max(y1, y2));
  const int cr = channel(color.r), cg = channel(color.g), cb = channel(color.b);
  const double a = clampAlpha(alpha);
  if (!outline) {
    zel_gfx_rect(l, t, r - l, b - t, cr, cg, cb, a);
    return;
  }
  // A one-unit border inside the rectangle, never thinner than a pixel.
  const double th = std::min({std::max(1.0, frame_.scale), (r - l) / 2, (b - t) / 2});
  // Half the shorter side caps the border: 3 by 10 pixels at scale 2 gives min(2, 1.5, 5) = 1.5,
  // so opposite sides meet without overlapping. A rectangle with no width or height gives 0 and
  // draws nothing.
  if (th <= 0) return;
  zel_gfx_rect(l, t, r - l, th, cr, cg, cb, a);
  zel_gfx_rect(l, b - th, r - l, th, cr, cg, cb, a);
  // The sides run between the top and bottom bars, so no corner is painted twice, which would show
  // darker at partial alpha.
  zel_gfx_rect(l, t + th, th, b - t - 2 * th, cr, cg, cb, a);
  zel_gfx_rect(r - th, t + th, th, b - t - 2 * th, cr, cg, cb, a);
}

// Breaks lines with the same call as drawText, so the measured block matches the drawn lines. The
// style's xscale and yscale play no part in the result.
TextSize WebCanvas::measureText(std::string_view text, const TextStyle& style) {
  const int font = static_cast<int>(style.font);
  const LineMeasure width = [font](std::string_view l) {
    return l.empty() ? 0.0 : zel_gfx_measure(font, l.data(), static_cast<int>(l.size()));
  };
  const auto lines = layoutLines(text, style.wrapWidth, width);
  return blockSize(lines, style.lineSep, zel_gfx_line_skip(font), width);
}

void WebCanvas::drawText(double x, double y, std::string_view text, const TextStyle& style) {
  if (!visible(style.alpha) || !finite({x, y, style.xscale, style.yscale})) return;
  if (style.xscale == 0 || style.yscale == 0) return;
  const int font = static_cast<int>(style.font);
  const LineMeasure width = [font](std::string_view l) {
    return l.empty() ? 0.0 : zel_gfx_measure(font, l.data(), static_cast<int>(l.size()));
  };
  const auto lines = layoutLines(text, style.wrapWidth, width);
  // Still in canvas units. The absolute value keeps lines running downwards when yscale is
  // negative.
  const double advance =
      lineAdvance(style.lineSep, zel_gfx_line_skip(font)) * std::abs(style.yscale);
  // Three lines with an advance of 20 make a block of 60: middle alignment starts it at y - 30,
  // bottom at y - 60.
  const double blockH = advance * static_cast<double>(lines.size());
  double top = y;
  if (style.valign == VAlign::middle) top -= blockH / 2;
  if (style.valign == VAlign::bottom) top -= blockH;
  const GlyphScale glyphs = glyphScale(fontSize(style.font) * frame_.scale);
  const int px = glyphs.px;
  const double k = glyphs.k;
  const int align = style.halign == HAlign::center ? 1 : style.halign == HAlign::right ? 2 : 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A blank line draws nothing but keeps its place, since the position comes from i.
    if (lines[i].empty()) continue;
    zel_gfx_text(font, px, lines[i].data(), static_cast<int>(lines[i].size()), frame_.toPixelX(x),
                 frame_.toPixelY(top + advance * static_cast<double>(i)), align, k * style.xscale,
                 k * style.yscale, channel(style.color.r), channel(style.color.g),
                 channel(style.color.b), clampAlpha(style.alpha));
  }
}

void WebCanvas::drawOverlay(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    if (!text.empty()) text += '\n';
    text += l;
  }
  zel_gfx_overlay(text.data(), static_cast<int>(text.size()));
}

}  // namespace zel
