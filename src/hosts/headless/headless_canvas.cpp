/*
 * Draws into a surface in memory with SDL's software renderer and lets the picture be read back or
 * saved. HeadlessTarget makes the surface and renderer, which the SdlCanvas part then draws with.
 * pixel and savePng both go through surface(), which finishes pending drawing first, so neither
 * sees a stale picture.
 */
#include "hosts/headless/headless_canvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zel {

namespace detail {

HeadlessTarget::HeadlessTarget(int width, int height, Uint32 format) {
  // Same bounds as a real window would have; also keeps the pixel buffer sane.
  width = std::clamp(width, 1, 16384);
  height = std::clamp(height, 1, 16384);
  // pixel() copies four bytes and decodes them as a colour, so formats of another size and palette
  // formats are replaced.
  if (SDL_BYTESPERPIXEL(format) != 4 || SDL_ISPIXELFORMAT_INDEXED(format))
    format = SDL_PIXELFORMAT_RGBA32;
  targetSurface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
  if (!targetSurface_)
    throw std::runtime_error(std::string("cannot create picture: ") + SDL_GetError());
  targetRenderer_ = SDL_CreateSoftwareRenderer(targetSurface_);
  if (!targetRenderer_) {
    // The destructor does not run when a constructor throws, so the surface is freed by hand.
    SDL_FreeSurface(targetSurface_);
    throw std::runtime_error(std::string("cannot create software renderer: ") + SDL_GetError());
  }
}

HeadlessTarget::~HeadlessTarget() {
  // The renderer draws on the surface, so it goes first.
  SDL_DestroyRenderer(targetRenderer_);
  SDL_FreeSurface(targetSurface_);
}

}  // namespace detail

HeadlessCanvas::HeadlessCanvas(const SpriteAtlas& atlas, std::string fontPath, int width,
                               int height, Uint32 format)
    : HeadlessTarget(width, height, format),
      SdlCanvas(targetRenderer_, atlas, std::move(fontPath)) {
  // Taken from the surface, since the requested size may have been clamped.
  setOutputSize(targetSurface_->w, targetSurface_->h);
  setOutputSurface(targetSurface_);
}

SDL_Surface* HeadlessCanvas::surface() {
  // Blends go first, so that the renderer flush also covers whatever they queue.
  flushBlends();
  SDL_RenderFlush(targetRenderer_);
  return targetSurface_;
}

Rgba HeadlessCanvas::pixel(int x, int y) {
  SDL_Surface* s = surface();
  if (x < 0 || y < 0 || x >= s->w || y >= s->h) return {};
  SDL_LockSurface(s);
  Uint32 v = 0;
  // Rows are pitch bytes apart: with a pitch of 2160, pixel (2, 3) starts at byte 6488.
  std::memcpy(&v, static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4, sizeof v);
  SDL_UnlockSurface(s);
  Uint8 r, g, b, a;
  SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
  return {r, g, b, a};
}

bool HeadlessCanvas::savePng(const std::string& path, std::string* error) {
  if (IMG_SavePNG(surface(), path.c_str()) == 0) return true;
  if (error) *error = IMG_GetError();
  return false;
}

}  // namespace zel
