// Blends the SDL canvas does itself on a software renderer: a copy with
// colour or alpha modulation blended straight into the output's pixels by
// SDL's own arithmetic (pixel_blend.h), many pixels at a time, held back
// and done band by band of the output; and copies that need no blending
// put onto it as they are. Where the output's layout does not allow it,
// SDL draws as usual.
#include <algorithm>
#include <cstring>

#include "hosts/desktop/pixel_blend.h"
#include "hosts/desktop/sdl_canvas.h"
#include "hosts/desktop/sdl_canvas_draw.h"

namespace zel {

using namespace sdl_canvas_draw;

void SdlCanvas::findBlendLayout() {
  blendFormat_ = 0;
  if (!output_ || SDL_MUSTLOCK(output_) || output_->w != surfaceW_ || output_->h != surfaceH_ ||
      SDL_BYTEORDER != SDL_LIL_ENDIAN)
    return;
  const SDL_PixelFormat* f = output_->format;
  if (f->BytesPerPixel != 4 || f->Rloss || f->Gloss || f->Bloss || (f->Amask && f->Aloss)) return;
  // The pictures are blended from copies with the output's colour bytes
  // and their alpha in the byte left over.
  const Uint32 colours = f->Rmask | f->Gmask | f->Bmask;
  const Uint32 alpha = ~colours;
  if (alpha != 0xffu && alpha != 0xff00u && alpha != 0xff0000u && alpha != 0xff000000u) return;
  blendFormat_ = SDL_MasksToPixelFormatEnum(32, f->Rmask, f->Gmask, f->Bmask, alpha);
  blendAlphaByte_ = alpha == 0xffu ? 0 : alpha == 0xff00u ? 1 : alpha == 0xff0000u ? 2 : 3;
  blendDstAlpha_ = f->Amask != 0;
  if (blendFormat_ == SDL_PIXELFORMAT_UNKNOWN) blendFormat_ = 0;
}

SDL_Surface* SdlCanvas::blendCopy(const Rendered& r) {
  if (!r.pixels || blendFormat_ == 0) return nullptr;
  if (!r.blend || r.blendFormat != blendFormat_) {
    const SDL_PixelFormat* f = r.pixels->format;
    if (!f->Amask || f->Aloss || f->Rloss || f->Gloss || f->Bloss) return nullptr;
    flushBlends();
    r.blend.reset(SDL_ConvertSurfaceFormat(r.pixels.get(), blendFormat_, 0));
    r.blendFormat = blendFormat_;
  }
  return r.blend.get();
}

bool SdlCanvas::blendOnto(SDL_Surface* from, int x, int y, Color tint, double alpha) {
  if (!from || blendFormat_ == 0 || !stretchCache_ || from->format->format != blendFormat_)
    return false;
  const SDL_Color m{channel(tint.r), channel(tint.g), channel(tint.b), alpha8(alpha)};
  // Untinted and opaque, SDL picks its blitter by more than the formats
  // (whether the picture was ever stretched): left to SDL.
  if (m.a == 255 && (m.r & m.g & m.b) == 255) return false;
  const BlendMods mods = modsFor(from->format, m);
  const SDL_Rect at{x, y, from->w, from->h};
  const SDL_Rect all{0, 0, output_->w, output_->h};
  SDL_Rect bounds{}, shown{};
  if (!SDL_IntersectRect(&clip_, &all, &bounds) || !SDL_IntersectRect(&at, &bounds, &shown))
    return true;  // nothing of it shows
  // What SDL has queued lands first; while blends wait, SDL has nothing queued.
  if (pending_.empty()) SDL_RenderFlush(renderer_);
  pending_.push_back(PendingBlend{from, x, y, shown, mods});
  return true;
}

BlendMods SdlCanvas::modsFor(const SDL_PixelFormat* f, SDL_Color m) const {
  BlendMods mods;
  mods.byte[f->Rshift / 8] = m.r;
  mods.byte[f->Gshift / 8] = m.g;
  mods.byte[f->Bshift / 8] = m.b;
  mods.byte[blendAlphaByte_] = m.a;
  return mods;
}

void SdlCanvas::flushBlends() {
  if (pending_.empty()) return;
  int top = pending_.front().shown.y, bottom = top;
  for (const PendingBlend& p : pending_) {
    top = std::min(top, p.shown.y);
    bottom = std::max(bottom, p.shown.y + p.shown.h);
  }
  // Band by band, every blend in its order: each pixel gets them in the
  // order they were drawn, and a band of the frame stays in the cache
  // while they all pass over it.
  constexpr int kBand = 64;
  auto* out = static_cast<Uint8*>(output_->pixels);
  for (int y0 = top; y0 < bottom; y0 += kBand) {
    const int y1 = std::min(y0 + kBand, bottom);
    for (const PendingBlend& p : pending_) {
      const int from = std::max(y0, p.shown.y), to = std::min(y1, p.shown.y + p.shown.h);
      for (int row = from; row < to; ++row) {
        const auto* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(p.from->pixels) +
                                                        (row - p.y) * p.from->pitch) +
                        (p.shown.x - p.x);
        auto* d = reinterpret_cast<Uint32*>(out + row * output_->pitch) + p.shown.x;
        blendRow(s, d, p.shown.w, p.mods, blendAlphaByte_, blendDstAlpha_);
      }
    }
  }
  pending_.clear();
}

bool SdlCanvas::copyOnto(const SDL_Surface* from, int x, int y) {
  if (!from || blendFormat_ == 0 || !stretchCache_ || from->format->format != outputFormat_)
    return false;
  flushBlends();
  SDL_RenderFlush(renderer_);  // what is queued lands first
  const SDL_Rect at{x, y, from->w, from->h};
  const SDL_Rect all{0, 0, output_->w, output_->h};
  SDL_Rect bounds{}, shown{};
  if (!SDL_IntersectRect(&clip_, &all, &bounds) || !SDL_IntersectRect(&at, &bounds, &shown))
    return true;
  for (int row = 0; row < shown.h; ++row)
    std::memcpy(
        static_cast<Uint8*>(output_->pixels) + (shown.y + row) * output_->pitch + shown.x * 4,
        static_cast<const Uint8*>(from->pixels) + (shown.y - y + row) * from->pitch +
            (shown.x - x) * 4,
        static_cast<size_t>(shown.w) * 4);
  return true;
}

}  // namespace zel
