#include "hosts/desktop/sdl_canvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "engine/errors.h"
#include "engine/excerpt.h"
#include "hosts/desktop/pixel_blend.h"
#include "engine/text_layout.h"

namespace zel {

namespace {

// Above this a picture is stretched rather than rasterised larger, so one
// huge sprite cannot exhaust memory.
constexpr int kMaxRaster = 4096;
// Guards the tiling loop against a tiny tile on a big view.
constexpr int kMaxTilesPerAxis = 4096;

Uint8 channel(int v) {
  return static_cast<Uint8>(std::clamp(v, 0, 255));
}

Uint8 alpha8(double a) {
  if (!(a > 0)) return 0;
  return static_cast<Uint8>(std::lround(std::min(a, 1.0) * 255));
}

bool finite(std::initializer_list<double> vs) {
  return std::all_of(vs.begin(), vs.end(), [](double v) { return std::isfinite(v); });
}

bool isSvg(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".svg";
}

std::string readFile(const std::string& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno;
    throw AssetError("cannot load " + excerpt(path) + ": " +
                     (err ? std::strerror(err) : "cannot open"));
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw AssetError("cannot load " + excerpt(path) + ": read error");
  if (data.empty()) throw AssetError("cannot load " + excerpt(path) + ": empty file");
  if (data.size() > (1u << 28))
    throw AssetError("cannot load " + excerpt(path) + ": file too large");
  return data;
}

void applyMods(SDL_Texture* t, Color c, double alpha) {
  SDL_SetTextureColorMod(t, channel(c.r), channel(c.g), channel(c.b));
  SDL_SetTextureAlphaMod(t, alpha8(alpha));
}

}  // namespace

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

std::string SdlCanvas::framePath(const Sprite& sprite, int frame) const {
  const std::string& f = sprite.frames[static_cast<size_t>(frame)];
  if (f.starts_with('/') || atlas_.dir().empty()) return f;
  return atlas_.dir() + "/" + f;
}

bool SdlCanvas::render(Rendered& out, SDL_Surface* surface) {
  out.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface));
  if (!out.texture) return false;
  out.w = surface->w;
  out.h = surface->h;
  SDL_SetTextureBlendMode(out.texture.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(out.texture.get(), SDL_ScaleModeLinear);
  Uint32 format = 0;
  // The texture's own copy, converted as SDL_CreateTextureFromSurface does.
  if (software_ && SDL_QueryTexture(out.texture.get(), &format, nullptr, nullptr, nullptr) == 0 &&
      SDL_BYTESPERPIXEL(format) == 4)
    out.pixels.reset(SDL_ConvertSurfaceFormat(surface, format, 0));
  return true;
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

const SdlCanvas::Rendered& SdlCanvas::picture(const Sprite& sprite, int frame) {
  const int w =
      std::clamp(static_cast<int>(std::lround(sprite.width * pictureScale_)), 1, kMaxRaster);
  const int h =
      std::clamp(static_cast<int>(std::lround(sprite.height * pictureScale_)), 1, kMaxRaster);
  // Found by the sprite first: no path or key to build at every draw.
  auto& known = bySprite_[&sprite];
  for (const KnownPicture& k : known)
    if (k.frame == frame && k.w == w && k.h == h &&
        k.file == sprite.frames[static_cast<size_t>(frame)])
      return *k.picture;
  const std::string path = framePath(sprite, frame);
  std::string key = "p" + path;
  key += '\n';
  key += std::to_string(w) + "x" + std::to_string(h);
  if (auto it = pictures_.find(key); it != pictures_.end()) {
    known.push_back({frame, w, h, sprite.frames[static_cast<size_t>(frame)], &it->second});
    return it->second;
  }

  const std::string data = readFile(path);
  const bool svg = isSvg(path);
  // SDL_image leaks the parse of a document without an <svg> element, and a
  // clear reason is better than "couldn't parse" anyway.
  if (svg && data.find("<svg") == std::string::npos)
    throw AssetError("cannot load " + excerpt(path) + ": not an SVG picture");
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (!rw) throw AssetError("cannot load " + excerpt(path) + ": " + excerpt(SDL_GetError()));
  SDL_Surface* surface = svg ? IMG_LoadSizedSVG_RW(rw, w, h) : IMG_Load_RW(rw, 0);
  SDL_RWclose(rw);
  if (!surface) throw AssetError("cannot load " + excerpt(path) + ": " + excerpt(IMG_GetError()));
  Rendered r;
  r.key = key;
  const bool made = render(r, surface);
  SDL_FreeSurface(surface);
  if (!made) throw AssetError("cannot load " + excerpt(path) + ": " + excerpt(SDL_GetError()));
  const Rendered& madePicture = pictures_.emplace(std::move(key), std::move(r)).first->second;
  known.push_back({frame, w, h, sprite.frames[static_cast<size_t>(frame)], &madePicture});
  return madePicture;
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
  // The grid is anchored at canvas (0, 0), so scrolling the view moves over
  // the picture instead of dragging it along.
  auto range = [](bool tiled, double from, double len, double tile, long& first, long& last) {
    first = 0;
    last = 0;
    if (!tiled) return;
    first = static_cast<long>(std::floor(from / tile));
    last = static_cast<long>(std::ceil((from + len) / tile)) - 1;
    last = std::min(last, first + kMaxTilesPerAxis - 1);
  };
  long i0, i1, j0, j1;
  range(layer.tileX, v.x, v.w, sp.width, i0, i1);
  range(layer.tileY, v.y, v.h, sp.height, j0, j1);
  tiles_.clear();
  bool allComposed = true;
  for (long j = j0; j <= j1; ++j) {
    // Tile edges are rounded once and shared by neighbours: no seams.
    const long top = std::lround(frame_.toPixelY(static_cast<double>(j) * sp.height));
    const long bottom = std::lround(frame_.toPixelY(static_cast<double>(j + 1) * sp.height));
    for (long i = i0; i <= i1; ++i) {
      const long left = std::lround(frame_.toPixelX(static_cast<double>(i) * sp.width));
      const long right = std::lround(frame_.toPixelX(static_cast<double>(i + 1) * sp.width));
      // Tiles a pixel wider or taller than the picture (the rounding) are
      // stretched; their copies are kept like any picture's.
      const SDL_FRect dst{static_cast<float>(left), static_cast<float>(top),
                          static_cast<float>(right - left), static_cast<float>(bottom - top)};
      const ComposedTile* composed = composedTile(tilePicture, dst, filled, layer);
      allComposed = allComposed && composed;
      tiles_.push_back({dst, composed});
    }
  }
  // Composed tiles over the whole view, copied as they are, leave nothing
  // of the fill to show: it is left out.
  const bool covered = allComposed && blendFormat_ != 0 && layer.tileX && layer.tileY &&
                       i1 - i0 < kMaxTilesPerAxis - 1 && j1 - j0 < kMaxTilesPerAxis - 1;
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

bool SdlCanvas::wholeStretch(int x, int y, int w, int h) const {
  const bool inside = x >= 0 && y >= 0 && x + w <= surfaceW_ && y + h <= surfaceH_;
  const bool withinClip =
      x >= clip_.x && y >= clip_.y && x + w <= clip_.x + clip_.w && y + h <= clip_.y + clip_.h;
  return !inside || withinClip;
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

void SdlCanvas::fillGeometry(const SDL_FPoint* pts, int count, const int* indices, int indexCount,
                             Color color, double alpha) {
  const SDL_Color c{channel(color.r), channel(color.g), channel(color.b), alpha8(alpha)};
  if (c.a == 0) return;
  std::vector<SDL_Vertex> verts(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) verts[static_cast<size_t>(i)] = SDL_Vertex{pts[i], c, {0, 0}};
  flushBlends();
  SDL_RenderGeometry(renderer_, nullptr, verts.data(), count, indices, indexCount);
}

void SdlCanvas::fillQuad(double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4, Color color, double alpha) {
  const SDL_FPoint pts[4] = {{static_cast<float>(x1), static_cast<float>(y1)},
                             {static_cast<float>(x2), static_cast<float>(y2)},
                             {static_cast<float>(x3), static_cast<float>(y3)},
                             {static_cast<float>(x4), static_cast<float>(y4)}};
  static constexpr int kIdx[6] = {0, 1, 2, 0, 2, 3};
  fillGeometry(pts, 4, kIdx, 6, color, alpha);
}

void SdlCanvas::drawLine(double x1, double y1, double x2, double y2, double width, Color color,
                         double alpha) {
  if (!finite({x1, y1, x2, y2, width})) return;
  const double ax = frame_.toPixelX(x1), ay = frame_.toPixelY(y1);
  const double bx = frame_.toPixelX(x2), by = frame_.toPixelY(y2);
  const double len = std::hypot(bx - ax, by - ay);
  if (len <= 0) return;
  // At least a pixel wide, so thin lines never vanish on a small window.
  const double half = std::max(1.0, std::abs(width) * frame_.scale) / 2;
  const double nx = -(by - ay) / len * half, ny = (bx - ax) / len * half;
  fillQuad(ax + nx, ay + ny, bx + nx, by + ny, bx - nx, by - ny, ax - nx, ay - ny, color, alpha);
}

void SdlCanvas::drawCircle(double x, double y, double radius, Color color, double alpha) {
  if (!finite({x, y, radius})) return;
  const double r = std::abs(radius) * frame_.scale;
  if (r <= 0) return;
  const int segments = std::clamp(static_cast<int>(r), 16, 256);
  std::vector<SDL_FPoint> pts(static_cast<size_t>(segments) + 1);
  std::vector<int> idx;
  idx.reserve(static_cast<size_t>(segments) * 3);
  const double cx = frame_.toPixelX(x), cy = frame_.toPixelY(y);
  pts[0] = {static_cast<float>(cx), static_cast<float>(cy)};
  for (int i = 0; i < segments; ++i) {
    const double a = 2 * std::numbers::pi * i / segments;
    pts[static_cast<size_t>(i) + 1] = {static_cast<float>(cx + r * std::cos(a)),
                                       static_cast<float>(cy + r * std::sin(a))};
    idx.insert(idx.end(), {0, i + 1, (i + 1) % segments + 1});
  }
  fillGeometry(pts.data(), static_cast<int>(pts.size()), idx.data(), static_cast<int>(idx.size()),
               color, alpha);
}

void SdlCanvas::drawRect(double x1, double y1, double x2, double y2, Color color, double alpha,
                         bool outline) {
  if (!finite({x1, y1, x2, y2})) return;
  const double l = frame_.toPixelX(std::min(x1, x2)), r = frame_.toPixelX(std::max(x1, x2));
  const double t = frame_.toPixelY(std::min(y1, y2)), b = frame_.toPixelY(std::max(y1, y2));
  if (!outline) {
    fillQuad(l, t, r, t, r, b, l, b, color, alpha);
    return;
  }
  // A one-unit border inside the rectangle, never thinner than a pixel.
  const double th = std::min({std::max(1.0, frame_.scale), (r - l) / 2, (b - t) / 2});
  if (th <= 0) return;
  fillQuad(l, t, r, t, r, t + th, l, t + th, color, alpha);
  fillQuad(l, b - th, r, b - th, r, b, l, b, color, alpha);
  fillQuad(l, t + th, l + th, t + th, l + th, b - th, l, b - th, color, alpha);
  fillQuad(r - th, t + th, r, t + th, r, b - th, r - th, b - th, color, alpha);
}

SdlCanvas::FontPtr SdlCanvas::openFont(int px) const {
  TTF_Font* f = TTF_OpenFont(fontPath_.c_str(), px);
  if (!f) throw AssetError("cannot load " + excerpt(fontPath_) + ": " + excerpt(TTF_GetError()));
  return FontPtr(f);
}

TTF_Font* SdlCanvas::measureFont(Font f) {
  auto& slot = measureFonts_[static_cast<size_t>(f)];
  if (!slot) slot = openFont(fontSize(f));
  return slot.get();
}

TTF_Font* SdlCanvas::drawFont(Font f, int px) {
  const auto i = static_cast<size_t>(f);
  if (drawFonts_[i] && drawFontPx_[i] == px) return drawFonts_[i].get();
  if (!drawFonts_[i] || TTF_SetFontSize(drawFonts_[i].get(), px) != 0) drawFonts_[i] = openFont(px);
  drawFontPx_[i] = px;
  return drawFonts_[i].get();
}

double SdlCanvas::lineWidth(Font f, std::string_view line) {
  if (line.empty()) return 0;
  // The same texts are laid out every frame; shaping them again is wasted.
  std::string key(1, static_cast<char>('0' + static_cast<int>(f)));
  key += line;
  if (auto it = widths_.find(key); it != widths_.end()) return it->second;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(measureFont(f), key.c_str() + 1, &w, &h) != 0) w = 0;
  if (widths_.size() >= kWidthCacheSize) widths_.clear();
  widths_.emplace(std::move(key), w);
  return w;
}

TextSize SdlCanvas::measureText(std::string_view text, const TextStyle& style) {
  const LineMeasure width = [&](std::string_view l) { return lineWidth(style.font, l); };
  const auto lines = layoutLines(text, style.wrapWidth, width);
  return blockSize(lines, style.lineSep, TTF_FontLineSkip(measureFont(style.font)), width);
}

const SdlCanvas::TextEntry* SdlCanvas::lineTexture(Font f, int px, const std::string& line) {
  std::string key = "t";
  key += std::to_string(static_cast<int>(f));
  key += ':';
  key += std::to_string(px);
  key += ':';
  key += line;
  if (auto it = textIndex_.find(key); it != textIndex_.end()) {
    textLru_.splice(textLru_.begin(), textLru_, it->second);
    return &*it->second;
  }
  flushBlends();  // before a line they may blend from is let go
  // Rendered white; the colour and alpha of each draw are texture mods.
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended(drawFont(f, px), line.c_str(), {255, 255, 255, 255});
  if (!surface) return nullptr;  // e.g. invalid UTF-8: the line is skipped
  TextEntry e;
  e.key = key;
  const bool made = render(e, surface);
  SDL_FreeSurface(surface);
  if (!made) return nullptr;
  textLru_.push_front(std::move(e));
  textIndex_.emplace(std::move(key), textLru_.begin());
  while (textLru_.size() > kTextCacheSize) {
    textIndex_.erase(textLru_.back().key);
    textLru_.pop_back();
  }
  return &textLru_.front();
}

void SdlCanvas::drawText(double x, double y, std::string_view text, const TextStyle& style) {
  if (alpha8(style.alpha) == 0 || !finite({x, y, style.xscale, style.yscale})) return;
  if (style.xscale == 0 || style.yscale == 0) return;
  TTF_Font* mf = measureFont(style.font);
  const LineMeasure width = [&](std::string_view l) { return lineWidth(style.font, l); };
  const auto lines = layoutLines(text, style.wrapWidth, width);
  const double xs = std::abs(style.xscale), ys = std::abs(style.yscale);
  const double advance = lineAdvance(style.lineSep, TTF_FontLineSkip(mf)) * ys;
  const double blockH = advance * static_cast<double>(lines.size());
  double top = y;
  if (style.valign == VAlign::middle) top -= blockH / 2;
  if (style.valign == VAlign::bottom) top -= blockH;

  // Glyphs are rendered at the size they cover; k corrects the rounding of
  // the pixel size so the text is exactly as large as measured.
  const double want = fontSize(style.font) * frame_.scale;
  const int px = std::clamp(static_cast<int>(std::lround(want)), 1, 2048);
  const double k = want / px;
  int flip = SDL_FLIP_NONE;
  if (style.xscale < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (style.yscale < 0) flip |= SDL_FLIP_VERTICAL;
  const double px0 = frame_.toPixelX(x);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const TextEntry* e = lineTexture(style.font, px, lines[i]);
    if (!e) continue;
    const double w = e->w * k * xs, h = e->h * k * ys;
    double left = px0;
    if (style.halign == HAlign::center) left -= w / 2;
    if (style.halign == HAlign::right) left -= w;
    const SDL_FRect dst{static_cast<float>(left),
                        static_cast<float>(frame_.toPixelY(top + advance * static_cast<double>(i))),
                        static_cast<float>(w), static_cast<float>(h)};
    if (flip == SDL_FLIP_NONE && drawStretched(*e, dst, style.color, style.alpha)) continue;
    flushBlends();
    applyMods(e->texture.get(), style.color, style.alpha);
    SDL_RenderCopyExF(renderer_, e->texture.get(), nullptr, &dst, 0, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
  }
}

void SdlCanvas::drawOverlay(const std::vector<std::string>& lines) {
  flushBlends();
  int w = 0, h = 0;
  outputSize(w, h);
  const int px = std::clamp(h / 48, 12, 48);
  if (!overlayFont_ || overlayPx_ != px) {
    overlayFont_ = openFont(px);
    overlayPx_ = px;
    overlayText_.clear();
  }
  // Rendered again only when the figures change, a few times a second.
  if (lines != overlayText_) {
    overlayLines_.clear();
    for (const std::string& l : lines) {
      SDL_Surface* surface =
          TTF_RenderUTF8_Blended(overlayFont_.get(), l.c_str(), {255, 255, 255, 255});
      if (!surface) continue;
      Rendered line;
      line.texture.reset(SDL_CreateTextureFromSurface(renderer_, surface));
      line.w = surface->w;
      line.h = surface->h;
      SDL_FreeSurface(surface);
      if (line.texture) overlayLines_.push_back(std::move(line));
    }
    overlayText_ = lines;
  }
  int boxW = 0, boxH = 0;
  for (const Rendered& l : overlayLines_) {
    boxW = std::max(boxW, l.w);
    boxH += l.h;
  }
  if (overlayLines_.empty()) return;
  const int pad = px / 3;
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 170);
  const SDL_Rect box{0, 0, boxW + 2 * pad, boxH + 2 * pad};
  SDL_RenderFillRect(renderer_, &box);
  int y = pad;
  for (const Rendered& l : overlayLines_) {
    const SDL_Rect dst{pad, y, l.w, l.h};
    SDL_RenderCopy(renderer_, l.texture.get(), nullptr, &dst);
    y += l.h;
  }
}

}  // namespace zel
