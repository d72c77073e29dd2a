// The SDL canvas's kept stretched copies: on a software renderer, a picture
// or line of text drawn again at one size other than its own is stretched
// once, as SDL would stretch it, and the copy kept (bounded in bytes, least
// recently used first out), instead of SDL stretching it anew at every
// draw. Same pixels, the work once.
#include <cmath>

#include "hosts/desktop/sdl_canvas.h"
#include "hosts/desktop/sdl_canvas_draw.h"

namespace zel {

using namespace sdl_canvas_draw;

void SdlCanvas::setStretchCache(bool on) {
  flushBlends();  // before the copies they blend from go
  stretchCache_ = on;
  stretchIndex_.clear();
  stretchLru_.clear();
  stretchBytes_ = 0;
  stretchAsked_.clear();
  composed_.clear();
  composedOf_ = nullptr;
}

bool SdlCanvas::drawStretched(const Rendered& r, const SDL_FRect& dst, Color tint, double alpha) {
  if (!software_ || !stretchCache_ || !r.pixels) return false;
  constexpr float kFar = 1 << 24;
  if (!(std::abs(dst.x) < kFar && std::abs(dst.y) < kFar && dst.w < kFar && dst.h < kFar))
    return false;
  // Where SDL's software renderer puts a copy: whole pixels, truncated.
  const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
  const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  if (w <= 0 || h <= 0 || w > kMaxRaster || h > kMaxRaster) return false;
  if (w == r.w && h == r.h) return blendOnto(blendCopy(r), x, y, tint, alpha);
  // Nothing of it shows: SDL would draw nothing either.
  if (x >= clip_.x + clip_.w || y >= clip_.y + clip_.h || x + w <= clip_.x || y + h <= clip_.y)
    return true;
  if (!wholeStretch(x, y, w, h)) return false;
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  if (bytes > kStretchCacheBytes / 8) return false;

  std::string key = r.key;
  key += '@';
  key += std::to_string(w) + "x" + std::to_string(h);
  SDL_Texture* tex = nullptr;
  SDL_Surface* blend = nullptr;
  if (auto it = stretchIndex_.find(key); it != stretchIndex_.end()) {
    stretchLru_.splice(stretchLru_.begin(), stretchLru_, it->second);
    tex = it->second->texture.get();
    blend = it->second->blend.get();
  } else {
    auto [asked, first] = stretchAsked_.try_emplace(key, frameCount_);
    asked->second = frameCount_;
    if (first) return false;
    flushBlends();  // before a copy they may blend from is let go
    // The stretch SDL makes of the whole picture for this size.
    const Uint32 format = r.pixels->format->format;
    SurfacePtr copy(SDL_CreateRGBSurfaceWithFormat(0, w, h, 0, format));
    if (!copy || SDL_SoftStretchLinear(r.pixels.get(), nullptr, copy.get(), nullptr) != 0)
      return false;
    TexturePtr t(SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STATIC, w, h));
    if (!t || SDL_UpdateTexture(t.get(), nullptr, copy->pixels, copy->pitch) != 0) return false;
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    tex = t.get();
    SurfacePtr blendable;
    if (blendFormat_ != 0 && r.pixels->format->Amask)
      blendable.reset(SDL_ConvertSurfaceFormat(copy.get(), blendFormat_, 0));
    blend = blendable.get();
    const size_t kept = bytes + (blendable ? bytes : 0);
    stretchAsked_.erase(asked);
    stretchLru_.push_front(Stretched{key, std::move(t), std::move(blendable), kept});
    stretchIndex_.emplace(std::move(key), stretchLru_.begin());
    stretchBytes_ += kept;
    while (stretchBytes_ > kStretchCacheBytes && stretchLru_.size() > 1) {
      stretchBytes_ -= stretchLru_.back().bytes;
      stretchIndex_.erase(stretchLru_.back().key);
      stretchLru_.pop_back();
    }
  }
  if (blendOnto(blend, x, y, tint, alpha)) return true;
  flushBlends();
  applyMods(tex, tint, alpha);
  SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
  return true;
}

bool SdlCanvas::wholeStretch(int x, int y, int w, int h) const {
  const bool inside = x >= 0 && y >= 0 && x + w <= surfaceW_ && y + h <= surfaceH_;
  const bool withinClip =
      x >= clip_.x && y >= clip_.y && x + w <= clip_.x + clip_.w && y + h <= clip_.y + clip_.h;
  return !inside || withinClip;
}

}  // namespace zel
