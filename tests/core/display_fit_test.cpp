// Fitting the canvas to the device, with the log lines it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "menus/buttons.h"
#include "menus/mode_buttons.h"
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

InputEvent resize(int w, int h) {
  InputEvent e;
  e.kind = InputEvent::Kind::resize;
  e.width = w;
  e.height = h;
  return e;
}

// Where the bottom buttons of the menu and the gear's submenu stand.
struct MenuLayout {
  std::vector<double> anchored;  // the four bottom buttons, in creation order
  double gear = 0, submenu = 0, modes = 0;
};

MenuLayout menuLayout(const World& w) {
  MenuLayout m;
  for (const Entity* b : {static_cast<const Entity*>(w.first<o_button_achievements>()),
                          static_cast<const Entity*>(w.first<o_button_ball_selection>()),
                          static_cast<const Entity*>(w.first<o_button_rate>()),
                          static_cast<const Entity*>(w.first<o_button_gear>())})
    m.anchored.push_back(b->y);
  m.gear = w.first<o_button_gear>()->y;
  m.submenu = w.first<o_button_sound>()->y;
  m.modes = w.first<o_button_play>()->y;
  return m;
}

// Fullscreen and back, or any new window shape, refits at once on whatever
// screen is open: the view of every screen, the visible area, the render
// surface, and what stands at the bottom edge; the canvas-fixed layout stays.
TEST(DisplayRefit, EveryNewShapeRefitsTheViewAndTheAnchoredButtons) {
  test::TestGame g(1, 540, 900);
  ASSERT_TRUE(g.runUntilScreen("menu"));
  g.endPromotion();
  g.first<o_button_gear>()->pressed();  // its submenu follows it
  g.run(1);
  const MenuLayout before = menuLayout(*g.world);
  ASSERT_EQ(before.anchored.size(), 4u);
  for (double y : before.anchored) EXPECT_DOUBLE_EQ(y, 1180);
  EXPECT_DOUBLE_EQ(before.submenu, 1030);

  const struct {
    const char* name;
    int w, h;
    ViewRect view;
  } shapes[] = {
      {"taller window", 540, 1200, {0, -214, 768, 1707}},
      {"fullscreen on a laptop", 1366, 768, {-754, 0, 2276.6666666666665, 1280}},
      {"wider window", 600, 800, {-96, 0, 960, 1280}},
      {"back to the first window", 540, 900, {0, 0, 768, 1280}},
  };
  for (const auto& c : shapes) {
    SCOPED_TRACE(c.name);
    g.log.lines.clear();
    g.run(1, {{1, resize(c.w, c.h)}});
    EXPECT_EQ(g.device.windowWidth, c.w);
    EXPECT_EQ(g.device.displayHeight, c.h);
    const GameState& s = g.state();
    EXPECT_DOUBLE_EQ(s.bLeftX, c.view.x);
    EXPECT_DOUBLE_EQ(s.bUpY, c.view.y);
    EXPECT_DOUBLE_EQ(s.bRightX, c.view.x + c.view.w);
    EXPECT_DOUBLE_EQ(s.bDownY, c.view.y + c.view.h);
    EXPECT_DOUBLE_EQ(s.bWidth, c.view.w);
    EXPECT_DOUBLE_EQ(s.bHeight, c.view.h);
    for (int i = 0; i < g.world->screenCount(); ++i) {
      const Screen& sc = g.world->screen(i);
      EXPECT_TRUE(sc.viewsEnabled) << i;
      EXPECT_DOUBLE_EQ(sc.view.y, c.view.y) << i;
      EXPECT_DOUBLE_EQ(sc.view.w, c.view.w) << i;
      EXPECT_DOUBLE_EQ(sc.viewport.h, c.view.h) << i;
    }
    EXPECT_EQ(g.world->surface().height, static_cast<int>(std::round(c.view.h)));
    EXPECT_DOUBLE_EQ(g.canvas.lastView.y, c.view.y);  // the frame after it shows it
    ASSERT_EQ(g.log.lines.size(), 1u);
    EXPECT_EQ(g.log.lines[0].rfind("refit ", 0), 0u);

    const MenuLayout now = menuLayout(*g.world);
    for (double y : now.anchored) EXPECT_DOUBLE_EQ(y, s.bDownY - 100);
    EXPECT_DOUBLE_EQ(now.submenu, now.gear - 150);
    EXPECT_DOUBLE_EQ(now.modes, before.modes);
    // The title hangs from the top edge as it is drawn.
    const auto title = g.canvas.find(RecordingCanvas::Call::Kind::sprite, "s_title");
    ASSERT_FALSE(title.empty());
    EXPECT_DOUBLE_EQ(title.back()->y, s.bUpY + 100);
  }
}

TEST(DisplayRefit, TheHudFollowsTheTopEdgeInARun) {
  test::TestGame g(1, 540, 900);
  g.game->startScreen = "game";
  ASSERT_TRUE(g.runUntilScreen("game"));
  g.run(2, {{1, resize(540, 1200)}});
  const auto calls = g.canvas.find(RecordingCanvas::Call::Kind::text, "0");
  const auto score = std::find_if(calls.begin(), calls.end(), [](const auto* c) {
    return c->x == 20 && !(c->style.color == kBlack);
  });
  ASSERT_NE(score, calls.end());
  EXPECT_DOUBLE_EQ((*score)->y, g.state().bUpY + 114);
  EXPECT_DOUBLE_EQ(g.state().bUpY, -214);
}

TEST(DisplayRefit, AShapeChangeBeforeTheFittingIsTakenByTheFitting) {
  test::TestGame g(1, 540, 900);
  g.run(2, {{1, resize(540, 1200)}, {2, resize(0, 0)}});  // no size: ignored
  EXPECT_EQ(g.device.windowHeight, 1200);
  g.run(3);
  ASSERT_EQ(g.world->screenName(), "yrt");
  EXPECT_DOUBLE_EQ(g.state().bUpY, -214);
  EXPECT_EQ(std::count_if(g.log.lines.begin(), g.log.lines.end(),
                          [](const std::string& l) { return l.rfind("refit", 0) == 0; }),
            0);
  // A restart fits again from the current shape.
  g.run(1, {{1, resize(1536, 2048)}});
  EXPECT_DOUBLE_EQ(g.state().bLeftX, -96);
  g.key(Key::R);
  g.run(1);
  EXPECT_FALSE(g.game->displayFitted);
  ASSERT_TRUE(g.runUntilScreen("yrt"));
  EXPECT_DOUBLE_EQ(g.state().bLeftX, -96);
}

}  // namespace
}  // namespace zel
