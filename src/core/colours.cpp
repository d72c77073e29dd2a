/*
 * Does the colour arithmetic, with results that can be fractions going through channel(), and
 * reads or sets the current screen's background layer.
 */
#include "core/colours.h"

#include <algorithm>
#include <cmath>

namespace zel {

int channel(double v) {
  // clamp() would let NaN through, and casting that to int is undefined; infinities give 0 here as
  // well.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0));
}

Color NUX_darken_color(Color c, double amount) {
  // With amount 0.25 a channel of 200 becomes 150; with -0.5 it comes to 300, which channel()
  // holds at 255.
  const double k = 1 - amount;
  return {channel(c.r * k), channel(c.g * k), channel(c.b * k)};
}

Color NUX_reverse_color_rgb(Color c) {
  return {255 - c.r, 255 - c.g, 255 - c.b};
}

Color mixColor(Color c1, Color c2, double t) {
  return {channel(c1.r + (c2.r - c1.r) * t), channel(c1.g + (c2.g - c1.g) * t),
          channel(c1.b + (c2.b - c1.b) * t)};
}

Color randomColor(Random& rng) {
  // Three separate draws fix the order red, green, blue, so the same generator state gives the
  // same colour.
  const int r = rng.irandom_range(0, 255);
  const int g = rng.irandom_range(0, 255);
  const int b = rng.irandom_range(0, 255);
  return {r, g, b};
}

void set_background(World& w, Color c) {
  w.currentScreen().background.blend = c;
}

Color get_background_col(const World& w) {
  return w.currentScreen().background.blend;
}

void set_background_sprite(World& w, const Sprite* picture, double alpha, bool visible) {
  BackgroundLayer& layer = w.currentScreen().background;
  layer.sprite = picture;
  layer.tileX = true;
  layer.tileY = true;
  layer.alpha = alpha;
  layer.visible = visible;
}

}  // namespace zel
