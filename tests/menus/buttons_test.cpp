// The menu and link buttons: their icons, the achievement-list rule, the two
// submenus, the sound switch, saving before a link opens, and the common look.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "achievements/AS_achievement_object.h"
#include "core/colours.h"
#include "core/depths.h"
#include "core/player_data.h"
#include "menus/buttons.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;

// A button made by the test: its factory, the icon and scale it must show.
struct ButtonCase {
  // The class name as type() reports it; it also labels the case when a check fails.
  const char* type;
  std::function<o_button_common&(World&, double, double)> make;
  const char* icon;
  double scale;
  // True for a button that ignores the y it is created with and places itself 100 above bDownY;
  // the others stay where they are put.
  bool anchored;
};

// Wraps create<T> so that buttons of different classes fit one table. The lambda spells out its
// return type because a deduced one would be a value, and the tests need the very button that
// stands in the world.
template <class T>
std::function<o_button_common&(World&, double, double)> maker() {
  return [](World& w, double x, double y) -> o_button_common& { return w.create<T>(x, y); };
}

const std::vector<ButtonCase>& buttonTable() {
  // Built on the first call and shared by the tests that walk through every button.
  static const std::vector<ButtonCase> table = {
      {"o_button_achievements", maker<o_button_achievements>(), "s_icon_achievements", 1, true},
      {"o_button_share", maker<o_button_share>(), "s_icon_share", 1.5, false},
      {"o_button_ball_selection", maker<o_button_ball_selection>(), "s_egg", 1, true},
      {"o_button_gear", maker<o_button_gear>(), "s_icon_settings", 1.125, true},
      {"o_button_gift", maker<o_button_gift>(), "s_icon_gift", 1.125, false},
      {"o_button_rate", maker<o_button_rate>(), "s_icon_continue", 1.275, true},
      {"o_button_facebook", maker<o_button_facebook>(), "s_icon_facebook", 0.75, false},
      {"o_button_twitter", maker<o_button_twitter>(), "s_icon_twitter", 1, false},
      {"o_button_mail", maker<o_button_mail>(), "s_icon_mail", 0.75, false},
      {"o_button_myapps", maker<o_button_myapps>(), "s_icon_myapps", 1.125, false},
      {"o_button_leaderboards", maker<o_button_leaderboards>(), "s_icon_leaderboards", 1.05, false},
      {"o_button_sound", maker<o_button_sound>(), "s_icon_sound_on", 0.9, false},
  };
  return table;
}

// Everything a press can change that the tests can see from outside.
struct Footprint {
  // Sizes only, since a press that acts adds something: a log line, an opened address or a shared
  // one.
  size_t logLines, opened, shared;
  int entities, sound;
  std::string screen;
  // Compares member by member, so a difference in a single one already makes two footprints
  // unequal.
  bool operator==(const Footprint&) const = default;
};

class Buttons : public ::testing::Test {
 protected:
  // An empty screen of the test's own, after the fitter has set the visible area.
  void SetUp() override {
    // The name has to be registered before fresh() can switch to it.
    g.world->addScreen("buttons_test", nullptr);
    ASSERT_TRUE(g.runUntilScreen("menu"));
    fresh();
  }
  void fresh() {
    // The switch takes effect in the step that follows. The two checks then make sure that no
    // button of the menu or of an earlier case is left to receive a tap.
    g.world->goToScreen("buttons_test");
    g.run(1);
    ASSERT_EQ(g.world->screenName(), "buttons_test");
    ASSERT_EQ(g.world->count<o_button_common>(), 0);
  }
  // Reads the position the button has now, so an anchored button is hit where it stands and not at
  // the y passed to create.
  void tap(const Entity& e) { tap(e.x, e.y); }
  // A full touch: one step handles the press and another the release, so a second tap starts with
  // the finger up.
  void tap(double x, double y) {
    g.press(x, y);
    g.run(1);
    g.release();
    g.run(1);
  }
  Footprint footprint() {
    return {g.log.lines.size(),    g.urls.opened.size(),
            g.share.shared.size(), static_cast<int>(g.world->all<Entity>().size()),
            g.state().sound,       g.world->screenName()};
  }
  // Type and position of every entity on the screen, for "as it was" checks.
  std::vector<std::tuple<std::string, double, double>> scene() {
    // Copies values instead of keeping pointers, so the result can still be compared after
    // entities have gone. The order of the entities counts in the comparison too.
    std::vector<std::tuple<std::string, double, double>> out;
    for (const Entity* e : g.world->all<Entity>()) out.emplace_back(e->type(), e->x, e->y);
    return out;
  }
  std::vector<const RecordingCanvas::Call*> drawn(const char* name) {
    return g.canvas.find(Kind::sprite, name);
  }
  // The framework builds a new fixture for each test, but the cases of one loop share this game,
  // which is why the loops call fresh() and reset the values they depend on.
  test::TestGame g;
};

TEST_F(Buttons, EachButtonShowsItsIconAtItsScaleAndAnchoredOnesSitAboveTheBottom) {
  // Set before any button exists and different from 0, so the ball button's sub-image can be told
  // from the 0 of the others.
  g.state().ball_pattern = 7;
  for (const auto& c : buttonTable()) {
    SCOPED_TRACE(c.type);
    fresh();
    o_button_common& b = c.make(*g.world, 300, 500);
    EXPECT_STREQ(b.type(), c.type);
    ASSERT_NE(b.mySprite, nullptr);
    EXPECT_EQ(b.mySprite->name, c.icon);
    EXPECT_DOUBLE_EQ(b.mySprite_xscale, c.scale);
    EXPECT_DOUBLE_EQ(b.mySprite_yscale, c.scale);
    EXPECT_EQ(b.myIndex, std::string(c.icon) == "s_egg" ? 7 : 0);
    EXPECT_EQ(b.myAlpha, 1);
    EXPECT_EQ(b.sprite->name, "s_button");
    EXPECT_EQ(b.image_xscale, 1);
    EXPECT_EQ(b.image_yscale, 1);
    EXPECT_EQ(b.mySpriteXOFF, 0);
    EXPECT_EQ(b.mySpriteYOFF, 0);
    EXPECT_DOUBLE_EQ(b.x, 300);
    // With y given as 500, an anchored button must have moved to bDownY - 100 while a free one is
    // still at 500.
    EXPECT_DOUBLE_EQ(b.y, c.anchored ? g.state().bDownY - 100 : 500);
    // The icon is drawn as set: sub-image, scale and white.
    g.run(1);
    auto icons = drawn(c.icon);
    // Exactly one draw also means that the icon has no drop shadow of its own.
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_DOUBLE_EQ(icons[0]->xscale, c.scale);
    EXPECT_EQ(icons[0]->subimage, b.myIndex);
  }
}

// The pattern is read once, at creation: made with 3, the button still shows 3 three steps after
// the state has changed to 11.
TEST_F(Buttons, TheBallButtonKeepsThePatternItWasMadeWith) {
  g.state().ball_pattern = 3;
  auto& b = g.world->create<o_button_ball_selection>(200, 0);
  g.state().ball_pattern = 11;
  g.run(3);
  EXPECT_EQ(b.myIndex, 3);
  EXPECT_EQ(drawn("s_egg").at(0)->subimage, 3);
}

TEST_F(Buttons, NoButtonActsWhileTheAchievementListIsOpenAndEachActsOnceItCloses) {
  for (const auto& c : buttonTable()) {
    SCOPED_TRACE(c.type);
    fresh();
    const o_button_common& b = c.make(*g.world, 700, 500);
    // The existence of this object is what counts as an open list. Its id is kept so that it can
    // be looked up again below.
    const auto bar = g.world->create<AS_achievement_object>(0, 0).seq();
    g.run(1);
    // Taken after a step with both entities in place, so their creation does not count as an
    // effect of the tap.
    Footprint before = footprint();
    tap(b);
    EXPECT_EQ(footprint(), before) << "acted with the list open";

    g.world->find(bar)->destroy();
    g.run(1);
    before = footprint();
    // Not tap(): the comparison comes after the press's own step, without another step for the
    // release. The button is not touched after that step, because a press may have changed the
    // screen.
    g.press(b.x, b.y);
    g.run(1);
    g.release();
    EXPECT_NE(footprint(), before) << "did nothing with the list closed";
  }
}

TEST_F(Buttons, WithTheListOpenTheGearNeitherOpensNorClosesItsSubmenu) {
  auto& gear = g.world->create<o_button_gear>(700, 0);
  tap(gear);
  // The submenu has to be open before the list appears; otherwise the second tap could not show
  // that closing is blocked.
  ASSERT_EQ(g.world->count<o_button_sound>(), 1);
  g.world->create<AS_achievement_object>(0, 0);
  tap(gear);
  // One sound button rules out both outcomes: 0 would mean the submenu closed, 2 that it opened
  // again.
  EXPECT_EQ(g.world->count<o_button_sound>(), 1);
  EXPECT_EQ(g.world->count<o_button_myapps>(), 1);
}

TEST_F(Buttons, ThePressesThatActDoWhatTheirButtonNames) {
  tap(g.world->create<o_button_ball_selection>(384, 0));
  EXPECT_EQ(g.world->screenName(), "balls");

  fresh();
  // Rating and sharing use the same address, rate_page, but by different ways: this one must reach
  // the URL opener, the one below the share service.
  tap(g.world->create<o_button_rate>(384, 0));
  ASSERT_FALSE(g.urls.opened.empty());
  EXPECT_EQ(g.urls.opened.back(), g.state().rate_page);

  fresh();
  tap(g.world->create<o_button_share>(384, 600));
  ASSERT_FALSE(g.share.shared.empty());
  EXPECT_EQ(g.share.shared.back(), g.state().rate_page);
}

TEST_F(Buttons, TwoPressesOnAMenuOpenerOpenItsSubmenuAndLeaveTheScreenAsItWas) {
  using Spot = std::tuple<std::string, double, double>;
  // The gear is anchored, so its row is worked out from this height and not from the 0 passed as
  // y.
  const double gy = g.state().bDownY - 100;
  const struct {
    std::function<o_button_common&(World&, double, double)> make;
    double x, y;
    // In the order the world lists them. The gear's row lies 150 above it and runs left in steps
    // of 150: from 700 to 550, 400, 250 and 100. The gift's column keeps its x and starts 360
    // above it, then goes up by 180: from 1000 to 640, 460 and 280.
    std::vector<Spot> submenu;
  } cases[] = {
      {maker<o_button_gear>(),
       700,
       0,
       {{"o_button_sound", 550, gy - 150},
        {"o_button_facebook", 400, gy - 150},
        {"o_button_twitter", 250, gy - 150},
        {"o_button_myapps", 100, gy - 150}}},
      {maker<o_button_gift>(),
       650,
       1000,
       {{"o_button_sound", 650, 640},
        {"o_button_facebook", 650, 460},
        {"o_button_mail", 650, 280}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.submenu.size());
    fresh();
    const auto& opener = c.make(*g.world, c.x, c.y);
    g.run(1);
    const auto before = scene();
    tap(opener);
    std::vector<Spot> opened;
    for (const auto* b : g.world->all<o_button_common>()) {
      if (b == &opener) continue;
      opened.emplace_back(b->type(), b->x, b->y);
      EXPECT_EQ(b->depth, depth::kOverlay) << b->type();
    }
    EXPECT_EQ(opened, c.submenu);
    tap(opener);
    // The second tap must remove everything the first one added, and nothing else on the screen
    // may have moved.
    EXPECT_EQ(scene(), before);
  }
}

// The two submenus share the sound and Facebook buttons, so "a sound button
// exists" cannot tell whose submenu is open: each opener keeps its own.
TEST_F(Buttons, OneSubmenuIsOpenAtATimeAndEachClosesExactlyItsOwn) {
  using Spot = std::tuple<std::string, double, double>;
  const double gy = g.state().bDownY - 100;
  const std::vector<Spot> gearRow = {{"o_button_sound", 550, gy - 150},
                                     {"o_button_facebook", 400, gy - 150},
                                     {"o_button_twitter", 250, gy - 150},
                                     {"o_button_myapps", 100, gy - 150}};
  // The gift stands at (60, 1180) here: 1180 - 360 = 820, then 640 and 460.
  const std::vector<Spot> giftColumn = {
      {"o_button_sound", 60, 820}, {"o_button_facebook", 60, 640}, {"o_button_mail", 60, 460}};
  const std::vector<Spot> none;
  const struct {
    std::string presses;  // 'g' the gear, 'f' the gift
    bool ownSound;        // a sound button of the screen's own stands there too
    // Has to stay a reference: the checks below compare its address with those of the lists above
    // to learn which opener should be open.
    const std::vector<Spot>& open;
  } cases[] = {
      {"gf", false, giftColumn}, {"fg", false, gearRow},  {"gff", false, none},
      {"fgg", false, none},      {"gfg", false, gearRow}, {"fgf", false, giftColumn},
      {"gfgfgg", false, none},   {"g", true, gearRow},    {"gg", true, none},
      {"fgf", true, giftColumn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.presses + (c.ownSound ? " with a sound button" : ""));
    fresh();
    const o_button_common* own = nullptr;
    if (c.ownSound) own = &g.world->create<o_button_sound>(384, 300);
    auto& gear = g.world->create<o_button_gear>(700, 0);
    auto& gift = g.world->create<o_button_gift>(60, 1180);
    // The cast gives both branches the common base type; two different button classes would not
    // fit one conditional expression. In "gfg" the gear opens, the gift replaces the gear's row
    // with its column, and the last tap brings the row back.
    for (char p : c.presses) tap(p == 'g' ? static_cast<o_button_common&>(gear) : gift);
    std::vector<Spot> shown;
    for (const auto* b : g.world->all<o_button_common>())
      if (b != &gear && b != &gift && b != own) shown.emplace_back(b->type(), b->x, b->y);
    EXPECT_EQ(shown, c.open);
    // Compares identity, not contents, so for the empty list both openers must report closed.
    EXPECT_EQ(gear.submenuOpen(), &c.open == &gearRow);
    EXPECT_EQ(gift.submenuOpen(), &c.open == &giftColumn);
    // A submenu that closed by removing any sound button it found would take this one along.
    if (own) {
      EXPECT_EQ(g.world->find(own->seq()), own);
    }
  }
}

TEST_F(Buttons, TheSoundIconFollowsSoundWhoeverChangesIt) {
  auto& b = g.world->create<o_button_sound>(384, 600);
  const auto shown = [&] { return b.mySprite->name; };
  // Changes by tap and by direct writes alternate. After the state has been set to 0 from outside,
  // the next tap must give 1, so the button has to work from the state and not from its own last
  // press.
  const struct {
    std::function<void()> change;
    int sound;
  } steps[] = {
      {[&] { tap(b); }, 0},
      {[&] { g.state().sound = 1; }, 1},
      {[&] { g.state().sound = 0; }, 0},
      {[&] { tap(b); }, 1},
      {[&] { tap(b); }, 0},
  };
  for (const auto& s : steps) {
    s.change();
    g.run(1);
    EXPECT_EQ(g.state().sound, s.sound);
    const char* icon = s.sound ? "s_icon_sound_on" : "s_icon_sound_off";
    EXPECT_EQ(shown(), icon);
    EXPECT_EQ(drawn(icon).size(), 1u);
  }
}

TEST_F(Buttons, ASoundPressDoesNotSave) {
  g.state().num_stars = 11;
  NUX_save_data(*g.game);
  tap(g.world->create<o_button_sound>(384, 600));
  ASSERT_EQ(g.state().sound, 0);
  // Cleared so that the 11 below can only come from the file. A press that saved would have stored
  // sound as 0, and the load would bring back 0 instead of 1.
  g.state().num_stars = 0;
  NUX_load_data(*g.game);
  EXPECT_EQ(g.state().sound, 1);
  EXPECT_EQ(g.state().num_stars, 11);
}

TEST_F(Buttons, LinkButtonsSaveThePlayerDataAndOpenTheirAddress) {
  const struct {
    std::function<o_button_common&(World&, double, double)> make;
    std::string address;
  } cases[] = {
      {maker<o_button_facebook>(), g.state().facebook_page},
      {maker<o_button_twitter>(), g.state().twitter_page},
      {maker<o_button_mail>(), g.game->settings.subscribe_page},
      {maker<o_button_myapps>(), g.state().pub_location},
  };
  // Goes up with each case, 101 to 104, so a file saved by an earlier case cannot pass for this
  // one's.
  int stars = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    fresh();
    ASSERT_FALSE(c.address.empty());
    const auto& b = c.make(*g.world, 384, 600);
    g.state().num_stars = ++stars;
    g.state().sound = 0;
    // The file already holds the press's values when the address opens.
    bool savedFirst = false;
    // Runs while the address is being opened, which is the moment that tells whether the save came
    // first; reading the file after the tap could not show the order.
    g.urls.onLaunch = [&](const std::string&) {
      const auto file = g.storage.read(g.state().saveFileName);
      savedFirst =
          file && file->find("\"num_stars\":" + std::to_string(stars)) != std::string::npos;
    };
    tap(b);
    // The hook refers to locals of this pass of the loop, so it must be gone before they are.
    g.urls.onLaunch = nullptr;
    EXPECT_TRUE(savedFirst);
    ASSERT_FALSE(g.urls.opened.empty());
    EXPECT_EQ(g.urls.opened.back(), c.address);
    // What the file holds now is what the game had at the press.
    g.state().num_stars = 0;
    g.state().sound = 1;
    NUX_load_data(*g.game);
    EXPECT_EQ(g.state().num_stars, stars);
    EXPECT_EQ(g.state().sound, 0);
  }
}

TEST_F(Buttons, TheBaseIsTintedByTheBackgroundAtHalfBrightnessIconAndHaloStayWhite) {
  const auto& b = g.world->create<o_button_achievements>(384, 0);
  const struct {
    Color background, base;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{255, 255, 255}, NUX_darken_color({255, 255, 255}, 0.5)},
      {{200, 100, 40}, {100, 50, 20}},
  };
  for (const auto& c : cases) {
    set_background(*g.world, c.background);
    // Draws without a step in between, so nothing can shift the background just set.
    g.world->draw(g.canvas);
    const auto base = drawn("s_button");
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0]->color, c.base);
    EXPECT_DOUBLE_EQ(base[0]->x, b.x);
    EXPECT_DOUBLE_EQ(base[0]->y, b.y);
    EXPECT_EQ(drawn("s_icon_achievements").at(0)->color, kWhite);
    const auto halo = drawn("s_egg_hallo");
    ASSERT_EQ(halo.size(), 1u);
    EXPECT_EQ(halo[0]->color, kWhite);
    EXPECT_DOUBLE_EQ(halo[0]->xscale, 1.5);
  }
  // Half of white is half brightness, whichever way the half channel rounds.
  const Color half = NUX_darken_color({255, 255, 255}, 0.5);
  // The white row above takes its expected colour from the same function, so its value is checked
  // here on its own: 127 and 128 both pass, 126 does not.
  for (int ch : {half.r, half.g, half.b}) EXPECT_NEAR(ch, 127.5, 0.5);
}

}  // namespace
}  // namespace zel
