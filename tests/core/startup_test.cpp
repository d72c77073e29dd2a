// Start-up, the game state's start values and the R restart.
#include <gtest/gtest.h>

#include "achievements/AS_controler.h"
#include "core/o_init.h"
#include "core/o_up_scale2.h"
#include "menus/NUXo_rate_init.h"
#include "menus/o_YRT_Splash.h"
#include "support/test_world.h"

namespace zel {
namespace {

// Counts must be exactly 1, so this catches both an entity lost in a screen change and a second
// copy made by running start-up twice. The fitter, o_up_scale2, is left out, so a test that cares
// about it counts it separately.
void expectOneOfEachLongLived(const World& w) {
  EXPECT_EQ(w.count<o_init>(), 1);
  EXPECT_EQ(w.count<NUXo_rate_init>(), 1);
  EXPECT_EQ(w.count<AS_controler>(), 1);
}

TEST(Startup, FirstLaunchGivesEveryValueItsStartValue) {
  test::TestGame g;
  const GameState& s = g.state();
  EXPECT_EQ(s.playerScore, 0);
  EXPECT_EQ(s.playerLives, 3);
  EXPECT_EQ(s.pause, 0);
  EXPECT_EQ(s.house_showed, 0);
  EXPECT_EQ(s.gameMode, kModeClassic);
  EXPECT_EQ(s.continue_cost, 0);
  EXPECT_EQ(s.sound, 1);
  EXPECT_EQ(s.highScoreC + s.highScoreZ + s.highScoreR, 0);
  EXPECT_EQ(s.num_stars, 0);
  EXPECT_EQ(s.game_stars, 0);
  EXPECT_EQ(s.ball_pattern, 0);
  EXPECT_EQ(s.purchased_balls[0], 1);
  // Pattern 0 is the selected one and already owned, so the loop starts at 1 and expects the rest
  // to be unowned.
  for (int i = 1; i < kPatternCount; ++i) EXPECT_EQ(s.purchased_balls[i], 0) << i;
  EXPECT_EQ(s.between_colors, 0);
  EXPECT_EQ(s.saveFileName, "aZVR_save.txt");
  // Addresses are compared with a default Settings rather than with literals, so editing a default
  // address does not break this test.
  EXPECT_EQ(s.rate_page, Settings{}.rate_page_desktop);
  EXPECT_EQ(s.pub_location, Settings{}.pub_location_desktop);
  EXPECT_EQ(s.facebook_page, Settings{}.facebook_page);
  EXPECT_EQ(s.bLeftX + s.bRightX + s.bUpY + s.bDownY, 0);

  // The long-lived entities, then the fitter, in start-up's order.
  const auto all = g.world->entities();
  // Fatal on purpose: the lines below index up to all[3], which a shorter list would not have.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_STREQ(all[0]->type(), "o_init");
  EXPECT_STREQ(all[1]->type(), "NUXo_rate_init");
  EXPECT_STREQ(all[2]->type(), "AS_controler");
  EXPECT_STREQ(all[3]->type(), "o_up_scale2");
  const auto* rate = g.first<NUXo_rate_init>();
  EXPECT_EQ(rate->rate_enabled, 1);
  EXPECT_EQ(rate->rate_count, 0);
}

TEST(Startup, EachSystemGetsItsFileAndStoreAddresses) {
  const Settings d;
  const struct {
    OsType os;
    const char* file;
    std::string rate, pub;
  } cases[] = {
      {OsType::ios, "iZVR_save.txt", "itms-apps://example/ours", d.pub_location_ios},
      {OsType::android, "aZVR_save.txt", d.rate_page_android, d.pub_location_android},
      {OsType::windows, "aZVR_save.txt", d.rate_page_desktop, d.pub_location_desktop},
      {OsType::other, "aZVR_save.txt", d.rate_page_desktop, d.pub_location_desktop},
  };
  for (const auto& c : cases) {
    // The brackets make the right-hand side a std::string first; c.file + " " alone would try to
    // add two char pointers and not compile.
    SCOPED_TRACE(c.file + (" " + c.rate));
    test::TestGame g;
    g.device.os = c.os;
    // Set for each row although only the iOS row expects it, so an iOS address leaking into
    // another system's state fails the test.
    g.game->settings.rate_page_ios = "itms-apps://example/ours";
    // The game was built before the system and the address were changed. The restart makes
    // start-up fill the state again, this time from the new values.
    g.key(Key::R);
    g.run(1);
    EXPECT_EQ(g.state().saveFileName, c.file);
    EXPECT_EQ(g.state().rate_page, c.rate);
    EXPECT_EQ(g.state().pub_location, c.pub);
  }
}

TEST(Startup, DesktopAddressesAreWebPagesAndPhonesKeepTheirStoreLinks) {
  const Settings d;
  for (const std::string* a :
       {&d.rate_page_desktop, &d.pub_location_desktop, &d.store_prefix_desktop, &d.facebook_page,
        &d.twitter_page, &d.subscribe_page})
    EXPECT_TRUE(a->starts_with("https://")) << *a;
  // Those open only at a press. What the game would ask by itself, the
  // promotion and the score server, it asks nowhere unless told.
  EXPECT_EQ(d.promo_base, "");
  EXPECT_EQ(d.score_server, "");
  for (const std::string* a :
       {&d.rate_page_android, &d.pub_location_android, &d.store_prefix_android})
    EXPECT_TRUE(a->starts_with("market://")) << *a;
  EXPECT_TRUE(d.subscribe_page.ends_with("subscribe/")) << d.subscribe_page;
  // The desktop's store page of the game is the page of its own store id.
  EXPECT_EQ(d.rate_page_desktop, d.store_prefix_desktop + d.store_id);
  // A change of store_id or of a prefix therefore needs the matching rate page changed with it.
  EXPECT_EQ(d.rate_page_android, d.store_prefix_android + d.store_id);
}

// The seeds stand for separate launches: 1 and 2 must give different background colours, while a
// second game with seed 1 must repeat the first.
TEST(Startup, LaunchesDifferWithoutAFixedSeed) {
  test::TestGame a(1), b(2);
  EXPECT_NE(a.state().back_color1, b.state().back_color1);
  test::TestGame c(1);
  EXPECT_EQ(a.state().back_color1, c.state().back_color1);  // a seed replays a launch
}

TEST(Startup, RestartOnAnyScreenComesBackThroughInitWithOneOfEach) {
  for (const char* screen : {"init", "yrt", "menu", "game"}) {
    test::TestGame g;
    // Start-up reaches the menu by itself but not the game, so this row is sent on from there.
    if (std::string(screen) == "game") {
      ASSERT_TRUE(g.runUntilScreen("menu"));
      g.world->goToScreen("game");
      g.run(1);
    }
    ASSERT_TRUE(g.runUntilScreen(screen)) << screen;
    // Values a fresh state never has, so the zeros expected below prove a reset: 1234 must become
    // 0.
    g.state().playerScore = 1234;
    g.state().house_showed = 1;
    g.key(Key::R);
    g.run(1);
    EXPECT_EQ(g.world->screenName(), "init") << screen;
    expectOneOfEachLongLived(*g.world);
    EXPECT_EQ(g.world->count<o_up_scale2>(), 1);
    EXPECT_EQ(g.state().playerScore, 0);
    EXPECT_EQ(g.state().house_showed, 0);
    // The restarted game must find its own way to the menu again, and doing so must not add second
    // copies.
    EXPECT_TRUE(g.runUntilScreen("menu")) << screen;
    expectOneOfEachLongLived(*g.world);
  }
}

TEST(Startup, LongLivedEntitiesSurviveEveryScreenChange) {
  test::TestGame g;
  ASSERT_TRUE(g.runUntilScreen("menu"));
  // The menu comes up twice more after the first visit, so a screen that created its own copies on
  // entry would raise the counts above 1.
  for (const char* screen : {"game", "menu", "balls", "menu"}) {
    g.world->goToScreen(screen);
    g.run(1);
    EXPECT_EQ(g.world->screenName(), screen);
    expectOneOfEachLongLived(*g.world);
  }
}

TEST(Startup, TesterStartScreenOpensAfterTheNormalStartUp) {
  test::TestGame g;
  // Both are set after the game is built, so they have to take effect within the five steps below.
  g.game->startScreen = "game";
  g.game->startMode = kModeRush;
  g.run(5);
  // The count is exact, 17 lines in all, so adding or removing a log line during these steps means
  // updating it here.
  EXPECT_EQ(g.log.lines.size(), 2u + 15u);  // the achievements, then the fitting still happened
  EXPECT_EQ(g.world->screenName(), "game");
  EXPECT_EQ(g.state().gameMode, kModeRush);
  expectOneOfEachLongLived(*g.world);
}

}  // namespace
}  // namespace zel
