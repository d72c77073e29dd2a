#pragma once

// What the SDL canvas's files (sdl_canvas*.cpp) share and nothing else
// uses: the largest picture rasterised, and how the game's colours, alphas
// and places become SDL's.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/color.h"
#include "engine/pixel_geometry.h"

namespace zel::sdl_canvas_draw {

inline Uint8 channel(int v) {
  return static_cast<Uint8>(std::clamp(v, 0, 255));
}

inline Uint8 alpha8(double a) {
  if (!(a > 0)) return 0;
  return static_cast<Uint8>(std::lround(std::min(a, 1.0) * 255));
}

inline bool finite(std::initializer_list<double> vs) {
  return std::all_of(vs.begin(), vs.end(), [](double v) { return std::isfinite(v); });
}

inline void applyMods(SDL_Texture* t, Color c, double alpha) {
  SDL_SetTextureColorMod(t, channel(c.r), channel(c.g), channel(c.b));
  SDL_SetTextureAlphaMod(t, alpha8(alpha));
}

}  // namespace zel::sdl_canvas_draw
