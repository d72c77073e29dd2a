// The SDL canvas's background layer: the view filled with the clear colour
// and the layer's picture tiled over it on the grid every canvas shares
// (engine/tile_grid.h). On a software renderer, each tile is blended once
// on the clear colour for the layer's colours and kept (a composed tile),
// then copied as it is onto the frame wherever it shows.
#include <algorithm>
#include <cmath>

#include "engine/tile_grid.h"
#include "hosts/desktop/pixel_blend.h"
#include "hosts/desktop/sdl_canvas.h"
#include "hosts/desktop/sdl_canvas_draw.h"

namespace zel {

using namespace sdl_canvas_draw;

void SdlCanvas::drawBackground(const BackgroundLayer& layer) {
  flushBlends();
  const ViewRect& v = frame_.view;
  const SDL_FRect all{
      static_cast<float>(frame_.toPixelX(v.x)), static_cast<float>(frame_.toPixelY(v.y)),
      static_cast<float>(v.w * frame_.scale), static_cast<float>(v.h * frame_.scale)};
  auto fill = [&] {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, channel(layer.clearColor.r), channel(layer.clearColor.g),
                           channel(layer.clearColor.b), 255);
    SDL_RenderFillRectF(renderer_, &all);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  };
  // The pixels that fill sets, as SDL's software renderer truncates it.
  const SDL_Rect filled{static_cast<int>(all.x), static_cast<int>(all.y),
                        std::max(static_cast<int>(all.w), 1), std::max(static_cast<int>(all.h), 1)};

  if (!layer.visible || !layer.sprite || layer.sprite->frameCount() == 0 ||
      alpha8(layer.alpha) == 0 || layer.sprite->width <= 0 || layer.sprite->height <= 0) {
    fill();
    return;
  }
  const Sprite& sp = *layer.sprite;
  const Rendered& tilePicture = picture(sp, 0);
  SDL_Texture* tex = tilePicture.texture.get();
  const TileGrid grid = TileGrid::over(v, layer);
  tiles_.clear();
  bool allComposed = true;
  grid.forEach(frame_, [&](long left, long top, long right, long bottom) {
    // Tiles a pixel wider or taller than the picture (the rounding) are
    // stretched; their copies are kept like any picture's.
    const SDL_FRect dst{static_cast<float>(left), static_cast<float>(top),
                        static_cast<float>(right - left), static_cast<float>(bottom - top)};
    const ComposedTile* composed = composedTile(tilePicture, dst, filled, layer);
    allComposed = allComposed && composed;
    tiles_.push_back({dst, composed});
  });
  // Composed tiles over the whole view, copied as they are, leave nothing
  // of the fill to show: it is left out.
  const bool covered = allComposed && blendFormat_ != 0 && layer.tileX && layer.tileY &&
                       grid.columns() < kMaxTilesPerAxis && grid.rows() < kMaxTilesPerAxis;
  if (!covered) fill();
  for (const Tile& t : tiles_) {
    if (t.composed) {
      if (covered &&
          copyOnto(t.composed->pixels.get(), static_cast<int>(t.dst.x), static_cast<int>(t.dst.y)))
        continue;
      flushBlends();
      SDL_RenderCopyF(renderer_, t.composed->texture.get(), nullptr, &t.dst);
      continue;
    }
    if (!drawStretched(tilePicture, t.dst, layer.blend, layer.alpha)) {
      flushBlends();
      applyMods(tex, layer.blend, layer.alpha);
      SDL_RenderCopyF(renderer_, tex, nullptr, &t.dst);
    }
  }
}

const SdlCanvas::ComposedTile* SdlCanvas::composedTile(const Rendered& tile, const SDL_FRect& dst,
                                                       const SDL_Rect& filled,
                                                       const BackgroundLayer& layer) {
  if (!software_ || !stretchCache_ || !tile.pixels || outputFormat_ == 0) return nullptr;
  const SDL_Color tint{channel(layer.blend.r), channel(layer.blend.g), channel(layer.blend.b),
                       alpha8(layer.alpha)};
  const SDL_Color clear{channel(layer.clearColor.r), channel(layer.clearColor.g),
                        channel(layer.clearColor.b), 255};
  // Untinted and opaque, SDL picks its blitter by more than the formats
  // (whether the picture was ever stretched): left to SDL.
  if (tint.a == 255 && (tint.r & tint.g & tint.b) == 255) return nullptr;
  const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
  const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
  if (w <= 0 || h <= 0 || w > kMaxRaster || h > kMaxRaster) return nullptr;
  if (!((w == tile.w && h == tile.h) || wholeStretch(x, y, w, h))) return nullptr;
  // What shows of the tile must lie on the fill: there the pixels under
  // the tile are the clear colour whatever was drawn before.
  const SDL_Rect at{x, y, w, h};
  SDL_Rect shown{}, onFill{};
  if (SDL_IntersectRect(&at, &clip_, &shown) &&
      !(SDL_IntersectRect(&shown, &filled, &onFill) && SDL_RectEquals(&onFill, &shown)))
    return nullptr;

  const auto same = [](SDL_Color a, SDL_Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
  };
  if (composedOf_ != &tile || !same(composedTint_, tint) || !same(composedClear_, clear) ||
      composedFormat_ != outputFormat_) {
    composed_.clear();
    composedOf_ = &tile;
    composedTint_ = tint;
    composedClear_ = clear;
    composedFormat_ = outputFormat_;
  }
  for (const ComposedTile& c : composed_)
    if (c.w == w && c.h == h) return &c;
  // Rounding gives a tile at most two widths and two heights.
  if (composed_.size() >= kComposedTiles) return nullptr;

  // The tile as the frame gets it: the clear colour, then the picture (or
  // its whole stretch) blended on it with the layer's tint and alpha, by
  // the same SDL calls on the same pixel formats as drawing it in place.
  SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, w, h, 0, outputFormat_));
  if (!out || SDL_FillRect(out.get(), nullptr,
                           SDL_MapRGBA(out->format, clear.r, clear.g, clear.b, clear.a)) != 0)
    return nullptr;
  SDL_Surface* from = tile.pixels.get();
  SurfacePtr stretched;
  if (w != tile.w || h != tile.h) {
    stretched.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 0, from->format->format));
    if (!stretched || SDL_SoftStretchLinear(from, nullptr, stretched.get(), nullptr) != 0)
      return nullptr;
    from = stretched.get();
  }
  // Blended here as blendOnto blends (SDL's steps), where the formats allow.
  SurfacePtr converted;
  SDL_Surface* blendable = nullptr;
  if (blendFormat_ != 0 && from->format->Amask) {
    blendable = from == tile.pixels.get() ? blendCopy(tile) : nullptr;
    if (!blendable) {
      converted.reset(SDL_ConvertSurfaceFormat(from, blendFormat_, 0));
      blendable = converted.get();
    }
  }
  if (blendable && blendable->format->format == blendFormat_ && blendable->w == w &&
      blendable->h == h) {
    const BlendMods mods = modsFor(blendable->format, tint);
    for (int row = 0; row < h; ++row)
      blendRow(reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(blendable->pixels) +
                                               row * blendable->pitch),
               reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + row * out->pitch), w,
               mods, blendAlphaByte_, blendDstAlpha_);
    return keepComposed(w, h, std::move(out));
  }
  // The kept pixels' own settings are put back after.
  Uint8 r0 = 255, g0 = 255, b0 = 255, a0 = 255;
  SDL_BlendMode mode0 = SDL_BLENDMODE_NONE;
  SDL_GetSurfaceColorMod(from, &r0, &g0, &b0);
  SDL_GetSurfaceAlphaMod(from, &a0);
  SDL_GetSurfaceBlendMode(from, &mode0);
  SDL_SetSurfaceColorMod(from, tint.r, tint.g, tint.b);
  SDL_SetSurfaceAlphaMod(from, tint.a);
  SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_BLEND);
  const int blit = SDL_BlitSurface(from, nullptr, out.get(), nullptr);
  SDL_SetSurfaceColorMod(from, r0, g0, b0);
  SDL_SetSurfaceAlphaMod(from, a0);
  SDL_SetSurfaceBlendMode(from, mode0);
  if (blit != 0) return nullptr;
  return keepComposed(w, h, std::move(out));
}

const SdlCanvas::ComposedTile* SdlCanvas::keepComposed(int w, int h, SurfacePtr out) {
  TexturePtr t(SDL_CreateTexture(renderer_, outputFormat_, SDL_TEXTUREACCESS_STATIC, w, h));
  Uint32 format = 0;
  // Copied as they are only onto the output's own format.
  if (!t || SDL_QueryTexture(t.get(), &format, nullptr, nullptr, nullptr) != 0 ||
      format != outputFormat_ || SDL_UpdateTexture(t.get(), nullptr, out->pixels, out->pitch) != 0)
    return nullptr;
  SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_NONE);
  composed_.push_back(ComposedTile{w, h, std::move(t), std::move(out)});
  return &composed_.back();
}

}  // namespace zel
