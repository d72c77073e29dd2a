#pragma once

#include "engine/color.h"
#include "engine/sprite.h"
#include "engine/world.h"

namespace zel {

// Channels are taken to whole numbers by rounding to the nearest (halves away
// from zero) and clamped to 0..255, so lightening never wraps past white.
int channel(double v);

// Each channel c becomes c * (1 - amount): 0 keeps the colour, 1 is black,
// a negative amount lightens.
Color NUX_darken_color(Color c, double amount);
// Each channel c becomes 255 - c.
Color NUX_reverse_color_rgb(Color c);
// Per-channel mix c1 + (c2 - c1) * t.
Color mixColor(Color c1, Color c2, double t);
Color randomColor(Random& rng);

// The layer "Background" of the current screen.
void set_background(World& w, Color c);
Color get_background_col(const World& w);
void set_background_sprite(World& w, const Sprite* picture, double alpha, bool visible);

}  // namespace zel
