// The software renderer keeps the stretched copies of pictures and texts
// drawn at one size frame after frame (the menu's balls, the halos, the
// title). Every frame must still be exactly what SDL draws without them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hosts/headless/headless_canvas.h"
#include "support/test_world.h"

namespace zel {
namespace {

// The first pixel where the two pictures differ, as "x,y", or "" when none.
std::string firstDifference(HeadlessCanvas& a, HeadlessCanvas& b) {
  SDL_Surface* sa = a.surface();
  SDL_Surface* sb = b.surface();
  for (int y = 0; y < sa->h; ++y) {
    const auto* ra = static_cast<const Uint8*>(sa->pixels) + y * sa->pitch;
    const auto* rb = static_cast<const Uint8*>(sb->pixels) + y * sb->pitch;
    if (std::memcmp(ra, rb, static_cast<size_t>(sa->w) * 4) == 0) continue;
    for (int x = 0; x < sa->w; ++x)
      if (std::memcmp(ra + x * 4, rb + x * 4, 4) != 0)
        return std::to_string(x) + "," + std::to_string(y);
  }
  return "";
}

// The idle menu, then the game screen left alone until its game over with
// balls still thrown behind the dialog: on the canvas's shape, a wider
// window (bars left and right, whose clip cuts the pictures near them) and
// a taller one whose background tiles are not a whole number of pixels
// (some drawn a pixel larger), with frames between the steps as the window
// draws them. Two games of one seed, one drawn each way: drawing takes its
// sparkle from the world's own random stream, so one world drawn twice
// would not show the same frame twice.
// The same on a window's usual pixel format too, whose channels lie in
// another order than the pictures' and which has no alpha of its own.
TEST(KeptStretches, EveryFrameIsSdlsOwnToThePixel) {
  struct Case {
    int w, h;
    Uint32 format;
  };
  for (auto [w, h, format] :
       {Case{270, 450, SDL_PIXELFORMAT_RGBA32}, Case{380, 450, SDL_PIXELFORMAT_RGBA32},
        Case{281, 560, SDL_PIXELFORMAT_RGBA32}, Case{270, 450, SDL_PIXELFORMAT_RGB888},
        Case{380, 450, SDL_PIXELFORMAT_RGB888}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " +
                 SDL_GetPixelFormatName(format));
    test::TestGame a(3, w, h), b(3, w, h);
    ASSERT_TRUE(a.runUntilScreen("menu"));
    ASSERT_TRUE(b.runUntilScreen("menu"));
    HeadlessCanvas kept(a.atlas, ZELVORO_FONT, w, h, format);
    HeadlessCanvas direct(b.atlas, ZELVORO_FONT, w, h, format);
    direct.setStretchCache(false);
    int frames = 0;
    auto step = [&] {
      a.world->step();
      b.world->step();
    };
    auto compare = [&](double fraction) {
      a.world->drawAt(kept, fraction);
      b.world->drawAt(direct, fraction);
      ++frames;
      const std::string at = firstDifference(kept, direct);
      ASSERT_EQ(at, "") << "frame " << frames << " on " << a.world->screenName();
    };
    for (int i = 0; i < 30; ++i) {
      step();
      ASSERT_NO_FATAL_FAILURE(compare(0));
      ASSERT_NO_FATAL_FAILURE(compare(0.5));
    }
    EXPECT_GT(kept.cachedStretchCount(), 20u) << "the balls and halos are drawn from copies";
    EXPECT_GT(kept.composedTileCount(), 0u) << "the background is drawn from composed tiles";
    EXPECT_EQ(direct.cachedStretchCount(), 0u);
    EXPECT_EQ(direct.composedTileCount(), 0u);

    a.world->goToScreen("game");
    b.world->goToScreen("game");
    for (int i = 0; i < 320; ++i) {
      step();
      if (i % 8 == 0 || i >= 300) {
        ASSERT_NO_FATAL_FAILURE(compare(0.5));
      }
    }
    EXPECT_EQ(a.world->screenName(), "game");
    EXPECT_LE(a.state().playerLives, 0) << "the run is over, its dialog shown";
  }
}

}  // namespace
}  // namespace zel
