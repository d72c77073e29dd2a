// Links, sharing and the leaderboards as the game uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "achievements/AS_controler.h"
#include "core/colours.h"
#include "menus/leaderboard_view.h"
#include "menus/links.h"
#include "menus/o_menu_controler.h"
#include "menus/o_shadow_egg.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;

bool logged(const test::TestGame& g, const std::string& part) {
  return std::any_of(g.log.lines.begin(), g.log.lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Texts drawn in the last frame, without their black drop shadows.
std::size_t shown(const test::TestGame& g, const std::string& text) {
  // The search matches whole texts only: AZeroIsNoResult expects no "0" while "40" is on the
  // screen.
  const auto calls = g.canvas.find(Kind::text, text);
  return static_cast<std::size_t>(std::count_if(
      calls.begin(), calls.end(), [](const auto* c) { return !(c->style.color == kBlack); }));
}

TEST(Links, OpensOnlyTheGamesOwnWebAndStoreAddresses) {
  test::TestGame g;
  GameState& s = g.state();
  // This address is no setting itself. It only starts with the store prefix, and that is enough
  // for it to be opened.
  const std::string promo = g.game->settings.store_prefix_desktop + "com.example.other";
  for (const std::string& a :
       {s.facebook_page, s.twitter_page, s.pub_location, g.game->settings.subscribe_page, promo})
    NUX_open_url(*g.game, a);
  // Comparing whole vectors also checks the order, and that each call opened its address exactly
  // once.
  EXPECT_EQ(g.urls.opened,
            (std::vector<std::string>{s.facebook_page, s.twitter_page, s.pub_location,
                                      g.game->settings.subscribe_page, promo}));

  // A hostile settings file can put anything into the addresses.
  const struct {
    std::string address;
    // When true, the address is first stored as the Facebook page, so it counts as the game's own
    // and only its form can be the reason for refusing it. The last case is well formed but stored
    // nowhere, which tests the other rule.
    bool asSetting;
    const char* logs;
  } refused[] = {
      {"javascript:alert(1)", true, "only web and store"},
      {"file:///etc/passwd", true, "only web and store"},
      {"https://a.com/;rm -rf ~", true, "only web and store"},
      {"https://elsewhere.example.com/", false, "not one of the game's addresses"},
  };
  for (const auto& c : refused) {
    // Three cases expect the same message, so a line left from the case before would satisfy the
    // check below.
    g.log.lines.clear();
    g.urls.opened.clear();
    if (c.asSetting) s.facebook_page = c.address;
    NUX_open_url(*g.game, c.address);
    EXPECT_TRUE(g.urls.opened.empty()) << c.address;
    EXPECT_TRUE(logged(g, c.logs)) << c.address;
  }
}

TEST(Links, ShareHandsOverRatePageAndShowsTheNoticeWithoutSaving) {
  test::TestGame g;
  EXPECT_EQ(g.share.prepared, 1);  // start-up
  ASSERT_TRUE(g.leaderboard.signedIn());
  const std::string saveFile = g.state().saveFileName;
  // Without this the later check would prove nothing, as a save file could already have been there
  // before the shares.
  ASSERT_FALSE(g.storage.exists(saveFile));

  NUX_share_game(*g.game);
  NUX_share_game(*g.game);
  EXPECT_EQ(g.share.shared, (std::vector<std::string>{g.state().rate_page, g.state().rate_page}));
  EXPECT_FALSE(g.storage.exists(saveFile));
  EXPECT_EQ(g.world->count<o_platform_notice>(), 1);  // the second share restarts it

  // No step has run since the shares, so the frame has to be drawn by hand. Elsewhere g.run leaves
  // a fresh frame behind.
  g.world->draw(g.canvas);
  EXPECT_EQ(shown(g, "Link copied"), 1u);
  // The number is kept instead of a pointer, because the notice is gone after the run and find
  // then returns null.
  const std::uint64_t id = g.first<o_platform_notice>()->seq();
  g.run(o_platform_notice::kSteps);
  EXPECT_EQ(g.world->find(id), nullptr);
}

TEST(Links, AnAddressTheSystemCannotOpenShowsTheNoticeForTwoSecondsAndIsLogged) {
  using Outcome = RecordingUrlOpener::Outcome;
  const struct {
    const char* name;
    Outcome outcome;
    // An opener that cannot start is reported within the call itself. One that fails later is
    // noticed only in the next step, so the two columns differ for that case alone.
    bool noticeAtOnce, noticeAfterAStep;
  } cases[] = {
      {"opens", Outcome::opens, false, false},
      {"opener does not start", Outcome::cannotStart, true, true},
      {"opener fails later", Outcome::failsLater, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestGame g;
    ASSERT_TRUE(g.runUntilScreen("menu"));
    g.log.lines.clear();
    g.urls.outcome = c.outcome;
    NUX_open_url(*g.game, g.state().facebook_page);
    EXPECT_EQ(g.world->exists<o_platform_notice>(), c.noticeAtOnce);
    g.run(1);
    // This has to stop the test on failure, since the notice is dereferenced further down.
    ASSERT_EQ(g.world->exists<o_platform_notice>(), c.noticeAfterAStep);
    EXPECT_EQ(logged(g, "could not open"), c.noticeAfterAStep);
    if (!c.noticeAfterAStep) continue;
    EXPECT_TRUE(logged(g, g.state().facebook_page));
    EXPECT_EQ(shown(g, "Could not open the link"), 1u);
    // Two seconds at 30 steps a second, counted from when it appeared.
    const std::uint64_t id = g.first<o_platform_notice>()->seq();
    // One step has already run, so this makes kSteps - 1 since the call, and the two below make
    // kSteps + 1. The margin covers both failing cases: one notice appeared before that first
    // step, the other during it.
    g.run(o_platform_notice::kSteps - 2);
    EXPECT_NE(g.world->find(id), nullptr);
    g.run(2);
    EXPECT_EQ(g.world->find(id), nullptr);
    // Counted after the notice has gone: the failure is logged once, not again for each step the
    // notice stays up.
    EXPECT_EQ(std::count_if(g.log.lines.begin(), g.log.lines.end(),
                            [](const std::string& l) {
                              return l.find("could not open") != std::string::npos;
                            }),
              1);
  }
}

TEST(Links, OneNoticeServesSharingAndFailedLinks) {
  test::TestGame g;
  ASSERT_TRUE(g.runUntilScreen("menu"));
  NUX_share_game(*g.game);
  // The failure must turn up in a step, while the notice of the share is still showing.
  g.urls.outcome = RecordingUrlOpener::Outcome::failsLater;
  NUX_open_url(*g.game, g.state().twitter_page);
  g.run(1);
  ASSERT_EQ(g.world->count<o_platform_notice>(), 1);
  EXPECT_EQ(shown(g, "Could not open the link"), 1u);
  EXPECT_EQ(shown(g, "Link copied"), 0u);
  EXPECT_EQ(g.first<o_platform_notice>()->timer[0], o_platform_notice::kSteps - 1);
}

TEST(Links, GameOverPostsTheModesBestToItsBoardAlsoWhenUnchanged) {
  const struct {
    int mode;
    const char* board;
    // A pointer to member lets each row name the score it uses. s.*c.best then both sets it and
    // reads it back for posting.
    long long GameState::*best;
  } cases[] = {
      {kModeClassic, "zelvoro_leaderboard_classic", &GameState::highScoreC},
      {kModeKamikaze, "zelvoro_leaderboard_kamikaze", &GameState::highScoreZ},
      {kModeRush, "zelvoro_leaderboard_rush", &GameState::highScoreR},
  };
  for (const auto& c : cases) {
    test::TestGame g;
    GameState& s = g.state();
    s.gameMode = c.mode;
    s.*c.best = 4321;
    EXPECT_STREQ(leaderboardFor(s.gameMode), c.board);
    NUX_post_score(*g.game, leaderboardFor(s.gameMode), s.*c.best);
    NUX_post_score(*g.game, c.board, s.*c.best);  // a later run below the best
    for (const char* b : {"zelvoro_leaderboard_classic", "zelvoro_leaderboard_kamikaze",
                          "zelvoro_leaderboard_rush"}) {
      // An optional keeps two results apart: no value means the board could not be read, while an
      // empty list is a readable board without scores.
      const auto top = g.leaderboard.top(b, 10);
      ASSERT_TRUE(top.has_value());
      if (b == c.board) {
        // Two posts of the same 4321 leave one row, so repeating an unchanged best does not fill
        // the board.
        ASSERT_EQ(top->size(), 1u) << b;
        EXPECT_EQ(top->front().score, 4321) << b;
      } else {
        EXPECT_TRUE(top->empty()) << b;
      }
    }
  }
}

TEST(LeaderboardView, ListsTheBestTenOfEachBoardInOrderWithDates) {
  test::TestGame g;
  // Twelve different scores out of order. Keeping the best ten drops 20 and 10, so 30 comes last.
  for (long long s : {50, 900, 10, 700, 300, 1000, 20, 600, 800, 40, 30, 500})
    NUX_post_score(*g.game, "zelvoro_leaderboard_classic", s);
  NUX_post_score(*g.game, "zelvoro_leaderboard_rush", 77);
  NUX_show_leaderboards(*g.game);
  NUX_show_leaderboards(*g.game);  // already showing
  ASSERT_EQ(g.world->count<o_leaderboard_view>(), 1);
  g.run(1);

  const auto& boards = g.first<o_leaderboard_view>()->boards();
  // The columns run classic, rush, kamikaze. The next test relies on this order when it reads
  // boards[1] and boards[2].
  EXPECT_STREQ(boards[0].title, "CLASSIC");
  EXPECT_STREQ(boards[1].title, "RUSH");
  EXPECT_STREQ(boards[2].title, "KAMIKAZE");
  // The drawn classic column, top to bottom.
  std::vector<std::string> drawn;
  std::vector<double> ys;
  // All twelve scores are looked up, and those not drawn are skipped. The rank label "10." does
  // not pass for the score 10, because texts match whole.
  for (const long long s : {1000, 900, 800, 700, 600, 500, 300, 50, 40, 30, 20, 10}) {
    const auto calls = g.canvas.find(Kind::text, std::to_string(s));
    if (calls.empty()) continue;
    drawn.push_back(std::to_string(s));
    ys.push_back(calls.front()->y);
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"1000", "900", "800", "700", "600", "500", "300", "50",
                                             "40", "30"}));
  EXPECT_TRUE(std::is_sorted(ys.begin(), ys.end()));
  EXPECT_EQ(shown(g, "77"), 1u);
  EXPECT_EQ(shown(g, "No scores yet"), 1u);  // kamikaze
  const std::string today = o_leaderboard_view::dateText(std::time(nullptr));
  EXPECT_EQ(today.size(), 10u);
  // Ten classic rows and one rush row each carry a date; the empty kamikaze column has none.
  EXPECT_EQ(shown(g, today), 11u);
  EXPECT_EQ(shown(g, "10."), 1u);
  EXPECT_EQ(shown(g, "11."), 0u);
}

// Every game over posts the mode's best, so a player who never scored posts 0.
TEST(LeaderboardView, AZeroIsNoResult) {
  test::TestGame g;
  NUX_post_score(*g.game, "zelvoro_leaderboard_rush", 0);
  NUX_post_score(*g.game, "zelvoro_leaderboard_rush", 40);
  NUX_post_score(*g.game, "zelvoro_leaderboard_kamikaze", 0);
  NUX_show_leaderboards(*g.game);
  g.run(1);
  const auto& boards = g.first<o_leaderboard_view>()->boards();
  // Checked before the lists are dereferenced below, as scores holds nothing when a board cannot
  // be read.
  ASSERT_TRUE(boards[1].scores && boards[2].scores);
  EXPECT_EQ(boards[1].scores->size(), 1u);
  EXPECT_TRUE(boards[2].scores->empty());
  EXPECT_EQ(shown(g, "40"), 1u);
  EXPECT_EQ(shown(g, "0"), 0u);
  EXPECT_EQ(shown(g, "2."), 0u);
  EXPECT_EQ(shown(g, "No scores yet"), 2u);  // classic and kamikaze
}

TEST(LeaderboardView, DamagedDatabaseLeavesTheGameRunningWithNoScores) {
  std::string garbage(2000, '\x01');
  test::TestGame g(1, 540, 900, [&](const std::string& dir) {
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the game opens the database.
    std::ofstream(dir + "/leaderboards.db", std::ios::binary) << garbage;
  });
  EXPECT_FALSE(g.leaderboard.signedIn());
  EXPECT_TRUE(logged(g, "leaderboards:"));
  NUX_post_score(*g.game, "zelvoro_leaderboard_classic", 123);
  ASSERT_TRUE(g.runUntilScreen("yrt"));

  NUX_show_leaderboards(*g.game);
  g.run(1);
  // One message stands for the whole view here, unlike "No scores yet", which appears per empty
  // board.
  EXPECT_EQ(shown(g, "No scores available"), 1u);
  EXPECT_EQ(shown(g, "123"), 0u);
  g.key(Key::Back);
  g.run(1);
  EXPECT_FALSE(g.world->exists<o_leaderboard_view>());
  EXPECT_TRUE(g.runUntilScreen("menu"));
  std::ifstream in(g.storage.path("leaderboards.db"), std::ios::binary);
  // The unreadable file stays byte for byte as it was: neither the failed opening nor the post
  // rewrote it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

// Counts what reaches the game below the view.
struct Probe : Entity {
  ZEL_ENTITY_TYPE(Probe, Entity);
  const char* type() const override { return "probe"; }
  void onStep() override { ++steps; }
  void onKey(Key) override { ++keys; }
  void onGlobalPress() override { ++presses; }
  void onRelease() override { ++releases; }
  int steps = 0, keys = 0, presses = 0, releases = 0;
};

TEST(LeaderboardView, SwallowsInputAndClosesOnAPressOrBack) {
  test::TestGame g;
  Probe& probe = g.world->create<Probe>(0, 0);
  const std::uint64_t probeId = probe.seq();

  NUX_show_leaderboards(*g.game);
  g.run(3);
  EXPECT_EQ(probe.steps, 0);
  EXPECT_EQ(shown(g, "LEADERBOARDS"), 1u);

  // A press closes it, but only once the finger is lifted: neither the press
  // nor the release reaches the game.
  g.press(384, 640);
  g.run(1);
  // The view is already invisible but must live until the release. If it ended at the press,
  // lifting the finger would reach the game below.
  ASSERT_TRUE(g.world->exists<o_leaderboard_view>());
  EXPECT_EQ(shown(g, "LEADERBOARDS"), 0u);
  g.run(2);
  EXPECT_TRUE(g.world->exists<o_leaderboard_view>());
  g.release();
  g.run(1);
  EXPECT_FALSE(g.world->exists<o_leaderboard_view>());
  EXPECT_EQ(probe.presses, 0);
  EXPECT_EQ(probe.releases, 0);
  g.run(1);
  // Exactly one: the step in which the view closed did not reach the probe, and the first one
  // after it did.
  EXPECT_EQ(probe.steps, 1);

  NUX_show_leaderboards(*g.game);
  g.run(1);
  g.key(Key::Back);
  g.run(1);
  EXPECT_FALSE(g.world->exists<o_leaderboard_view>());
  EXPECT_EQ(probe.keys, 0);
  // Opening and closing the view twice must leave the entities below it alive, not recreate them.
  ASSERT_EQ(g.world->find(probeId), &probe);
  g.press(10, 10);
  g.key(Key::Back);
  g.run(1);
  EXPECT_EQ(probe.presses, 1);  // the game hears again
  EXPECT_EQ(probe.keys, 1);
}

// The view covers the menu, not the program: the start-up entity keeps the
// background drifting and R restarting, while the menu below stands still.
TEST(LeaderboardView, TheBackgroundDriftsOnAndRRestartsUnderIt) {
  test::TestGame g;
  ASSERT_TRUE(g.runUntilScreen("menu"));
  g.run(2);
  NUX_show_leaderboards(*g.game);
  const GameState& s = g.state();
  // Copied by value, since s refers to the live state and changes during the run.
  const double between = s.between_colors;
  const Color colour = get_background_col(*g.world);
  const o_shadow_egg* ball = g.first<o_shadow_egg>();
  ASSERT_NE(ball, nullptr);
  const double ballY = ball->y;
  const std::uint64_t menu = g.first<o_menu_controler>()->seq();
  g.run(20);
  // Twenty steps of 0.005 add 0.1. The tolerance allows for rounding in the repeated additions.
  EXPECT_NEAR(s.between_colors, between + 20 * 0.005, 1e-9);
  EXPECT_NE(get_background_col(*g.world), colour);
  EXPECT_EQ(ball->y, ballY);  // the menu's balls stand still
  EXPECT_TRUE(g.first<AS_controler>()->suspended());
  g.key(Key::Back);  // closes the view only: on the menu Back would end the program
  g.run(1);
  EXPECT_FALSE(g.world->finished());
  EXPECT_FALSE(g.world->exists<o_leaderboard_view>());

  NUX_show_leaderboards(*g.game);
  g.run(1);
  g.key(Key::R);
  g.run(1);
  EXPECT_EQ(g.world->screenName(), "init");
  EXPECT_FALSE(g.world->exists<o_leaderboard_view>());
  // The restart builds a new menu, so the old one is looked up by its number; a search by type
  // could find its successor.
  EXPECT_EQ(g.world->find(menu), nullptr);
  EXPECT_TRUE(g.runUntilScreen("menu"));
  // The view was removed by the restart instead of being closed by the player, and the new menu
  // must not inherit the standstill.
  EXPECT_FALSE(g.first<o_menu_controler>()->suspended());
}

}  // namespace
}  // namespace zel
