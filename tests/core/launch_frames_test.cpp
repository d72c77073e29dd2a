// What the window shows before the splash: black, frame after frame.
#include <gtest/gtest.h>

#include "hosts/headless/headless_canvas.h"
#include "support/test_world.h"

namespace zel {
namespace {

// The first non-black pixel of the frame, if any.
std::optional<std::pair<int, int>> litPixel(HeadlessCanvas& c) {
  for (int y = 0; y < c.height(); y += 3)
    for (int x = 0; x < c.width(); x += 3) {
      const Rgba p = c.pixel(x, y);
      if (p.r > 0 || p.g > 0 || p.b > 0) return std::pair{x, y};
    }
  return std::nullopt;
}

TEST(LaunchFrames, EveryFrameBeforeTheSplashIsBlackAsTheSplashBegins) {
  // The canvas's own shape, and a tall window with bars.
  for (auto [w, h] : {std::pair{270, 450}, std::pair{270, 600}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    test::TestGame g(1, w, h);
    HeadlessCanvas canvas(g.atlas, ZELVORO_FONT, w, h);
    int frames = 0;
    // The frame shown before the first step, then one after every step up
    // to and including the splash's first.
    for (;;) {
      g.world->draw(canvas);
      ++frames;
      if (const auto lit = litPixel(canvas))
        ADD_FAILURE() << "frame " << frames << " on " << g.world->screenName() << " lit at "
                      << lit->first << "," << lit->second;
      if (g.world->screenName() == "yrt") break;
      g.world->step();
      ASSERT_LT(frames, 20);
    }
    EXPECT_EQ(frames, 6);  // init for five steps, then the splash
    // And the splash does show something once it fades in.
    for (int i = 0; i < 10; ++i) g.world->step();
    g.world->draw(canvas);
    EXPECT_TRUE(litPixel(canvas));
  }
}

}  // namespace
}  // namespace zel
