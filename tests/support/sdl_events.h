#pragma once

// Mouse events made by hand, pushed into SDL's queue for the desktop host.
#include <SDL.h>
#include <gtest/gtest.h>

namespace zel::test {

inline void push(SDL_Event e) {
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

inline SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT,
                       Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.x = x;
  e.button.y = y;
  e.button.button = button;
  e.button.which = which;
  return e;
}

inline SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

}  // namespace zel::test
