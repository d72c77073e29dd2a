/*
 * Fits a view onto an output and builds drop shadows from two ordinary Canvas draws, so a canvas
 * needs no shadow code of its own.
 */
#include "engine/canvas.h"

#include <algorithm>
#include <cmath>

namespace zel {

FrameTransform FrameTransform::fit(int outW, int outH, const ViewRect& view) {
  FrameTransform t;
  t.view = view;
  // Leaving early keeps scale at 1, since toCanvas divides by it.
  if (outW <= 0 || outH <= 0 ||
      !(std::isfinite(view.x) && std::isfinite(view.y) && std::isfinite(view.w) &&
        std::isfinite(view.h)) ||
      view.w <= 0 || view.h <= 0)
    return t;
  // The smaller ratio keeps the whole view visible: 768 x 1280 on 1080 x 1920 gives min(1.40625,
  // 1.5), so offsetY is 60.
  t.scale = std::min(outW / view.w, outH / view.h);
  t.offsetX = (outW - view.w * t.scale) / 2;
  t.offsetY = (outH - view.h * t.scale) / 2;
  return t;
}

int fontSize(Font f) {
  switch (f) {
    case Font::font1:
      return 44;
    case Font::font2:
      return 64;
    case Font::font3:
      return 24;
  }
  return 44;
}

void drawTextShadowed(Canvas& canvas, double x, double y, std::string_view text, TextStyle style,
                      double offset) {
  // Saved because the shadow pass overwrites the colour in this by-value style.
  const Color color = style.color;
  style.color = kBlack;
  canvas.drawText(x - offset, y - offset, text, style);
  style.color = color;
  canvas.drawText(x, y, text, style);
}

void drawSpriteShadowed(Canvas& canvas, const Sprite& sprite, int subimage, double x, double y,
                        double xscale, double yscale, double angle, Color tint, double alpha,
                        double offset) {
  // Multiplying by black leaves only the silhouette, which the picture then partly covers.
  canvas.drawSprite(sprite, subimage, x - offset, y - offset, xscale, yscale, angle, kBlack, alpha);
  canvas.drawSprite(sprite, subimage, x, y, xscale, yscale, angle, tint, alpha);
}

}  // namespace zel
