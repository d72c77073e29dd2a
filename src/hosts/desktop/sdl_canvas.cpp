// The canvas on an SDL renderer: made and let go, its output and the frame
// on it (the view fitted, the clip, the clear), the outside pictures and
// the sprites. Its other parts live beside it: the pictures rasterised from
// their files (sdl_canvas_pictures.cpp), the text (sdl_canvas_text.cpp),
// lines, circles and rectangles (sdl_canvas_shapes.cpp), the background
// (sdl_canvas_background.cpp), the kept stretched copies
// (sdl_canvas_copies.cpp) and the blends the canvas does itself on a
// software renderer (sdl_canvas_blend.cpp).
#include "hosts/desktop/sdl_canvas.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "hosts/desktop/sdl_canvas_draw.h"

namespace zel {

using namespace sdl_canvas_draw;

SdlCanvas::SdlCanvas(SDL_Renderer* renderer, const SpriteAtlas& atlas, std::string fontPath)
    : renderer_(renderer), atlas_(atlas), fontPath_(std::move(fontPath)) {
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  composed_.reserve(kComposedTiles);  // a frame's tiles point into it while it grows
}

SdlCanvas::~SdlCanvas() {
  // Textures belong to the renderer: free them while it still exists.
  textIndex_.clear();
  textLru_.clear();
  bySprite_.clear();
  pictures_.clear();
  stretchIndex_.clear();
  pending_.clear();  // what they blend from goes now
  stretchLru_.clear();
  composed_.clear();
  overlayLines_.clear();
}

void SdlCanvas::setOutputSurface(SDL_Surface* surface) {
  fixedSurface_ = surface;
}

void SdlCanvas::setOutputSize(int w, int h) {
  outW_ = w;
  outH_ = h;
}

void SdlCanvas::outputSize(int& w, int& h) const {
  w = outW_;
  h = outH_;
  if (w <= 0 || h <= 0) {
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) w = h = 0;
  }
}

FrameTransform SdlCanvas::transformFor(const ViewRect& view) const {
  int w = 0, h = 0;
  outputSize(w, h);
  return FrameTransform::fit(w, h, view);
}

void SdlCanvas::preload() {
  // Before the first frame, rasterise for the game's usual view so the
  // pictures are ready when it starts.
  if (pictures_.empty()) pictureScale_ = transformFor(frame_.view).scale;
  for (const auto& [name, sprite] : atlas_.all())
    for (int f = 0; f < sprite.frameCount(); ++f) picture(sprite, f);
  for (int f = 0; f < kFontCount; ++f) measureFont(static_cast<Font>(f));
}

void SdlCanvas::beginFrame(const ViewRect& view) {
  flushBlends();
  frame_ = transformFor(view);
  if (frame_.scale != pictureScale_) {
    bySprite_.clear();
    pictures_.clear();
    setStretchCache(stretchCache_);  // their copies go with them
    pictureScale_ = frame_.scale;
  }
  flushBlends();
  if (SDL_GetRendererOutputSize(renderer_, &surfaceW_, &surfaceH_) != 0) surfaceW_ = surfaceH_ = 0;
  // A window's software renderer draws into the window's surface (the
  // same call gives the renderer its surface, anew after a resize).
  output_ = fixedSurface_;
  if (software_ && !output_) {
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    output_ = window ? SDL_GetWindowSurface(window) : nullptr;
  }
  outputFormat_ = output_ ? output_->format->format : 0;
  findBlendLayout();
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (blendFormat_ != 0 && stretchCache_) {
    // As SDL clears, with plain stores (SDL's bypass the cache, and the
    // frame's drawing would read them back from memory).
    SDL_RenderFlush(renderer_);
    const Uint32 black = SDL_MapRGBA(output_->format, 0, 0, 0, 255);
    for (int row = 0; row < output_->h; ++row) {
      auto* p =
          reinterpret_cast<Uint32*>(static_cast<Uint8*>(output_->pixels) + row * output_->pitch);
      std::fill(p, p + output_->w, black);
    }
  } else {
    SDL_RenderClear(renderer_);
  }
  // Nothing of the view spills into the letterbox bars.
  const int x0 = static_cast<int>(std::lround(frame_.toPixelX(view.x)));
  const int y0 = static_cast<int>(std::lround(frame_.toPixelY(view.y)));
  const int x1 = static_cast<int>(std::lround(frame_.toPixelX(view.x + view.w)));
  const int y1 = static_cast<int>(std::lround(frame_.toPixelY(view.y + view.h)));
  const SDL_Rect clip{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  SDL_RenderSetClipRect(renderer_, &clip);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  clip_ = clip;
}

void SdlCanvas::endFrame() {
  flushBlends();
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_RenderFlush(renderer_);
  for (auto it = uploads_.begin(); it != uploads_.end();)
    it = it->second.frame == frameCount_ ? std::next(it) : uploads_.erase(it);
  for (auto it = stretchAsked_.begin(); it != stretchAsked_.end();)
    it = it->second == frameCount_ ? std::next(it) : stretchAsked_.erase(it);
  ++frameCount_;
}

void SdlCanvas::drawPicture(const Picture& picture, double x, double y, double xscale,
                            double yscale, Color tint, double alpha) {
  if (picture.width <= 0 || picture.height <= 0 || alpha8(alpha) == 0 ||
      !finite({x, y, xscale, yscale}) ||
      picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4)
    return;
  Upload& up = uploads_[picture.serial];
  if (!up.texture) {
    up.texture.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                       picture.width, picture.height));
    if (!up.texture) {
      uploads_.erase(picture.serial);
      return;
    }
    SDL_UpdateTexture(up.texture.get(), nullptr, picture.rgba.data(), picture.width * 4);
    SDL_SetTextureBlendMode(up.texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(up.texture.get(), SDL_ScaleModeLinear);
  }
  up.frame = frameCount_;
  const double s = frame_.scale;
  const SDL_FRect dst{static_cast<float>(frame_.toPixelX(x)),
                      static_cast<float>(frame_.toPixelY(y)),
                      static_cast<float>(picture.width * xscale * s),
                      static_cast<float>(picture.height * yscale * s)};
  if (dst.w <= 0 || dst.h <= 0) return;
  flushBlends();
  applyMods(up.texture.get(), tint, alpha);
  SDL_RenderCopyF(renderer_, up.texture.get(), nullptr, &dst);
}

void SdlCanvas::drawSprite(const Sprite& sprite, int subimage, double x, double y, double xscale,
                           double yscale, double angle, Color tint, double alpha) {
  const int n = sprite.frameCount();
  if (n == 0 || alpha8(alpha) == 0 || !finite({x, y, xscale, yscale, angle})) return;
  const Rendered& pic = picture(sprite, ((subimage % n) + n) % n);
  SDL_Texture* tex = pic.texture.get();
  const double s = frame_.scale;
  const double w = sprite.width * std::abs(xscale) * s;
  const double h = sprite.height * std::abs(yscale) * s;
  if (w <= 0 || h <= 0) return;
  // Distance from the drawn rectangle's top-left to the origin; a flip
  // mirrors the picture about the origin.
  const double ox =
      (xscale >= 0 ? sprite.originX : sprite.width - sprite.originX) * std::abs(xscale) * s;
  const double oy =
      (yscale >= 0 ? sprite.originY : sprite.height - sprite.originY) * std::abs(yscale) * s;
  const SDL_FRect dst{static_cast<float>(frame_.toPixelX(x) - ox),
                      static_cast<float>(frame_.toPixelY(y) - oy), static_cast<float>(w),
                      static_cast<float>(h)};
  const SDL_FPoint centre{static_cast<float>(ox), static_cast<float>(oy)};
  int flip = SDL_FLIP_NONE;
  if (xscale < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (yscale < 0) flip |= SDL_FLIP_VERTICAL;
  // Unturned and unflipped (as SDL tells them apart), SDL makes it a plain copy.
  const double turn = -angle;
  if (flip == SDL_FLIP_NONE && static_cast<int>(turn / 360) == turn / 360 &&
      drawStretched(pic, dst, tint, alpha))
    return;
  flushBlends();
  applyMods(tex, tint, alpha);
  // Our angles turn counter-clockwise on screen, SDL's clockwise.
  SDL_RenderCopyExF(renderer_, tex, nullptr, &dst, -angle, &centre,
                    static_cast<SDL_RendererFlip>(flip));
}

}  // namespace zel
