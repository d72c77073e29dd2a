// The achievement list: bars and their places, claims (by countdown, by a
// touch, by closing), paying each goal once, the notification, and the
// game-over dialog opening the list.
#include <gtest/gtest.h>

#include <filesystem>

#include "achievements/AS_list.h"
#include "achievements/AS_notification.h"
#include "achievements/AS_progress.h"
#include "achievements/achievement_fixture.h"
#include "core/colours.h"
#include "core/player_data.h"
#include "core/text.h"
#include "dialogs/dialog_fixture.h"
#include "dialogs/o_dialog_over.h"
#include "gameplay/counters.h"
#include "menus/buttons.h"
#include "support/kill_at_file_step.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;
using test::countLines;
using test::goalRecord;

// A point of the menu where no button stands.
constexpr double kNowhereX = 384;
constexpr double kNowhereY = 1000;

AS_record inPlay(const std::string& name, double act = 0, int reward = 5) {
  return goalRecord(1, 10, act, 1, 0, 1, 0, reward, name);
}
AS_record waiting(const std::string& name, double difficulty, double act = 0) {
  return goalRecord(1, 10, act, 0, 0, difficulty, 0, 5, name);
}

class List : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g.runUntilScreen("menu")); }

  void open(std::vector<AS_record> list) {
    g.state().AS_list = std::move(list);
    AS_show_achievements(*g.game);
  }
  std::vector<AS_achievement_object*> bars() const { return g.world->all<AS_achievement_object>(); }
  std::vector<AS_button*> claims() const { return g.world->all<AS_button>(); }
  AS_achievement_object* barAt(double y) const {
    for (auto* b : bars())
      if (b->y == y) return b;
    return nullptr;
  }
  const AS_record& rec(std::size_t i) { return g.state().AS_list.at(i); }
  void closeList() {
    g.press(as_list::kCloseX, as_list::kCloseY);
    g.run(1);
    g.release();
    g.run(1);
  }
  // Runs until every reward has been paid and every star has landed.
  void settle() {
    for (int i = 0;
         i < 200 && (g.world->exists<o_global_star_increaser>() || g.world->exists<AS_star>()); ++i)
      g.run(1);
  }

  test::TestGame g;
};

TEST_F(List, FiveGoalsInPlayGiveFiveBarsAndNoClaimButton) {
  const Color back = get_background_col(*g.world);
  AS_show_achievements(*g.game);  // the fresh start's five goals
  const auto all = bars();
  ASSERT_EQ(all.size(), 5u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->x, 84);
    EXPECT_EQ(all[i]->y, 180 + 120 * static_cast<double>(i));
    EXPECT_EQ(all[i]->depth, -550);
    EXPECT_EQ(all[i]->image_blend, back);
    EXPECT_EQ(all[i]->border, NUX_darken_color(back, -0.2));
  }
  EXPECT_EQ(all[2]->text, "10 Paintballs slashed in one game");
  EXPECT_TRUE(claims().empty());
  const auto* close = g.first<AS_button_achievements_close>();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->x, 384);
  EXPECT_EQ(close->y, 860);

  g.run(1);
  const auto* ctl = g.first<AS_controler>();
  EXPECT_EQ(ctl->draw_back, 1);
  EXPECT_EQ(ctl->back_color, NUX_reverse_color_rgb(back));  // kept while the list is open
  EXPECT_EQ(g.canvas.find(Kind::text, "NOT#COMPLETE").size(), 2u * 5);  // shadow and white
  bool panel = false;
  for (const auto* r : g.canvas.find(Kind::rect))
    panel |= r->y == 140 && r->y2 == 960 && r->x == g.state().bLeftX &&
             r->x2 == g.state().bRightX && r->color == ctl->back_color;
  EXPECT_TRUE(panel);
}

TEST_F(List, AReachedGoalsClaimButtonCountsDownFromItsHeight) {
  // Reached goals in every place: countdowns 12, 20, 28, 36 and 44 steps.
  open({inPlay("a", 10), inPlay("b", 10), inPlay("c", 10), inPlay("d", 10), inPlay("e", 10)});
  std::vector<int> countdowns;
  for (const auto* c : claims()) countdowns.push_back(c->timer[AS_button::kEndTimer]);
  EXPECT_EQ(countdowns, (std::vector<int>{12, 20, 28, 36, 44}));
}

TEST_F(List, TheThirdBarsClaimPaysAfterTwentyEightStepsAndTheNextGoalTakesItsPlace) {
  open({inPlay("a"), inPlay("b"), inPlay("c", 12, 20), inPlay("d"), inPlay("e"),
        waiting("later", 3), waiting("next", 2)});
  ASSERT_EQ(claims().size(), 1u);
  AS_button* claim = claims()[0];
  EXPECT_EQ(claim->x, 499);
  EXPECT_EQ(claim->y, 425);
  EXPECT_EQ(claim->val, 20);
  AS_achievement_object* old = barAt(420);
  EXPECT_EQ(claim->image_blend, NUX_darken_color(old->image_blend, 0.3));
  const Color colour = old->image_blend, border = old->border;
  const auto oldId = old->seq();
  const long long stars = g.state().num_stars;

  g.run(27);
  ASSERT_EQ(claims().size(), 1u);
  g.log.lines.clear();
  g.run(1);
  EXPECT_TRUE(claims().empty());
  EXPECT_EQ(g.world->find(oldId), nullptr);
  EXPECT_EQ(rec(2)["active"], 0);
  EXPECT_EQ(rec(2)["completed"], 1);
  EXPECT_EQ(rec(6)["active"], 1);  // the easiest waiting goal
  AS_achievement_object* now = barAt(420);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->text, "Do next");
  EXPECT_EQ(now->image_blend, colour);
  EXPECT_EQ(now->border, border);
  EXPECT_EQ(bars().size(), 5u);
  EXPECT_EQ(countLines(g.log.lines, "achievements saved"), 1);
  const auto counters = g.world->all<o_global_star_increaser>();
  ASSERT_EQ(counters.size(), 1u);
  EXPECT_EQ(counters[0]->myValue, 20);
  EXPECT_EQ(counters[0]->x, 499);
  EXPECT_EQ(counters[0]->y, 425);
  // Paid in the claim's step, in the saves that finish the goal; the total
  // on show runs up as the stars arrive.
  EXPECT_EQ(g.state().num_stars, stars + 20);
  EXPECT_EQ(shownStars(*g.game), stars);
  g.run(1);
  EXPECT_GT(g.world->count<AS_star>(), 0);
  settle();
  EXPECT_EQ(g.state().num_stars, stars + 20);
  EXPECT_EQ(shownStars(*g.game), stars + 20);
}

TEST_F(List, OneTouchAnywhereClaimsEveryClaimButtonAtOnce) {
  open({inPlay("a", 10, 5), inPlay("b"), inPlay("c", 30, 10), inPlay("d", 11, 15), waiting("w1", 1),
        waiting("w2", 1), waiting("w3", 1)});
  ASSERT_EQ(claims().size(), 3u);
  const long long stars = g.state().num_stars;
  g.press(kNowhereX, kNowhereY);
  g.run(1);
  EXPECT_TRUE(claims().empty());
  EXPECT_EQ(g.world->count<o_global_star_increaser>(), 3);
  for (std::size_t i : {0u, 2u, 3u}) EXPECT_EQ(rec(i)["completed"], 1) << i;
  for (std::size_t i : {4u, 5u, 6u}) EXPECT_EQ(rec(i)["active"], 1) << i;
  EXPECT_EQ(bars().size(), 4u);
  g.run(1);  // the three counters' first chunks (1, 1 and 10 stars) fly together
  EXPECT_EQ(g.world->count<AS_star>(), 12);
  settle();
  EXPECT_EQ(g.state().num_stars, stars + 30);
}

TEST_F(List, ClosingClaimsWhatIsLeftAndRemovesEveryBar) {
  // Under the close button, a button that would open the list again if the
  // closing touch went on to it.
  g.world->create<o_button_achievements>(as_list::kCloseX, 0).y = as_list::kCloseY;
  // The fifth goal is reached; its replacement already is too (its progress
  // came from the file): the closing pays the first and leaves the second
  // reached for the next opening.
  open({inPlay("a"), inPlay("b"), inPlay("c"), inPlay("d"), inPlay("e", 10, 7),
        waiting("also reached", 1, 10), waiting("last", 2)});
  g.run(3);
  ASSERT_EQ(claims().size(), 1u);
  const long long stars = g.state().num_stars;
  g.endPromotion();
  g.log.lines.clear();
  closeList();
  EXPECT_FALSE(AS_list_is_open(*g.world));
  EXPECT_TRUE(bars().empty());
  EXPECT_TRUE(claims().empty());
  EXPECT_EQ(g.world->count<AS_button_achievements_close>(), 0);
  EXPECT_EQ(g.first<AS_controler>()->draw_back, 0);
  // The closing's save, "CLOSE", then the claim's save.
  EXPECT_EQ(g.log.lines,
            (std::vector<std::string>{"achievements saved", "CLOSE", "achievements saved"}));
  EXPECT_EQ(rec(4)["completed"], 1);
  EXPECT_EQ(rec(4)["active"], 0);
  EXPECT_EQ(rec(5)["active"], 1);
  EXPECT_EQ(rec(6)["active"], 0);
  settle();
  EXPECT_EQ(g.state().num_stars, stars + 7);

  // The goal left reached is marked and claimed at the next opening.
  g.run(30);
  EXPECT_EQ(rec(5)["completed"], 1);
  AS_show_achievements(*g.game);
  ASSERT_EQ(claims().size(), 1u);
  EXPECT_EQ(claims()[0]->y, 665);  // the fifth active goal in list order
}

TEST_F(List, NoMoreBarsThanFitOnTheCanvas) {
  std::vector<AS_record> many;
  for (int i = 0; i < 40; ++i) many.push_back(inPlay(labelled("g", i), 10));
  open(many);
  EXPECT_EQ(bars().size(), as_list::kMaxBars);
  EXPECT_EQ(bars().back()->y, 180 + 120 * 8);
  EXPECT_EQ(claims().size(), as_list::kMaxBars);
}

TEST_F(List, AClaimBeforeTheMarkPaysTheGoalOnce) {
  // Reached within the last 30 steps: not yet marked by the completion check.
  open({inPlay("early", 10, 9), inPlay("b"), inPlay("c"), inPlay("d"), inPlay("e"),
        waiting("next", 2)});
  ASSERT_EQ(rec(0)["completed"], 0);
  ASSERT_EQ(claims().size(), 1u);
  const long long stars = g.state().num_stars;
  g.press(kNowhereX, kNowhereY);
  g.run(1);
  g.release();
  EXPECT_EQ(rec(0)["active"], 0);
  EXPECT_EQ(rec(0)["completed"], 1);
  EXPECT_EQ(rec(5)["active"], 1);
  EXPECT_EQ(barAt(180)->text, "Do next");
  EXPECT_TRUE(claims().empty());
  // The completion check passes it by and no activation takes it back.
  g.run(60);
  EXPECT_EQ(g.world->count<AS_notification>(), 0);
  closeList();
  AS_show_achievements(*g.game);
  for (const auto* b : bars()) EXPECT_NE(b->text, "Do early");
  EXPECT_TRUE(claims().empty());
  settle();
  EXPECT_EQ(g.state().num_stars, stars + 9);
}

TEST_F(List, WithNoWaitingGoalLeftTheClaimedPlaceStaysEmpty) {
  open({inPlay("only", 10, 4), goalRecord(1, 10, 10, 0, 1)});
  g.press(kNowhereX, kNowhereY);
  g.run(1);
  g.release();
  g.run(1);
  EXPECT_TRUE(bars().empty());
  EXPECT_EQ(rec(0)["completed"], 1);
  // The list is still open: its buttons are not reachable under it.
  EXPECT_TRUE(AS_list_is_open(*g.world));
  const auto* gear = g.first<o_button_gear>();
  ASSERT_NE(gear, nullptr);
  g.press(gear->x, gear->y);
  g.run(1);
  g.release();
  g.run(1);
  EXPECT_FALSE(g.world->exists<o_button_sound>());  // its submenu stayed shut
  EXPECT_EQ(g.world->count<AS_button_achievements_close>(), 1);
  closeList();
  EXPECT_FALSE(AS_list_is_open(*g.world));
}

TEST_F(List, BarsShowTheProgressOfTheirOpeningFullPastTheTarget) {
  g.world->goToScreen("game");
  g.run(1);
  g.state().pause = 1;  // no waves
  g.state().AS_list = {goalRecord(8, 100, 0, 1, 0)};
  auto& counter = g.world->create<o_score_increaser>(0, 0);
  counter.myValue = 300;
  g.run(1);
  EXPECT_EQ(rec(0)["act_val"], 300);
  AS_show_achievements(*g.game);
  AS_achievement_object* bar = barAt(180);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->percent, 3);
  EXPECT_EQ(claims().size(), 1u);
  AS_increase_values(*g.game, 8, 1000);  // progress while open does not move the bar
  g.run(1);
  EXPECT_EQ(bar->percent, 3);
  // The fill stops at the frame: 395 units at most.
  const Color fill = NUX_darken_color(bar->image_blend, 0.4);
  bool full = false;
  for (const auto* r : g.canvas.find(Kind::rect))
    if (!r->outline && r->color == fill && r->y == 190) full = r->x == 94 && r->x2 == 94 + 395;
  EXPECT_TRUE(full);
  EXPECT_TRUE(g.canvas.find(Kind::text, "NOT#COMPLETE").empty());
}

TEST_F(List, ARewardIsPaidInFullWhenTheScreenIsLeftAtOnce) {
  open({inPlay("a", 10, 150)});
  const long long stars = g.state().num_stars;
  g.press(kNowhereX, kNowhereY);
  g.run(1);
  g.release();
  g.world->goToScreen("game");
  g.run(1);
  settle();
  EXPECT_EQ(g.state().num_stars, stars + 150);
}

// The launch ends (the process is killed, nothing more is saved) at every
// step between a claim and the end of its counter; the next launch on the
// same data folder has the stars, and the goals stay finished. Claimed from
// the list opened by key A, by the trophy and closed at once, and claimed
// just before going to the shop.
TEST(ClaimedStars, SurviveTheLaunchEndingAtAnyStep) {
  enum class Way { keyAThenTouch, trophyThenClose, claimThenShop };
  for (const Way way : {Way::keyAThenTouch, Way::trophyThenClose, Way::claimThenShop}) {
    for (int after = 0; after <= 10; ++after) {
      SCOPED_TRACE(testing::Message()
                   << static_cast<int>(way) << " ended " << after << " steps after the claim");
      std::filesystem::path kept;
      test::TempDir copy;
      {
        test::TestGame g;
        g.game->startScreen = "menu";
        ASSERT_TRUE(g.runUntilScreen("menu"));
        g.endPromotion();
        g.run(5);
        // The first two goals in play reached: 1 and 5 stars.
        int reached = 0;
        for (AS_record& r : g.state().AS_list)
          if (r["active"] == 1 && reached < 2) {
            r["act_val"] = r["max"];
            ++reached;
          }
        ASSERT_EQ(g.state().num_stars, 0);
        if (way == Way::trophyThenClose) {
          const auto* trophy = g.first<o_button_achievements>();
          ASSERT_NE(trophy, nullptr);
          g.press(trophy->x, trophy->y);
          g.run(1);
          g.release();
          g.run(1);
          ASSERT_TRUE(AS_list_is_open(*g.world));
          g.press(as_list::kCloseX, as_list::kCloseY);
        } else {
          g.key(Key::A);
          g.run(1);
          ASSERT_TRUE(AS_list_is_open(*g.world));
          g.press(kNowhereX, kNowhereY);
        }
        g.run(1);  // the claims
        g.release();
        ASSERT_EQ(g.state().num_stars, 6);
        if (way == Way::claimThenShop) {
          if (AS_list_is_open(*g.world)) {
            g.press(as_list::kCloseX, as_list::kCloseY);
            g.run(1);
            g.release();
          }
          g.world->goToScreen("balls");
        }
        g.run(after);
        std::filesystem::copy(g.storage.dir(), copy.path() + "/data",
                              std::filesystem::copy_options::recursive);
        kept = copy.path() + "/data";
      }  // the process ends here: no save at exit
      test::TestGame next(2, 540, 900, [&](const std::string& dir) {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(kept, dir, std::filesystem::copy_options::recursive);
      });
      ASSERT_TRUE(next.runUntilScreen("yrt"));
      EXPECT_EQ(next.state().num_stars, 6);
      int finished = 0;
      for (const AS_record& r : next.state().AS_list)
        if (r["completed"] == 1 && r["active"] == 0) ++finished;
      EXPECT_EQ(finished, 2);
    }
  }
}

// The process is killed at every file step (open, write, fsync, rename, ...)
// of a touch that claims two goals; the next launch on the data folder has
// the stars of every goal the folder shows claimed, each once.
TEST(ClaimedStars, AKillAtAnyFileStepOfTheClaimsKeepsTheStarsOfEveryClaimedGoal) {
  namespace fs = std::filesystem;
  const std::vector<std::string> files = {"aZVR_save.txt", "aZVR_save.txt.bak", kAchievementFile,
                                          Storage::backupName(kAchievementFile)};
  // The folder the claims start from: 7 stars, the first two goals in play
  // reached (1 and 5 stars).
  constexpr long long kStars = 7;
  test::TempDir start;
  {
    test::TestGame g;
    g.game->startScreen = "menu";
    ASSERT_TRUE(g.runUntilScreen("menu"));
    int reached = 0;
    for (AS_record& r : g.state().AS_list)
      if (r["active"] == 1 && reached < 2) {
        r["act_val"] = r["max"];
        ++reached;
      }
    g.state().num_stars = kStars;
    AS_save(*g.game);
    NUX_save_data(*g.game);
    for (const std::string& f : files) fs::copy_file(g.storage.path(f), start.path() + "/" + f);
  }
  const auto copyFiles = [](const std::string& from, const std::string& to) {
    for (const auto& e : fs::directory_iterator(from))
      if (!e.path().filename().string().starts_with("leaderboards"))
        fs::copy_file(e.path(), fs::path(to) / e.path().filename(),
                      fs::copy_options::overwrite_existing);
  };

  bool ranThrough = false;
  for (int k = 1; !ranThrough; ++k) {
    SCOPED_TRACE(testing::Message() << "killed at file step " << k << " of the claims");
    test::TempDir runs;  // the killed game makes its data folder in here
    ranThrough = !test::killedInChild([&] {
      ::setenv("TMPDIR", runs.path().c_str(), 1);
      test::TestGame g(1, 540, 900, [&](const std::string& dir) { copyFiles(start.path(), dir); });
      g.game->startScreen = "menu";
      if (!g.runUntilScreen("menu")) ::_exit(test::kChildFailed);
      g.endPromotion();
      g.key(Key::A);
      g.run(1);
      if (g.world->count<AS_button>() != 2) ::_exit(test::kChildFailed);
      test::killAtFileStep(k);
      g.press(kNowhereX, kNowhereY);
      g.run(1);
      ::_exit(test::kRanThrough);  // before the test game removes its folder
    });
    std::string left;
    for (const auto& e : fs::directory_iterator(runs.path())) left = e.path() / "data";
    ASSERT_FALSE(left.empty());
    test::TestGame next(2, 540, 900, [&](const std::string& dir) { copyFiles(left, dir); });
    ASSERT_TRUE(next.runUntilScreen("yrt"));
    long long paid = 0;
    int claimed = 0;
    for (const AS_record& r : next.state().AS_list)
      if (r["completed"] == 1 && r["active"] == 0) {
        paid += r["reward_amount"].get<long long>();
        ++claimed;
      }
    EXPECT_EQ(next.state().num_stars, kStars + paid) << claimed << " goals claimed";
    EXPECT_FALSE(next.storage.exists(Storage::kJournalName));
    if (ranThrough) {
      EXPECT_EQ(claimed, 2);
    }
  }
}

TEST_F(List, TheNotificationRisesRestsAndFalls) {
  const Color back = get_background_col(*g.world);
  g.key(Key::M);
  g.run(1);
  auto* n = g.first<AS_notification>();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->depth, -100);
  EXPECT_EQ(n->image_blend, NUX_darken_color(back, 0.4));
  EXPECT_EQ(n->x, 84);
  EXPECT_EQ(n->y, 1480);  // made in this step's input; it moves from the next
  EXPECT_EQ(g.canvas.find(Kind::text, "COINS COMPLETE ACHIEVEMNENT#COMPLETED").size(), 2u);
  std::vector<double> ys;
  for (int i = 0; i < 80; ++i) {
    g.run(1);
    ys.push_back(g.world->exists<AS_notification>() ? n->y : -1);
  }
  EXPECT_EQ(ys[0], 1440);
  EXPECT_EQ(ys[9], 1080);   // risen after 10 steps
  EXPECT_EQ(ys[39], 1080);  // rested 30
  EXPECT_EQ(ys[40], 1090);
  EXPECT_EQ(ys[78], 1470);
  EXPECT_EQ(ys[79], -1);  // gone 80 steps after its creation
  EXPECT_EQ(AS_notification::heightAt(80), 1480);
}

class GameOverList : public test::GameScreen {};

TEST_F(GameOverList, TheListOpensTenStepsAfterTheDialogWhenAGoalWaits) {
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits);
    freshRun();
    g.state().num_stars = 0;
    g.state().AS_list = {goalRecord(8, 100, waits ? 150 : 50, 1, waits ? 1 : 0)};
    openEndOfRunDialog(*g.game);
    ASSERT_EQ(count<o_dialog_over>(), 1);
    g.run(9);
    EXPECT_EQ(count<AS_achievement_object>(), 0);
    g.run(1);
    EXPECT_EQ(count<AS_achievement_object>(), waits ? 1 : 0);
    EXPECT_EQ(count<AS_button>(), waits ? 1 : 0);
  }
  // The menu button saves even while the list is open, and does nothing else.
  g.log.lines.clear();
  tap(142, 358 + 380);
  EXPECT_EQ(g.world->screenName(), "game");
  EXPECT_EQ(countLines(g.log.lines, "achievements saved"), 1 + 1);  // the press, then the claim
}

}  // namespace
}  // namespace zel
