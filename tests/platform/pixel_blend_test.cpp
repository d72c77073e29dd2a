// The canvas blends modulated pictures into a software renderer's pixels
// itself; every byte must be the one SDL's own blit writes.
#include "platform/sdl/pixel_blend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zel {
namespace {

// Surfaces must go back through SDL_FreeSurface, not delete. As a deleter it also runs when a
// failed ASSERT leaves the test early.
struct SurfaceFreer {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFreer>;

// Pixels as pictures have them: many clear, many opaque, the rest anything.
void fillPicture(SDL_Surface* s, std::mt19937& rng) {
  auto* p = static_cast<Uint8*>(s->pixels);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      // A third of the pixels are clear, a third of the rest (2/9 of all) opaque, and the
      // remaining 4/9 get a random alpha, which can be 0 or 255 too.
      const Uint8 a = rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : static_cast<Uint8>(rng());
      const Uint32 v = SDL_MapRGBA(s->format, static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
                                   static_cast<Uint8>(rng()), a);
      // Rows start at multiples of the pitch, which is in bytes and may be larger than w * 4.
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
      // Sets every bit that is not colour in about one pixel of 16: the unused byte becomes 0xff,
      // or the alpha 255 where the format has one.
      if (rng() % 16 == 0) v |= ~(s->format->Rmask | s->format->Gmask | s->format->Bmask);
      std::memcpy(p + y * s->pitch + x * 4, &v, 4);
    }
}

// Index of the byte that holds no colour, counted from the low end of the pixel value. It is
// worked out from the colour masks, so the format need not declare an alpha. ARGB8888 leaves
// 0xff000000, which gives 3; RGBA8888 leaves 0xff, which gives 0.
int alphaByte(Uint32 format) {
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a);
  const Uint32 left = ~(r | g | b);
  return left == 0xffu ? 0 : left == 0xff00u ? 1 : left == 0xff0000u ? 2 : 3;
}

// The picture's own format, the frame's, and the frame's byte order with
// alpha that the canvas blends from.
struct Formats {
  Uint32 picture, frame, blend;
};

TEST(PixelBlend, WritesSdlsOwnBytesForEveryModulation) {
  // The fixed seed makes a failure repeatable. All cases draw from this one generator, so removing
  // or reordering cases changes the pixels of those after them.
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
      // Widths around groups of four: 1 and 3 never fill one, 4 and 8 fill them exactly, and 7, 13
      // and 37 leave 3, 1 and 1 pixels over.
      for (const int w : {1, 3, 4, 7, 8, 13, 37}) {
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
        // The copies must be made before SDL's blit below, which overwrites this frame: each blend
        // has to start from the same background.
        SurfacePtr ours(SDL_ConvertSurfaceFormat(sdl.get(), f.frame, 0));
        SurfacePtr oursScalar(SDL_ConvertSurfaceFormat(sdl.get(), f.frame, 0));
        SurfacePtr oursSse2(SDL_ConvertSurfaceFormat(sdl.get(), f.frame, 0));
        // The row functions take no picture format, so the picture is first brought into the
        // frame's byte order.
        SurfacePtr from(SDL_ConvertSurfaceFormat(picture.get(), f.blend, 0));
        ASSERT_TRUE(ours && oursScalar && oursSse2 && from);

        // SDL's side: the same modulation set on the picture, then one blit. Afterwards sdl holds
        // the expected bytes.
        SDL_SetSurfaceColorMod(picture.get(), m.r, m.g, m.b);
        SDL_SetSurfaceAlphaMod(picture.get(), m.a);
        SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND);
        ASSERT_EQ(SDL_BlitSurface(picture.get(), nullptr, sdl.get(), nullptr), 0);

        BlendMods bm;
        const SDL_PixelFormat* bf = from->format;
        // Modulators are indexed by the channel's place in the pixel value. In ARGB8888 red has
        // shift 16, so it goes to byte 2; the tint 91, 200, 17 with alpha 255 is stored as 17,
        // 200, 91, 255.
        bm.byte[bf->Rshift / 8] = m.r;
        bm.byte[bf->Gshift / 8] = m.g;
        bm.byte[bf->Bshift / 8] = m.b;
        const int ab = alphaByte(f.blend);
        bm.byte[ab] = m.a;
        // Asked of the frame's format, not the blend format: RGB888 has no alpha although the
        // picture is blended from ARGB8888.
        const bool dstAlpha = SDL_ISPIXELFORMAT_ALPHA(f.frame);
        for (int y = 0; y < h; ++y) {
          const auto* s =
              reinterpret_cast<const Uint32*>(static_cast<Uint8*>(from->pixels) + y * from->pitch);
          // All three versions get the same source row and arguments, each with its own copy of
          // the frame, so none sees another's output.
          blendRow(s,
                   reinterpret_cast<Uint32*>(static_cast<Uint8*>(ours->pixels) + y * ours->pitch),
                   w, bm, ab, dstAlpha);
          blendRowScalar(s,
                         reinterpret_cast<Uint32*>(static_cast<Uint8*>(oursScalar->pixels) +
                                                   y * oursScalar->pitch),
                         w, bm, ab, dstAlpha);
          blendRowSse2(s,
                       reinterpret_cast<Uint32*>(static_cast<Uint8*>(oursSse2->pixels) +
                                                 y * oursSse2->pitch),
                       w, bm, ab, dstAlpha);
        }
        for (int y = 0; y < h; ++y) {
          const auto* want = static_cast<Uint8*>(sdl->pixels) + y * sdl->pitch;
          // Compares w * 4 bytes per row, which takes in the alpha or unused byte but not any
          // padding up to the pitch.
          ASSERT_EQ(std::memcmp(want, static_cast<Uint8*>(ours->pixels) + y * ours->pitch, w * 4),
                    0)
              << "row " << y;
          ASSERT_EQ(
              std::memcmp(want, static_cast<Uint8*>(oursScalar->pixels) + y * oursScalar->pitch,
                          w * 4),
              0)
              << "row " << y << " one pixel at a time";
          // Each version is compared with SDL's row and not with the others, so the message names
          // the one that differs.
          ASSERT_EQ(std::memcmp(want,
                                static_cast<Uint8*>(oursSse2->pixels) + y * oursSse2->pitch,
                                w * 4),
                    0)
              << "row " << y << " four pixels at a time";
        }
      }
    }
  }
}

}  // namespace
}  // namespace zel
