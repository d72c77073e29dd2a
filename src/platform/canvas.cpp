/*
 * Gives the size for each font and draws text and sprites with a black copy beneath them as a
 * shadow.
 */
#include "platform/canvas.h"

namespace zel {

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
  // The shadow goes first so the text covers it, and up and left for a positive offset: 4 puts the
  // shadow of (100, 200) at (96, 196).
  const Color color = style.color;
  style.color = kBlack;
  canvas.drawText(x - offset, y - offset, text, style);
  style.color = color;
  canvas.drawText(x, y, text, style);
}

void drawSpriteShadowed(Canvas& canvas, const Sprite& sprite, int subimage, double x, double y,
                        double xscale, double yscale, double angle, Color tint, double alpha,
                        double offset) {
  canvas.drawSprite(sprite, subimage, x - offset, y - offset, xscale, yscale, angle, kBlack, alpha);
  canvas.drawSprite(sprite, subimage, x, y, xscale, yscale, angle, tint, alpha);
}

}  // namespace zel
