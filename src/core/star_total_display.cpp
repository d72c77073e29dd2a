/*
 * Eases a raised star scale back down and draws the star total at a given scale.
 */
#include "core/star_total_display.h"

#include <string>

namespace zel {

void settleStarPulse(double& star_scale) {
  // The cut and the first step share one call: 2 becomes 1.5, then 1.4.
  if (star_scale > kStarPulseCap) star_scale = kStarPulseCap;
  if (star_scale > 1) star_scale -= 0.1;
}

void drawStarTotal(Canvas& canvas, const Sprite& star, long long stars, double centreX, double y,
                   double scale) {
  constexpr double kIconWidth = 78;  // before the number
  constexpr double kIconX = 29;      // the icon's middle from the group's left edge
  TextStyle text;
  text.font = Font::font1;
  const std::string number = std::to_string(stars);
  const TextSize size = canvas.measureText(number, text);
  // Uses the unscaled width, so the group's left edge stays still during a pulse.
  const double left = centreX - (kIconWidth + size.width) / 2;
  drawSpriteShadowed(canvas, star, 0, left + kIconX, y, scale, scale, 0, kWhite, 1);
  text.xscale = text.yscale = scale;
  drawTextShadowed(canvas, left + kIconWidth, y - size.height / 2, number, text);
}

}  // namespace zel
