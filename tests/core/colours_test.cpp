// The colour functions and the drifting background.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "core/colours.h"
#include "core/o_init.h"
#include "hosts/headless/headless_canvas.h"
#include "support/test_world.h"

namespace zel {
namespace {

TEST(Colours, DarkenRoundsHalvesUpAndClamps) {
  const struct {
    Color in;
    double amount;
    Color out;
  } cases[] = {
      {{200, 100, 51}, 0.5, {100, 50, 26}},  // 25.5 rounds away from zero
      {{200, 100, 51}, 0, {200, 100, 51}},
      {{200, 100, 51}, 1, {0, 0, 0}},
      {{200, 100, 51}, -0.2, {240, 120, 61}},
      {{250, 10, 0}, -0.2, {255, 12, 0}},  // lightening stops at white
      {{200, 100, 51}, 0.3, {140, 70, 36}},
  };
  for (const auto& c : cases) {
    const Color got = NUX_darken_color(c.in, c.amount);
    EXPECT_EQ(got, c.out) << c.amount << " gave " << got.r << "," << got.g << "," << got.b;
  }
}

TEST(Colours, ReverseSwapsAndUndoesItself) {
  EXPECT_EQ(NUX_reverse_color_rgb({200, 100, 51}), (Color{55, 155, 204}));
  EXPECT_EQ(NUX_reverse_color_rgb(kWhite), kBlack);
  EXPECT_EQ(NUX_reverse_color_rgb(NUX_reverse_color_rgb({7, 128, 254})), (Color{7, 128, 254}));
}

TEST(Colours, MixGoesFromTheFirstColourToTheSecond) {
  EXPECT_EQ(mixColor({0, 100, 255}, {100, 0, 255}, 0), (Color{0, 100, 255}));
  EXPECT_EQ(mixColor({0, 100, 255}, {100, 0, 255}, 0.5), (Color{50, 50, 255}));
  EXPECT_EQ(mixColor({0, 100, 255}, {100, 0, 255}, 1), (Color{100, 0, 255}));
}

// A game that has reached the menu, where the drift runs.
class Drift : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g.runUntilScreen("menu")); }
  test::TestGame g{3};
};

TEST_F(Drift, OneLegTakes200StepsAndEndsExactlyOnItsTarget) {
  GameState& s = g.state();
  s.back_color1 = {0, 0, 0};
  s.back_color2 = {200, 100, 50};
  s.between_colors = 0;
  g.run(100);
  EXPECT_EQ(get_background_col(*g.world), (Color{100, 50, 25}));
  g.run(99);
  EXPECT_EQ(s.back_color1, (Color{0, 0, 0}));  // the leg is not over yet
  g.run(1);
  EXPECT_EQ(get_background_col(*g.world), (Color{200, 100, 50}));
  EXPECT_EQ(s.back_color1, (Color{200, 100, 50}));
  EXPECT_EQ(s.between_colors, 0);
  g.run(1);
  EXPECT_NEAR(s.between_colors, 0.005, 1e-12);  // heading for a new colour
}

TEST_F(Drift, KeepsGoingWhilePaused) {
  g.state().pause = 1;
  const double before = g.state().between_colors;
  g.run(3);
  EXPECT_NEAR(g.state().between_colors, std::fmod(before + 0.015, 1.0), 1e-9);
}

// Each screen keeps a layer of its own, which still holds the colour of its
// last visit (or white, on the first one) when the screen is entered again.
TEST_F(Drift, EveryScreenShowsTheDriftColourFromItsFirstFrame) {
  using Kind = RecordingCanvas::Call::Kind;
  const auto shown = [&] {
    const auto calls = g.canvas.find(Kind::background);
    EXPECT_EQ(calls.size(), 1u);
    return calls.empty() ? Color{} : calls.front()->color;
  };
  const struct {
    const char* what;
    std::function<void(World&)> go;
    Color c1, c2;
  } cases[] = {
      {"the first run", [](World& w) { w.goToScreen("game"); }, {240, 40, 40}, {200, 40, 120}},
      {"a repeated run", [](World& w) { w.restartScreen(); }, {30, 220, 60}, {60, 160, 20}},
      {"the menu again", [](World& w) { w.goToScreen("menu"); }, {0, 0, 0}, {0, 0, 0}},
      {"a later run", [](World& w) { w.goToScreen("game"); }, {20, 60, 230}, {90, 20, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameState& s = g.state();
    s.back_color1 = c.c1;
    s.back_color2 = c.c2;
    s.between_colors = 0.5;
    c.go(*g.world);
    g.run(1);  // the step that enters the screen, and its frame
    const Color first = shown();
    EXPECT_EQ(first, mixColor(s.back_color1, s.back_color2, s.between_colors));
    g.run(1);
    const Color second = shown();
    // One drift step apart: 0.005 of a leg moves no channel by more than 2.
    EXPECT_LE(std::abs(first.r - second.r), 2);
    EXPECT_LE(std::abs(first.g - second.g), 2);
    EXPECT_LE(std::abs(first.b - second.b), 2);
  }
}

// The same as a picture: the first frame of a run, drawn as the window draws
// it, has the colours of the second.
TEST_F(Drift, TheFirstFrameOfARunLooksLikeTheSecond) {
  HeadlessCanvas canvas(test::gameAtlas(), ZELVORO_FONT, 540, 900);
  GameState& s = g.state();
  s.back_color1 = {230, 30, 60};
  s.back_color2 = {180, 60, 20};
  s.between_colors = 0.3;
  g.world->goToScreen("game");
  const auto frame = [&] {
    g.run(1);
    g.world->draw(canvas);
    std::vector<Rgba> band;  // a strip of bare background across the middle
    for (int y = 300; y < 420; y += 7)
      for (int x = 0; x < 540; x += 5) band.push_back(canvas.pixel(x, y));
    return band;
  };
  const auto first = frame();
  ASSERT_EQ(g.world->screenName(), "game");
  const auto second = frame();
  int worst = 0;
  for (std::size_t i = 0; i < first.size(); ++i)
    worst = std::max({worst, std::abs(first[i].r - second[i].r), std::abs(first[i].g - second[i].g),
                      std::abs(first[i].b - second[i].b)});
  EXPECT_LE(worst, 2);
}

TEST(DriftOff, DoesNotRunOnTheStartScreenOrTheSplash) {
  test::TestGame g(4);
  const Color first = g.state().back_color1;
  g.run(5);  // init, fitted at step 5
  ASSERT_EQ(g.world->screenName(), "yrt");
  g.run(100);
  EXPECT_EQ(g.state().between_colors, 0);
  EXPECT_EQ(g.state().back_color1, first);
  EXPECT_EQ(get_background_col(*g.world), kWhite);  // the splash shows the picture as it is
}

TEST(BackgroundPicture, EveryScreenStartPicksOneOfTheTwoAtHalfAlpha) {
  test::TestGame g(5);
  ASSERT_TRUE(g.runUntilScreen("menu"));
  std::set<std::string> seen;
  for (int i = 0; i < 40; ++i) {
    const BackgroundLayer& layer = g.world->currentScreen().background;
    ASSERT_NE(layer.sprite, nullptr);
    EXPECT_TRUE(layer.visible && layer.tileX && layer.tileY);
    EXPECT_DOUBLE_EQ(layer.alpha, 0.5);
    seen.insert(layer.sprite->name);
    g.world->restartScreen();
    g.run(1);
  }
  EXPECT_EQ(seen, (std::set<std::string>{kBackgroundPictures[0], kBackgroundPictures[1]}));
}

}  // namespace
}  // namespace zel
