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
  for (int i = 1; i < kPatternCount; ++i) EXPECT_EQ(s.purchased_balls[i], 0) << i;
  EXPECT_EQ(s.between_colors, 0);
  EXPECT_EQ(s.saveFileName, "aZVR_save.txt");
  EXPECT_EQ(s.rate_page, Settings{}.rate_page_other);
  EXPECT_EQ(s.pub_location, Settings{}.pub_location_other);
  EXPECT_EQ(s.facebook_page, Settings{}.facebook_page);
  EXPECT_EQ(s.bLeftX + s.bRightX + s.bUpY + s.bDownY, 0);

  // The long-lived entities, then the fitter, in start-up's order.
  const auto all = g.world->entities();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_STREQ(all[0]->type(), "o_init");
  EXPECT_STREQ(all[1]->type(), "NUXo_rate_init");
  EXPECT_STREQ(all[2]->type(), "AS_controler");
  EXPECT_STREQ(all[3]->type(), "o_up_scale2");
  const auto* rate = g.first<NUXo_rate_init>();
  EXPECT_EQ(rate->rate_enabled, 1);
  EXPECT_EQ(rate->rate_count, 0);
}

TEST(Startup, IosChoosesItsOwnFileAndAddresses) {
  test::TestGame g;
  g.device.os = OsType::ios;
  g.game->settings.rate_page_ios = "itms-apps://example/ours";
  g.key(Key::R);
  g.run(1);
  EXPECT_EQ(g.state().saveFileName, "iZVR_save.txt");
  EXPECT_EQ(g.state().rate_page, "itms-apps://example/ours");
  EXPECT_EQ(g.state().pub_location, Settings{}.pub_location_ios);
}

TEST(Startup, LaunchesDifferWithoutAFixedSeed) {
  test::TestGame a(1), b(2);
  EXPECT_NE(a.state().back_color1, b.state().back_color1);
  test::TestGame c(1);
  EXPECT_EQ(a.state().back_color1, c.state().back_color1);  // a seed replays a launch
}

TEST(Startup, RestartOnAnyScreenComesBackThroughInitWithOneOfEach) {
  for (const char* screen : {"init", "yrt", "menu", "game"}) {
    test::TestGame g;
    if (std::string(screen) == "game") {
      ASSERT_TRUE(g.runUntilScreen("menu"));
      g.world->goToScreen("game");
      g.run(1);
    }
    ASSERT_TRUE(g.runUntilScreen(screen)) << screen;
    g.state().playerScore = 1234;
    g.state().house_showed = 1;
    g.key(Key::R);
    g.run(1);
    EXPECT_EQ(g.world->screenName(), "init") << screen;
    expectOneOfEachLongLived(*g.world);
    EXPECT_EQ(g.world->count<o_up_scale2>(), 1);
    EXPECT_EQ(g.state().playerScore, 0);
    EXPECT_EQ(g.state().house_showed, 0);
    EXPECT_TRUE(g.runUntilScreen("menu")) << screen;
    expectOneOfEachLongLived(*g.world);
  }
}

TEST(Startup, LongLivedEntitiesSurviveEveryScreenChange) {
  test::TestGame g;
  ASSERT_TRUE(g.runUntilScreen("menu"));
  for (const char* screen : {"game", "menu", "balls", "menu"}) {
    g.world->goToScreen(screen);
    g.run(1);
    EXPECT_EQ(g.world->screenName(), screen);
    expectOneOfEachLongLived(*g.world);
  }
}

TEST(Startup, TesterStartScreenOpensAfterTheNormalStartUp) {
  test::TestGame g;
  g.game->startScreen = "game";
  g.game->startMode = kModeRush;
  g.run(5);
  EXPECT_EQ(g.log.lines.size(), 2u + 15u);  // the achievements, then the fitting still happened
  EXPECT_EQ(g.world->screenName(), "game");
  EXPECT_EQ(g.state().gameMode, kModeRush);
  expectOneOfEachLongLived(*g.world);
}

}  // namespace
}  // namespace zel
