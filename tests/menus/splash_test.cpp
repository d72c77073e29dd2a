// The splash's timeline and its touches.
#include <gtest/gtest.h>

#include "menus/o_YRT_Splash.h"
#include "support/test_world.h"

namespace zel {
namespace {

class Splash : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g.runUntilScreen("yrt")); }
  // The cover's opacity in the frame after the last step.
  double cover() {
    auto rects = g.canvas.find(RecordingCanvas::Call::Kind::rect);
    return rects.empty() ? -1 : rects.back()->alpha;
  }
  // Steps until the menu opens, at most `limit`.
  int stepsToMenu(int limit = 400) {
    for (int i = 1; i <= limit; ++i) {
      g.run(1);
      if (g.world->screenName() == "menu") return i;
    }
    return -1;
  }
  void touch() {
    g.press(300, 300);
    g.run(1);
    g.release();
  }
  test::TestGame g;
};

TEST_F(Splash, FadesInHoldsAndFadesOutOver150Steps) {
  const auto* s = g.first<o_YRT_Splash>();
  ASSERT_NE(s, nullptr);
  EXPECT_DOUBLE_EQ(s->x, 64);  // centred in the visible area
  EXPECT_DOUBLE_EQ(s->y, 320);
  g.run(30);
  EXPECT_NEAR(cover(), 0.5, 1e-9);  // half-way through the fade-in
  g.run(45);
  EXPECT_EQ(cover(), 0);  // the hold
  EXPECT_EQ(g.canvas.find(RecordingCanvas::Call::Kind::sprite, "s_yrt_splash").size(), 1u);
  g.run(50);
  EXPECT_NEAR(cover(), 1 - 25 / 60.0, 1e-9);
  EXPECT_EQ(stepsToMenu(), 150 - 125);
}

TEST_F(Splash, ATouchJumpsToFiveSixthsBlackAndEndsTenStepsLater) {
  const struct {
    int wait;
    const char* when;
  } cases[] = {{10, "fade-in"}, {70, "hold"}, {145, "late fade-out"}};
  for (const auto& c : cases) {
    test::TestGame fresh;
    ASSERT_TRUE(fresh.runUntilScreen("yrt"));
    fresh.run(c.wait);
    fresh.press(300, 300);
    fresh.run(1);
    auto rects = fresh.canvas.find(RecordingCanvas::Call::Kind::rect);
    ASSERT_FALSE(rects.empty());
    // Timers count before input, so the frame after the touch shows all 10 steps left.
    EXPECT_NEAR(rects.back()->alpha, 1 - 10 / 60.0, 1e-9) << c.when;
    int steps = 0;
    while (fresh.world->screenName() == "yrt" && steps < 50) {
      fresh.run(1);
      ++steps;
    }
    EXPECT_EQ(steps, 10) << c.when;
  }
}

TEST_F(Splash, EveryTouchRestartsTheShortFadeOut) {
  g.run(20);
  for (int i = 0; i < 5; ++i) {
    touch();
    g.run(4);
  }
  EXPECT_EQ(g.world->screenName(), "yrt");
  touch();
  EXPECT_EQ(stepsToMenu(), 10);
}

TEST(SplashOnOtherShapes, StaysCentredAndCoversTheWholeVisibleArea) {
  test::TestGame g(1, 1080, 2340);
  ASSERT_TRUE(g.runUntilScreen("yrt"));
  const auto* s = g.first<o_YRT_Splash>();
  EXPECT_DOUBLE_EQ(s->x, 64);
  EXPECT_DOUBLE_EQ(s->y, -192 + (1664 - 640) / 2.0);
  g.run(1);
  const auto* rect = g.canvas.find(RecordingCanvas::Call::Kind::rect).back();
  EXPECT_DOUBLE_EQ(rect->y, -192);
  EXPECT_DOUBLE_EQ(rect->y2, 1472);
  EXPECT_DOUBLE_EQ(rect->x, 0);
  EXPECT_DOUBLE_EQ(rect->x2, 768);
}

}  // namespace
}  // namespace zel
