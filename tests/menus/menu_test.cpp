// The main menu: its creation, the mode buttons and their locks, the title,
// the star total, the background balls and the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "achievements/AS_achievement_object.h"
#include "core/colours.h"
#include "core/player_data.h"
#include "gameplay/counters.h"
#include "menus/NUXo_rate_init.h"
#include "menus/buttons.h"
#include "menus/mode_buttons.h"
#include "menus/o_menu_controler.h"
#include "menus/o_shadow_egg.h"
#include "menus/rate.h"
#include "hosts/headless/headless_canvas.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Call = RecordingCanvas::Call;
using Kind = Call::Kind;

class Menu : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g.runUntilScreen("menu")); }

  o_menu_controler& menu() {
    auto* m = g.first<o_menu_controler>();
    EXPECT_NE(m, nullptr);
    return *m;
  }
  // Leaves for the game and comes back: a second entry to the menu.
  void reenter() {
    g.world->goToScreen("game");
    g.run(1);
    g.world->goToScreen("menu");
    g.run(1);
    ASSERT_EQ(g.world->screenName(), "menu");
  }
  void redraw() { g.world->draw(g.canvas); }
  // The white (not shadow) draw of a text or picture, or nullptr.
  const Call* drawn(Kind kind, const std::string& name, double x, double y) const {
    for (const Call* c : g.canvas.find(kind, name))
      if (c->color != kBlack && c->x == x && c->y == y) return c;
    return nullptr;
  }
  // The black drop shadow of a draw at (x, y).
  const Call* shadowOf(Kind kind, const std::string& name, double x, double y) const {
    for (const Call* c : g.canvas.find(kind, name))
      if (c->color == kBlack && c->x == x - 3 && c->y == y - 3) return c;
    return nullptr;
  }
  long long logged(const std::string& line) const {
    return std::count(g.log.lines.begin(), g.log.lines.end(), line);
  }

  test::TestGame g{7};
};

// --- Mode buttons ------------------------------------------------------------

TEST_F(Menu, ModesUnlockFromTheRightBestScoreAndShowBestOrLockedTexts) {
  const struct {
    long long classic, rush, kamikaze;
    bool rushOpen, kamikazeOpen;
  } cases[] = {
      {0, 0, 0, false, false},          // first launch
      {19999, 0, 0, false, false},      // one point short
      {20000, 0, 0, true, false},       // Rush opens, Kamikaze can stay locked
      {20000, 4999, 0, true, false},    // one point short of Kamikaze
      {20000, 5000, 31, true, true},    // both open
      {0, 5000, 0, false, true},        // Rush's best opens Kamikaze, not Classic's
      {1000000, 4999, 0, true, false},  // a huge Classic best does not open Kamikaze
  };
  const struct {
    double x;
    int title;
    double titleHeight;
    const char* requirement;
  } buttons[] = {{234, 0, 80, nullptr},
                 {441, 1, 85, "GET 20000\nin CLASSIC"},
                 {648, 2, 70, "GET 5000\nin RUSH"}};
  const double y = o_menu_controler::kModesY;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.classic) + "/" + std::to_string(c.rush));
    GameState& s = g.state();
    s.highScoreC = c.classic;
    s.highScoreR = c.rush;
    s.highScoreZ = c.kamikaze;
    redraw();
    const bool open[] = {true, c.rushOpen, c.kamikazeOpen};
    const long long best[] = {c.classic, c.rush, c.kamikaze};
    for (int i = 0; i < 3; ++i) {
      const auto& b = buttons[i];
      SCOPED_TRACE(i);
      const Call* title = drawn(Kind::sprite, "s_game_modes", b.x, y - b.titleHeight);
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(title->subimage, b.title);
      EXPECT_NE(shadowOf(Kind::sprite, "s_game_modes", title->x, title->y), nullptr);
      const char* first = open[i] ? "BEST" : "LOCKED";
      const std::string second = open[i] ? std::to_string(best[i]) : b.requirement;
      const Call* a = drawn(Kind::text, first, b.x, y + 70);
      const Call* z = drawn(Kind::text, second, b.x, y + 115);
      ASSERT_NE(a, nullptr);
      ASSERT_NE(z, nullptr);
      const Font font = open[i] ? Font::font1 : Font::font3;
      for (const Call* t : {a, z}) {
        EXPECT_EQ(t->style.font, font);
        EXPECT_EQ(t->style.halign, HAlign::center);
        EXPECT_NE(shadowOf(Kind::text, t->name, t->x, t->y), nullptr);
      }
    }
  }
}

TEST_F(Menu, EachButtonStartsItsOwnModeNumber) {
  const struct {
    double x;
    int mode;
  } cases[] = {{234, kModeClassic}, {441, kModeRush}, {648, kModeKamikaze}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    g.state().highScoreC = 20000;
    g.state().highScoreR = 5000;
    g.state().gameMode = -1;
    g.press(c.x, o_menu_controler::kModesY);
    g.run(1);
    EXPECT_EQ(g.world->screenName(), "game");
    EXPECT_EQ(g.state().gameMode, c.mode);
    g.release();
    g.world->goToScreen("menu");
    g.run(1);
  }
}

TEST_F(Menu, LockedButtonsAndAnOpenAchievementListIgnorePresses) {
  const struct {
    double x;
    bool listOpen;
  } cases[] = {{441, false}, {648, false}, {234, true}, {441, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    g.state().highScoreC = c.listOpen ? 20000 : 19999;
    g.state().highScoreR = 4999;
    g.state().gameMode = kModeClassic;
    if (c.listOpen) g.world->create<AS_achievement_object>(0, 0);
    g.press(c.x, o_menu_controler::kModesY);
    g.run(1);
    g.release();
    g.run(1);
    EXPECT_EQ(g.world->screenName(), "menu");
    EXPECT_EQ(g.state().gameMode, kModeClassic);
    for (auto* bar : g.world->all<AS_achievement_object>()) bar->destroy();
    g.run(1);
  }
}

// --- Creation ---------------------------------------------------------------------

// The overlay is tried at the first visit of a launch, and only where a
// promotion server is set: by default the menu asks no host for anything.
// The rate checker comes at every visit.
TEST(MenuVisits, OverlayOnlyOnTheFirstVisitWithAServerRateCheckerOnEvery) {
  for (const bool promotion : {true, false}) {
    SCOPED_TRACE(promotion ? "a promotion server set" : "the built-in settings");
    Settings settings;
    if (promotion) settings.promo_base = "http://127.0.0.1:1/app_promo/";
    test::TestGame g(7, 540, 900, {}, nullptr, settings);
    ASSERT_TRUE(g.runUntilScreen("menu"));
    const auto overlays = [&] {
      return std::count(g.log.lines.begin(), g.log.lines.end(), "HOUSE APP object created");
    };
    const auto visits = [&] { return g.first<NUXo_rate_init>()->rate_count; };
    const auto reenter = [&] {
      g.world->goToScreen("game");
      g.run(1);
      g.world->goToScreen("menu");
      g.run(1);
      ASSERT_EQ(g.world->screenName(), "menu");
    };
    EXPECT_EQ(overlays(), promotion ? 1 : 0);
    EXPECT_EQ(g.world->count<NUXo_rate_checker>(), 1);
    EXPECT_EQ(visits(), 1);
    EXPECT_EQ(g.state().house_showed, promotion ? 1 : 0);
    reenter();
    reenter();
    EXPECT_EQ(overlays(), promotion ? 1 : 0);
    EXPECT_EQ(g.world->count<NUXo_rate_checker>(), 1);
    EXPECT_EQ(visits(), 3);
    // A restart of the program starts a new launch: the overlay is tried again.
    g.key(Key::R);
    ASSERT_TRUE(g.runUntilScreen("init"));
    ASSERT_TRUE(g.runUntilScreen("menu"));
    EXPECT_EQ(overlays(), promotion ? 2 : 0);
    EXPECT_EQ(g.offline.requests.size(), promotion ? 2u : 0u) << "one picture per launch";
  }
}

TEST_F(Menu, EveryEntryShowsANewColourAtOnceAndSaves) {
  GameState& s = g.state();
  for (int entry = 0; entry < 3; ++entry) {
    SCOPED_TRACE(entry);
    const Color before1 = s.back_color1, before2 = s.back_color2;
    g.world->goToScreen("game");
    g.run(1);
    s.num_stars = 100 + entry;  // changed since the last save
    ASSERT_TRUE(g.storage.remove(s.saveFileName) || !g.storage.exists(s.saveFileName));
    g.world->goToScreen("menu");
    g.world->step();  // the entry, without a drift step after it
    ASSERT_EQ(g.world->screenName(), "menu");
    EXPECT_EQ(s.between_colors, 0);
    EXPECT_EQ(get_background_col(*g.world), s.back_color1);
    EXPECT_FALSE(s.back_color1 == before1 && s.back_color2 == before2);
    EXPECT_DOUBLE_EQ(menu().star_scale, 1);

    ASSERT_TRUE(g.storage.exists(s.saveFileName));
    s.num_stars = 0;
    NUX_load_data(*g.game);
    EXPECT_EQ(s.num_stars, 100 + entry);
  }
}

TEST_F(Menu, BackEndsTheProgramWithoutSaving) {
  GameState& s = g.state();
  ASSERT_TRUE(g.storage.remove(s.saveFileName));
  g.key(Key::Back);
  g.run(1);
  EXPECT_TRUE(g.world->finished());
  EXPECT_FALSE(g.storage.exists(s.saveFileName));
}

// --- Drawing -----------------------------------------------------------------------

TEST_F(Menu, StarTotalStaysCentredAt880WhateverItsDigits) {
  TextStyle font1;
  for (long long stars : {0LL, 7LL, 12345LL, 9876543210LL}) {
    SCOPED_TRACE(stars);
    g.state().num_stars = stars;
    menu().star_scale = 1.3;
    redraw();
    const std::string text = std::to_string(stars);
    const TextSize size = g.canvas.measureText(text, font1);
    const double left = (768 - (78 + size.width)) / 2;
    const Call* icon = drawn(Kind::sprite, "NUXs_rate_button", left + 29, 880);
    const Call* number = drawn(Kind::text, text, left + 78, 880 - size.height / 2);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(number, nullptr);
    EXPECT_DOUBLE_EQ(left + (78 + size.width) / 2, 384);
    EXPECT_DOUBLE_EQ(icon->xscale, 1.3);
    EXPECT_DOUBLE_EQ(number->xscale, 1.3);
    EXPECT_EQ(number->style.font, Font::font1);
    EXPECT_NE(shadowOf(Kind::sprite, icon->name, icon->x, icon->y), nullptr);
    EXPECT_NE(shadowOf(Kind::text, text, number->x, number->y), nullptr);
  }
}

TEST_F(Menu, StarPulseIsCappedAndShrinksAndRewardChunksRaiseIt) {
  o_menu_controler& m = menu();
  m.star_scale = 2.4;
  g.run(1);
  EXPECT_DOUBLE_EQ(m.star_scale, 1.4);  // capped at 1.5, then down by 0.1
  g.run(4);
  EXPECT_NEAR(m.star_scale, 1, 1e-9);
  g.run(3);
  EXPECT_NEAR(m.star_scale, 1, 1e-9);  // rests at 1

  m.star_scale = 1;
  pulseMenuStars(*g.game);
  EXPECT_DOUBLE_EQ(m.star_scale, 1.5);

  // A reward of 12 pays a chunk of 10 and then 2 of 1: each chunk adds 0.5,
  // and the step after caps it again.
  m.star_scale = 1;
  g.world->create<o_global_star_increaser>(100, 100).myValue = 12;
  g.run(1);
  EXPECT_DOUBLE_EQ(m.star_scale, 1.5);
  g.run(1);
  EXPECT_DOUBLE_EQ(m.star_scale, 1.4 + 0.5);
}

TEST(MenuTitle, DrawnBelowTheTopEdgeWithASofterShadowAndTheInvertedColour) {
  for (int windowH : {900, 1100}) {  // 1100: a taller phone, the top edge above 0
    SCOPED_TRACE(windowH);
    test::TestGame g(3, 540, windowH);
    ASSERT_TRUE(g.runUntilScreen("menu"));
    const double top = g.state().bUpY;
    EXPECT_EQ(windowH > 900, top < 0);
    g.world->draw(g.canvas);
    const auto title = g.canvas.find(Kind::sprite, "s_title");
    ASSERT_EQ(title.size(), 2u);
    EXPECT_EQ(title[0]->color, kBlack);
    EXPECT_DOUBLE_EQ(title[0]->alpha, 0.7);
    EXPECT_DOUBLE_EQ(title[0]->x, 35);
    EXPECT_DOUBLE_EQ(title[0]->y, top + 95);
    EXPECT_EQ(title[1]->color, NUX_reverse_color_rgb(get_background_col(*g.world)));
    EXPECT_DOUBLE_EQ(title[1]->alpha, 1);
    EXPECT_DOUBLE_EQ(title[1]->x, 40);
    EXPECT_DOUBLE_EQ(title[1]->y, top + 100);
    for (const Call* c : title) EXPECT_DOUBLE_EQ(c->xscale, 1.6);
  }
}

// --- Background balls ----------------------------------------------------------------

TEST_F(Menu, TwentyBallsFlyUpAndOneReplacementComesPerStep) {
  // Right after the entry: twenty at the bottom edge of the canvas, at depth -50.
  g.world->goToScreen("menu");
  g.world->step();
  auto balls = g.world->all<o_shadow_egg>();
  ASSERT_EQ(balls.size(), 20u);
  for (const o_shadow_egg* b : balls) {
    EXPECT_EQ(b->y, 1280);
    EXPECT_EQ(b->depth, -50);
    EXPECT_TRUE(b->x >= 0 && b->x <= 768 && b->x == static_cast<int>(b->x)) << b->x;
    EXPECT_TRUE(b->moveVectorX >= -5 && b->moveVectorX < 5);
    EXPECT_TRUE(b->moveVectorY <= -28 && b->moveVectorY > -43);
    EXPECT_TRUE(b->mySize >= 0.8 && b->mySize < 3.2);
    EXPECT_TRUE(b->color.r >= 50 || b->color.g >= 50 || b->color.b >= 50);
  }
  // One step of flight.
  o_shadow_egg* b = balls[0];
  const double x0 = b->x, vx = b->moveVectorX, vy = b->moveVectorY;
  g.run(1);
  EXPECT_DOUBLE_EQ(b->x, x0 + vx);
  EXPECT_DOUBLE_EQ(b->y, 1280 + vy);
  EXPECT_DOUBLE_EQ(b->moveVectorY, vy + 0.3 * b->mySize);

  // Three gone: they come back one per step, at depth 0.
  for (int i = 0; i < 3; ++i) balls[static_cast<std::size_t>(i)]->destroy();
  for (int expected : {18, 19, 20, 20}) {
    g.run(1);
    EXPECT_EQ(g.world->count<o_shadow_egg>(), expected);
  }
  int front = 0;
  for (const o_shadow_egg* e : g.world->all<o_shadow_egg>()) front += e->depth == 0;
  EXPECT_EQ(front, 3);
}

TEST_F(Menu, ABallEndsOnlyOnceItsTopIsBelow1300) {
  for (auto* e : g.world->all<o_shadow_egg>()) e->destroy();
  auto& b = g.world->create<o_shadow_egg>(100, 1380);
  b.mySize = 2;  // top at y - 80
  b.moveVectorX = b.moveVectorY = 0;
  const auto id = b.seq();
  g.run(1);  // y stays 1380: the top is exactly at 1300
  ASSERT_NE(g.world->find(id), nullptr);
  g.run(1);  // y 1380.6
  EXPECT_EQ(g.world->find(id), nullptr);
}

TEST_F(Menu, BallsShowTheChosenPatternFaintlyUnderAHalo) {
  for (auto* e : g.world->all<o_shadow_egg>()) e->destroy();
  g.run(1);
  for (auto* e : g.world->all<o_shadow_egg>()) e->destroy();  // the replacement too
  g.state().ball_pattern = 9;
  auto& b = g.world->create<o_shadow_egg>(300, 500);
  b.color = {10, 200, 30};
  b.mySize = 2.5;
  redraw();
  const Call* ball = drawn(Kind::sprite, "s_egg", 300, 500);
  const Call* halo = drawn(Kind::sprite, "s_egg_hallo", 300, 500);
  ASSERT_NE(ball, nullptr);
  ASSERT_NE(halo, nullptr);
  EXPECT_EQ(ball->subimage, 9);
  EXPECT_EQ(ball->color, (Color{10, 200, 30}));
  EXPECT_DOUBLE_EQ(ball->alpha, 0.1);
  EXPECT_DOUBLE_EQ(ball->xscale, 2.5);
  EXPECT_DOUBLE_EQ(ball->angle, 0);
  EXPECT_EQ(halo->color, kWhite);
  EXPECT_DOUBLE_EQ(halo->alpha, 0.5);
  EXPECT_DOUBLE_EQ(halo->xscale, 2.5);
  EXPECT_FALSE(b.hasBox());  // reacts to nothing
}

// --- Layout ------------------------------------------------------------------------------

struct Area {
  double left, top, right, bottom;
};

// Where a picture's sub-image paints, about its origin, measured by drawing it
// alone as the window draws it, one pixel per canvas unit.
Area paintedArea(const Sprite& sprite, int subimage) {
  HeadlessCanvas c(test::gameAtlas(), ZELVORO_FONT, 768, 1280);
  c.beginFrame(ViewRect{});
  c.drawBackground(BackgroundLayer{});
  c.drawSprite(sprite, subimage, 384, 640, 1, 1, 0, kWhite, 1);
  c.endFrame();
  Area a{1e9, 1e9, -1e9, -1e9};
  for (int y = 0; y < 1280; ++y)
    for (int x = 0; x < 768; ++x) {
      const Rgba p = c.pixel(x, y);
      if (p.r + p.g + p.b < 24) continue;  // the faintest edge of the smoothing
      a = {std::min(a.left, x - 384.0), std::min(a.top, y - 640.0),
           std::max(a.right, x + 1 - 384.0), std::max(a.bottom, y + 1 - 640.0)};
    }
  return a;
}

// What a button must keep clear of: the discs of the other buttons, the
// titles and texts of the mode buttons, the game's title and the star total.
struct Layout {
  struct Disc {
    const o_button_common* button;
    double x, y, r;
  };
  struct Label {
    const Entity* owner;
    std::string what;
    Area area;
  };
  std::vector<Disc> discs;
  std::vector<Label> labels;
};

Layout layoutOf(test::TestGame& g, HeadlessCanvas& measure) {
  static std::map<std::pair<std::string, int>, Area> painted;
  Layout out;
  // Each button shows as far as its halo, drawn 1.5 times the button's scale.
  const double halo = g.atlas.find("s_egg_hallo")->width * 1.5 / 2;
  for (const o_button_common* b : g.world->all<o_button_common>())
    out.discs.push_back({b, b->x, b->y, halo * std::max(b->image_xscale, b->image_yscale)});
  std::vector<Entity*> owners;
  for (ModeButton* m : g.world->all<ModeButton>()) owners.push_back(m);
  owners.push_back(g.first<o_menu_controler>());
  for (Entity* owner : owners) {
    RecordingCanvas calls;
    owner->onDraw(calls);
    for (const auto& c : calls.calls) {
      if (c.color == kBlack) continue;  // the shadow goes with its picture or text
      if (c.kind == Kind::sprite && c.name != "s_button" && c.name != "s_egg_hallo" &&
          c.name != "NUXs_play") {
        const auto key = std::make_pair(c.name, c.subimage);
        if (!painted.count(key)) painted[key] = paintedArea(*g.atlas.find(c.name), c.subimage);
        const Area p = painted[key];
        out.labels.push_back({owner,
                              c.name,
                              {c.x + p.left * c.xscale, c.y + p.top * c.yscale,
                               c.x + p.right * c.xscale, c.y + p.bottom * c.yscale}});
      } else if (c.kind == Kind::text) {
        const TextSize size = measure.measureText(c.name, c.style);
        const double w = size.width * c.xscale, h = size.height * c.yscale;
        const double left = c.style.halign == HAlign::center ? c.x - w / 2 : c.x;
        out.labels.push_back({owner, c.name, {left, c.y, left + w, c.y + h}});
      }
    }
  }
  return out;
}

bool discMeetsArea(const Layout::Disc& d, const Area& a) {
  const double nx = std::clamp(d.x, a.left, a.right);
  const double ny = std::clamp(d.y, a.top, a.bottom);
  return std::hypot(d.x - nx, d.y - ny) < d.r;
}

// A press reaches every entity under the touch, so two buttons that overlap
// would both act; a button over a mode's title or texts hides what the mode
// says. Nothing may cover anything, with either submenu open, on a screen of
// the canvas's shape, a taller one and a wider one, and all stays inside the
// visible area.
TEST(MenuLayout, NoButtonCoversAnotherOrWhatAModeSays) {
  HeadlessCanvas measure(test::gameAtlas(), ZELVORO_FONT, 768, 1280);
  const struct { int w, h; } screens[] = {{540, 900}, {1080, 2340}, {768, 1024}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
    test::TestGame g(7, screen.w, screen.h);
    ASSERT_TRUE(g.runUntilScreen("menu"));
    // The widest texts the modes show: locked, and a best of six digits.
    g.state().highScoreZ = 888888;
    auto check = [&](const std::string& when) {
      SCOPED_TRACE(when);
      const Layout l = layoutOf(g, measure);
      const GameState& s = g.state();
      for (std::size_t i = 0; i < l.discs.size(); ++i) {
        const auto& a = l.discs[i];
        EXPECT_TRUE(a.x - a.r >= s.bLeftX && a.x + a.r <= s.bRightX && a.y - a.r >= s.bUpY &&
                    a.y + a.r <= s.bDownY)
            << a.button->type() << " leaves the screen";
        for (std::size_t j = i + 1; j < l.discs.size(); ++j) {
          const auto& b = l.discs[j];
          EXPECT_GE(std::hypot(a.x - b.x, a.y - b.y), a.r + b.r)
              << a.button->type() << " and " << b.button->type();
        }
        for (const auto& label : l.labels) {
          if (label.owner == a.button) continue;  // a mode's own title and texts
          EXPECT_FALSE(discMeetsArea(a, label.area))
              << a.button->type() << " covers " << label.owner->type() << " " << label.what;
        }
      }
      return l.discs.size();
    };
    EXPECT_EQ(check("closed"), 9u);
    for (auto* opener : {static_cast<o_button_common*>(g.first<o_button_gear>()),
                         static_cast<o_button_common*>(g.first<o_button_gift>())}) {
      ASSERT_NE(opener, nullptr);
      g.state().highScoreC = 0;
      const double ox = opener->x, oy = opener->y;
      g.press(ox, oy);
      g.run(1);
      g.release();
      g.run(1);
      ASSERT_TRUE(g.world->exists<o_button_sound>()) << opener->type();
      EXPECT_GT(check(opener->type()), 9u);
      g.state().highScoreC = 999999;  // Rush open: its best score instead of the lock
      check(std::string(opener->type()) + ", Rush open");
      g.press(ox, oy);
      g.run(1);
      g.release();
      g.run(1);
    }
    EXPECT_EQ(check("closed again"), 9u);
  }
}

}  // namespace
}  // namespace zel
