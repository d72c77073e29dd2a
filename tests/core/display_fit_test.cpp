// Fitting the canvas to the device, with the log lines it writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_world.h"

namespace zel {
namespace {

struct FitCase {
  int w, h;
  std::vector<std::string> log;  // the whole fitting, in order
  double left, right, up, down;
};

class DisplayFit : public ::testing::TestWithParam<FitCase> {};

// Start-up's own lines (the achievement controller's) come before the fitting.
void dropStartUpLines(test::TestGame& g) {
  ASSERT_EQ(g.log.lines, (std::vector<std::string>{"achievements created", "0"}));
  g.log.lines.clear();
}

TEST_P(DisplayFit, FitsTheViewLogsEveryLineAndOpensTheSplash) {
  const FitCase& c = GetParam();
  test::TestGame g(1, c.w, c.h);
  dropStartUpLines(g);
  g.run(4);
  EXPECT_TRUE(g.log.lines.empty());
  EXPECT_EQ(g.world->screenName(), "init");
  g.run(1);
  EXPECT_EQ(g.log.lines, c.log);
  const GameState& s = g.state();
  EXPECT_DOUBLE_EQ(s.bLeftX, c.left);
  EXPECT_DOUBLE_EQ(s.bRightX, c.right);
  EXPECT_DOUBLE_EQ(s.bUpY, c.up);
  EXPECT_DOUBLE_EQ(s.bDownY, c.down);
  EXPECT_DOUBLE_EQ(s.bWidth, c.right - c.left);
  EXPECT_DOUBLE_EQ(s.bHeight, c.down - c.up);
  EXPECT_EQ(g.world->screenName(), "yrt");
  // Every later screen shows the same view, now and on later visits.
  const ViewRect v = g.world->view();
  EXPECT_DOUBLE_EQ(v.x, c.left);
  EXPECT_DOUBLE_EQ(v.w, c.right - c.left);
  for (int i = 1; i < g.world->screenCount(); ++i) {
    const Screen& sc = g.world->screen(i);
    EXPECT_TRUE(sc.viewsEnabled);
    EXPECT_DOUBLE_EQ(sc.view.x, v.x);
    EXPECT_DOUBLE_EQ(sc.view.y, v.y);
    EXPECT_DOUBLE_EQ(sc.view.w, v.w);
    EXPECT_DOUBLE_EQ(sc.view.h, v.h);
    EXPECT_DOUBLE_EQ(sc.viewport.w, g.world->screen(0).viewport.w);
  }
  g.run(300);  // splash, then the menu: still the same view, and no second fitting
  EXPECT_EQ(g.world->screenName(), "menu");
  EXPECT_DOUBLE_EQ(g.world->view().y, v.y);
  EXPECT_EQ(std::count(g.log.lines.begin(), g.log.lines.end(), c.log[3]), 1);  // one fitting
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DisplayFit,
    ::testing::Values(
        // Exactly the canvas's aspect: the view is the canvas.
        FitCase{540,
                900,
                {"other", "dw  540 ", "dh  900 ", "portrait", "1.6666666666666667", "1111",
                 "app scale 0.703125 ", "768", "1280", "0", "0", "768", "1280", "768", "1280"},
                0,
                768,
                0,
                1280},
        // A tall phone: the view reaches above and below the canvas.
        FitCase{1080,
                2340,
                {"other", "dw  1080 ", "dh  2340 ", "portrait", "2.1666666666666665", "1111",
                 "app scale 1.40625 ", "768", "1664", "0", "-192", "768", "1664", "768", "1664"},
                0,
                768,
                -192,
                1472},
        // A wide tablet in portrait: the view reaches left and right.
        FitCase{1536,
                2048,
                {"other", "dw  1536 ", "dh  2048 ", "portrait", "1.3333333333333333", "2222",
                 "app scale 1.6 ", "960", "1280", "-96", "0", "960", "1280", "960", "1280"},
                -96,
                864,
                0,
                1280},
        // A half unit rounds away from zero.
        FitCase{769,
                1280,
                {"other", "dw  769 ", "dh  1280 ", "portrait", "1.6644993498049414", "2222",
                 "app scale 1 ", "769", "1280", "-1", "0", "769", "1280", "769", "1280"},
                -1,
                768,
                0,
                1280},
        // Landscape: H high, H x a wide without rounding; the surface takes whole pixels.
        FitCase{1920,
                1080,
                {"other", "dw  1920 ", "dh  1080 ", "landscape", "1.7777777777777777", "1111",
                 "app scale 0.84375 ", "2275.5555555555557", "1280", "-754", "0",
                 "2275.5555555555557", "1280", "2276", "1280"},
                -754,
                -754 + 2275.5555555555557,
                0,
                1280},
        // A square display counts as landscape.
        FitCase{1000,
                1000,
                {"other", "dw  1000 ", "dh  1000 ", "landscape", "1", "1111", "app scale 0.78125 ",
                 "1280", "1280", "-256", "0", "1280", "1280", "1280", "1280"},
                -256,
                1024,
                0,
                1280}));

TEST(DisplayFitWait, AWindowWithoutASizeDelaysTheFittingFiveStepsAtATime) {
  test::TestGame g(1, 0, 0);
  dropStartUpLines(g);
  g.run(23);
  EXPECT_TRUE(g.log.lines.empty());
  EXPECT_EQ(g.world->screenName(), "init");
  EXPECT_EQ(g.state().bRightX, 0);
  g.device.windowWidth = g.device.displayWidth = 540;
  g.device.windowHeight = g.device.displayHeight = 900;
  g.run(1);  // step 24: no fitting between the 5-step checks
  EXPECT_TRUE(g.log.lines.empty());
  g.run(1);  // step 25
  EXPECT_EQ(g.log.lines.size(), 15u);
  EXPECT_EQ(g.world->screenName(), "yrt");
}

TEST(DisplayFitWait, WindowsTakesTheWindowAndSaysSo) {
  test::TestGame g(1, 540, 900);
  dropStartUpLines(g);
  g.device.os = OsType::windows;
  g.device.displayWidth = 1920;  // ignored on Windows
  g.run(5);
  ASSERT_FALSE(g.log.lines.empty());
  EXPECT_EQ(g.log.lines[0], "windows");
  EXPECT_EQ(g.log.lines[1], "dw  540 ");
}

}  // namespace
}  // namespace zel
