#pragma once

#include <SDL.h>

#include <string>

#include "hosts/desktop/sdl_canvas.h"

namespace zel {

namespace detail {
// Owns the simulated window: an RGBA surface and a software renderer on it.
// A base of HeadlessCanvas so both exist before the SdlCanvas part is built
// and outlive it.
class HeadlessTarget {
 protected:
  HeadlessTarget(int width, int height, Uint32 format);  // throws std::runtime_error
  ~HeadlessTarget();
  HeadlessTarget(const HeadlessTarget&) = delete;
  HeadlessTarget& operator=(const HeadlessTarget&) = delete;
  SDL_Surface* targetSurface_ = nullptr;
  SDL_Renderer* targetRenderer_ = nullptr;
};
}  // namespace detail

struct Rgba {
  int r = 0;
  int g = 0;
  int b = 0;
  int a = 0;
};

// The canvas of headless runs and tests: draws exactly as the window does,
// into an in-memory picture of the simulated window's size, without any
// display or video subsystem.
class HeadlessCanvas : private detail::HeadlessTarget, public SdlCanvas {
 public:
  // `format` is the picture's pixel format (a window's is often
  // SDL_PIXELFORMAT_RGB888): 32 bits a pixel, 8 a channel.
  HeadlessCanvas(const SpriteAtlas& atlas, std::string fontPath, int width = 540, int height = 900,
                 Uint32 format = SDL_PIXELFORMAT_RGBA32);

  int width() const { return targetSurface_->w; }
  int height() const { return targetSurface_->h; }

  // Writes what has been drawn as a PNG. On failure returns false and, when
  // `error` is given, says why in one line (the caller names the file).
  bool savePng(const std::string& path, std::string* error = nullptr);

  // One pixel of the picture (all zero outside it).
  Rgba pixel(int x, int y);

  // The picture itself, up to date with every draw so far.
  SDL_Surface* surface();
};

}  // namespace zel
