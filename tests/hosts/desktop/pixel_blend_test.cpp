// The canvas blends modulated pictures into a software renderer's pixels
// itself; every byte must be the one SDL's own blit writes.
#include "hosts/desktop/pixel_blend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zel {
namespace {

struct SurfaceFreer {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFreer>;

// Pixels as pictures have them: many clear, many opaque, the rest anything.
void fillPicture(SDL_Surface* s, std::mt19937& rng) {
  auto* p = static_cast<Uint8*>(s->pixels);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const Uint8 a = rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : static_cast<Uint8>(rng());
      const Uint32 v = SDL_MapRGBA(s->format, static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
                                   static_cast<Uint8>(rng()), a);
      std::memcpy(p + y * s->pitch + x * 4, &v, 4);
    }
}

// Pixels as a frame has them: for a format without alpha, its unused
// byte zero as SDL leaves it, bar a few.
void fillFrame(SDL_Surface* s, std::mt19937& rng) {
  auto* p = static_cast<Uint8*>(s->pixels);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      Uint32 v = SDL_MapRGBA(s->format, static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
                             static_cast<Uint8>(rng()), static_cast<Uint8>(rng()));
      if (rng() % 16 == 0) v |= ~(s->format->Rmask | s->format->Gmask | s->format->Bmask);
      std::memcpy(p + y * s->pitch + x * 4, &v, 4);
    }
}

int alphaByte(Uint32 format) {
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a);
  const Uint32 left = ~(r | g | b);
  return left == 0xffu ? 0 : left == 0xff00u ? 1 : left == 0xff0000u ? 2 : 3;
}

// Each way of blending (one the processor lacks gives way to the next).
struct Path {
  BlendPath path;
  const char* name;
};
constexpr Path kPaths[] = {{BlendPath::best, "the best"},
                           {BlendPath::avx512, "AVX-512"},
                           {BlendPath::avx2, "AVX2"},
                           {BlendPath::sse2, "SSE2"},
                           {BlendPath::scalar, "one pixel at a time"}};

// The picture's own format, the frame's, and the frame's byte order with
// alpha that the canvas blends from.
struct Formats {
  Uint32 picture, frame, blend;
};

TEST(PixelBlend, WritesSdlsOwnBytesForEveryModulation) {
  std::mt19937 rng(7);
  const Formats formats[] = {
      {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888},
      {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888},
      {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_ABGR8888},
      {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888},
      {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_RGBA8888},
      {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ABGR8888},
  };
  // Tints and alphas as drawn: none, faint, half, full, black, odd.
  const SDL_Color mods[] = {{255, 255, 255, 26}, {0, 0, 0, 179},   {255, 255, 255, 128},
                            {91, 200, 17, 255},  {255, 0, 128, 0}, {254, 1, 77, 1},
                            {12, 34, 56, 250}};
  for (const Formats& f : formats) {
    for (const SDL_Color m : mods) {
      for (const int w : {1, 3, 4, 7, 8, 13, 16, 37, 70}) {
        SCOPED_TRACE(std::string(SDL_GetPixelFormatName(f.picture)) + " onto " +
                     SDL_GetPixelFormatName(f.frame) + " mods " + std::to_string(m.r) + "," +
                     std::to_string(m.g) + "," + std::to_string(m.b) + "," + std::to_string(m.a) +
                     " width " + std::to_string(w));
        const int h = 5;
        SurfacePtr picture(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, f.picture));
        SurfacePtr sdl(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, f.frame));
        ASSERT_TRUE(picture && sdl);
        fillPicture(picture.get(), rng);
        fillFrame(sdl.get(), rng);
        SurfacePtr from(SDL_ConvertSurfaceFormat(picture.get(), f.blend, 0));
        ASSERT_TRUE(from);
        // The frame before, to be blended by each path in turn.
        std::vector<SurfacePtr> ours;
        for (size_t p = 0; p < std::size(kPaths); ++p) {
          ours.emplace_back(SDL_ConvertSurfaceFormat(sdl.get(), f.frame, 0));
          ASSERT_TRUE(ours.back());
        }

        SDL_SetSurfaceColorMod(picture.get(), m.r, m.g, m.b);
        SDL_SetSurfaceAlphaMod(picture.get(), m.a);
        SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND);
        ASSERT_EQ(SDL_BlitSurface(picture.get(), nullptr, sdl.get(), nullptr), 0);

        BlendMods bm;
        const SDL_PixelFormat* bf = from->format;
        bm.byte[bf->Rshift / 8] = m.r;
        bm.byte[bf->Gshift / 8] = m.g;
        bm.byte[bf->Bshift / 8] = m.b;
        const int ab = alphaByte(f.blend);
        bm.byte[ab] = m.a;
        const bool dstAlpha = SDL_ISPIXELFORMAT_ALPHA(f.frame);
        for (size_t p = 0; p < std::size(kPaths); ++p)
          for (int y = 0; y < h; ++y)
            blendRow(reinterpret_cast<const Uint32*>(static_cast<Uint8*>(from->pixels) +
                                                     y * from->pitch),
                     reinterpret_cast<Uint32*>(static_cast<Uint8*>(ours[p]->pixels) +
                                               y * ours[p]->pitch),
                     w, bm, ab, dstAlpha, kPaths[p].path);
        for (size_t p = 0; p < std::size(kPaths); ++p)
          for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(static_cast<Uint8*>(sdl->pixels) + y * sdl->pitch,
                                  static_cast<Uint8*>(ours[p]->pixels) + y * ours[p]->pitch,
                                  static_cast<size_t>(w) * 4),
                      0)
                << "row " << y << " by " << kPaths[p].name;
      }
    }
  }
}

}  // namespace
}  // namespace zel
