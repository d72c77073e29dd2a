// The end of a run: the continue dialog, the game-over dialog and their buttons.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "achievements/AS_achievement_object.h"
#include "achievements/AS_controler.h"
#include "achievements/AS_notification.h"
#include "achievements/AS_progress.h"
#include "achievements/achievement_fixture.h"
#include "core/depths.h"
#include "core/rules.h"
#include "dialogs/dialog_buttons.h"
#include "dialogs/dialog_fixture.h"
#include "dialogs/o_dialog_continue.h"
#include "dialogs/o_dialog_over.h"
#include "gameplay/counters.h"
#include "gameplay/effects.h"
#include "gameplay/o_bomb.h"
#include "gameplay/o_egg.h"
#include "menus/NUXo_rate_init.h"
#include "menus/buttons.h"
#include "menus/links.h"

namespace zel {
namespace {

constexpr double kButtonY = 358 + 380;
constexpr double kContinueAtRest = 18 + 570;
constexpr double kMenu2AtRest = 18 + 160;

class EndOfRun : public test::GameScreen {
 protected:
  // Loses the run the way the controller does: lives below 0.
  void loseRun() {
    g.state().playerLives = -1;
    g.run(1);
  }
  void slideIn() { g.run(o_dialog_window::kSlideSteps); }
  void payContinue() {
    slideIn();
    tap(kContinueAtRest, kButtonY);
  }
  void declineContinue() {
    slideIn();
    tap(kMenu2AtRest, kButtonY);
    g.run(o_dialog_window::kSlideSteps);
  }
};

// Steps after the controller and the flying objects and notes whether a
// dialog window stands at that point of the step.
// (It ends with the screen, so it reports into the test's own flag.)
class DialogWitness : public Entity {
 public:
  ZEL_ENTITY_TYPE(DialogWitness, Entity);
  explicit DialogWitness(bool& seen) : seen_(seen) {}
  const char* type() const override { return "dialog witness"; }
  void onStep() override { seen_ = seen_ || world().exists<o_dialog_window>(); }

 private:
  bool& seen_;
};

// Back abandons the run even when the run ends in the same step: no dialog
// opens behind the menu, so no best score, no run stars, no post.
TEST_F(EndOfRun, BackInTheStepARunEndsAbandonsIt) {
  constexpr double kBombX = 384, kBombY = 700;
  struct Case {
    const char* name;
    std::function<void(EndOfRun&)> endInTheNextStep;
  };
  const auto bomb = [](EndOfRun& t) { t.g.world->create<o_bomb>(kBombX, kBombY).depth = -50; };
  const Case cases[] = {
      {"lives used up, game over", [](EndOfRun& t) { t.g.state().playerLives = -1; }},
      {"lives used up, continue offered",
       [](EndOfRun& t) {
         t.g.state().num_stars = 5;
         t.g.state().playerLives = -1;
       }},
      {"bomb touched",
       [&](EndOfRun& t) {
         bomb(t);
         t.g.press(kBombX, kBombY);
       }},
      {"bomb slashed",
       [&](EndOfRun& t) {
         t.g.press(kBombX - 100, kBombY);
         t.g.run(1);
         bomb(t);
         t.g.world->queueInput({InputEvent::Kind::move, kBombX + 100, kBombY});
       }},
  };
  GameState& s = g.state();
  // Every Back enters the menu; the rate question that the fifth entry asks
  // would take the touches of the later rows.
  g.first<NUXo_rate_init>()->rate_enabled = 0;
  bool dialogSeen = false;  // outlives the witnesses, which end with their run
  // With Back first, so that no game over of the check rows has posted yet.
  for (bool back : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (back ? ", with Back" : ", without Back"));
      g.release();
      freshRun();
      s.num_stars = 2;
      s.playerScore = 700;
      s.game_stars = 3;
      dialogSeen = false;
      g.world->create<DialogWitness>(0, 0, dialogSeen);
      c.endInTheNextStep(*this);
      if (back) g.key(Key::Back);
      g.run(1);
      if (!back) {  // the case really ends the run
        EXPECT_TRUE(dialogSeen);
        continue;
      }
      EXPECT_EQ(g.world->screenName(), "menu");
      EXPECT_FALSE(dialogSeen);
      EXPECT_EQ(s.highScoreC, 0);
      EXPECT_EQ(s.num_stars, c.name == std::string("lives used up, continue offered") ? 5 : 2);
      const auto top = g.leaderboard.top(leaderboardFor(kModeClassic), 20);
      ASSERT_TRUE(top.has_value());
      EXPECT_TRUE(top->empty());
      g.world->goToScreen("game");
      g.run(1);
    }
  }
}

// A one-run goal reached in the run's last steps, before the periodic
// check: the next run, by a quick Repeat or after Back, does not wipe it.
TEST_F(EndOfRun, AOneRunGoalReachedLateStaysReached) {
  enum class Next { repeatAtOnce, backThenPlay };
  for (const Next next : {Next::repeatAtOnce, Next::backThenPlay}) {
    SCOPED_TRACE(static_cast<int>(next));
    freshRun();
    g.game->rules = currentRules();
    g.state().num_stars = 0;
    g.state().AS_list = {test::goalRecord(as_category::kScore, 100, 0, 1, 0, 1, 1)};
    auto* as = g.first<AS_controler>();
    ASSERT_NE(as, nullptr);
    as->timer[AS_controler::kCheckTimer] = 1000;  // no periodic check before the next run
    AS_increase_values(*g.game, as_category::kScore, 120);
    if (next == Next::repeatAtOnce) {
      loseRun();
      ASSERT_EQ(count<o_dialog_over>(), 1);
      EXPECT_EQ(count<AS_notification>(), 1);  // announced over the dialog
      g.run(2);
      const auto* repeat = g.first<o_button_repeat>();
      ASSERT_NE(repeat, nullptr);
      tap(repeat->x, repeat->y);  // while the dialog still slides in
      ASSERT_EQ(count<o_dialog_over>(), 0);
    } else {
      g.key(Key::Back);
      g.run(1);
      ASSERT_EQ(g.world->screenName(), "menu");
      g.world->goToScreen("game");
      g.run(1);
      EXPECT_EQ(count<AS_notification>(), 1);  // announced as the next run begins
    }
    ASSERT_NE(g.first<o_controler>(), nullptr);
    const AS_record& goal = g.state().AS_list[0];
    EXPECT_EQ(goal["completed"], 1);
    EXPECT_EQ(goal["act_val"], 120);
  }
}

// Under the first rules a goal reached in the run's last steps was lost to
// a quick Repeat: the dialog marked nothing and the new run wiped it.
TEST_F(EndOfRun, UnderTheFirstRulesAOneRunGoalReachedLateWasWiped) {
  g.game->rules = *rulesNumbered(1);
  g.state().AS_list = {test::goalRecord(as_category::kScore, 100, 0, 1, 0, 1, 1)};
  auto* as = g.first<AS_controler>();
  ASSERT_NE(as, nullptr);
  as->timer[AS_controler::kCheckTimer] = 1000;
  AS_increase_values(*g.game, as_category::kScore, 120);
  loseRun();
  ASSERT_EQ(count<o_dialog_over>(), 1);
  EXPECT_EQ(count<AS_notification>(), 0);
  g.run(2);
  const auto* repeat = g.first<o_button_repeat>();
  ASSERT_NE(repeat, nullptr);
  tap(repeat->x, repeat->y);
  ASSERT_NE(g.first<o_controler>(), nullptr);
  EXPECT_EQ(g.state().AS_list[0]["completed"], 0);
  EXPECT_EQ(g.state().AS_list[0]["act_val"], 0);
}

TEST_F(EndOfRun, TheStarTotalChoosesTheDialog) {
  struct Case {
    long long stars;
    bool offered;
  };
  for (const Case c : {Case{4, false}, Case{5, true}, Case{40, true}}) {
    SCOPED_TRACE(c.stars);
    freshRun();
    g.state().num_stars = c.stars;
    loseRun();
    EXPECT_EQ(g.state().pause, 1);
    EXPECT_EQ(count<o_dialog_continue>(), c.offered ? 1 : 0);
    EXPECT_EQ(count<o_dialog_over>(), c.offered ? 0 : 1);
    const auto* d = g.first<o_dialog_window>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->depth, depth::kOverlay);
    EXPECT_EQ(d->y, 358);
    g.run(5);  // the pause gate keeps the test from opening another
    EXPECT_EQ(count<o_dialog_window>(), 1);
  }
}

TEST_F(EndOfRun, ASecondEndInTheSameRunOpensNoSecondDialog) {
  GameState& s = g.state();
  s.game_stars = 3;
  openEndOfRunDialog(*g.game);
  openEndOfRunDialog(*g.game);
  EXPECT_EQ(count<o_dialog_over>(), 1);
  EXPECT_EQ(s.num_stars, 3);
}

TEST_F(EndOfRun, ContinuesDoubleInARunAndStartAtFiveAgain) {
  GameState& s = g.state();
  s.num_stars = 100;
  long long paid = 0;
  for (long long cost : {5, 10, 20, 40}) {
    SCOPED_TRACE(cost);
    ASSERT_EQ(s.continue_cost, cost);
    loseRun();
    ASSERT_EQ(count<o_dialog_continue>(), 1);
    payContinue();
    quiet();
    paid += cost;
    EXPECT_EQ(s.num_stars, 100 - paid);
    EXPECT_EQ(s.pause, 0);
    EXPECT_EQ(count<o_dialog_window>(), 0);
    EXPECT_EQ(count<o_button_common>(), 0);
  }
  EXPECT_EQ(s.continue_cost, 80);
  loseRun();  // 25 stars left: not enough for 80
  ASSERT_EQ(count<o_dialog_over>(), 1);
  slideIn();
  const auto oldRun = ctl->seq();
  tap(18 + 608, kButtonY);  // repeat
  EXPECT_FALSE(alive(oldRun));
  EXPECT_EQ(count<o_dialog_window>(), 0);
  EXPECT_EQ(s.continue_cost, 5);
  EXPECT_EQ(s.playerScore, 0);
  EXPECT_EQ(s.playerLives, 3);
}

TEST_F(EndOfRun, PayingResumesTheRunWithoutItsBallsButWithItsEffects) {
  GameState& s = g.state();
  for (int livesLeft : {-1, 5}) {  // lost balls, or a bomb with lives to spare
    SCOPED_TRACE(livesLeft);
    freshRun();
    s.num_stars = 5;
    s.game_stars = 2;
    s.playerScore = 1234;
    s.playerLives = livesLeft;
    ctl->gameLevel = 17;
    ctl->touchTail = {1, 2, 3, 4};
    const auto ball = g.world->create<o_egg>(300, 300).seq();
    const auto drop = g.world->create<o_drop>(300, 300).seq();
    openEndOfRunDialog(*g.game);
    auto* pay = g.first<o_button_continue>();
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(pay->depth, depth::kContinueButtons);
    pay->pressed();
    EXPECT_EQ(s.num_stars, 0);
    EXPECT_EQ(s.continue_cost, 10);
    EXPECT_EQ(s.playerLives, 3);
    EXPECT_EQ(s.pause, 0);
    EXPECT_EQ(ctl->ballDelay, 0);
    EXPECT_TRUE(ctl->touchTail.empty());
    EXPECT_FALSE(alive(ball));
    EXPECT_TRUE(alive(drop));
    EXPECT_EQ(count<o_dialog_continue>(), 0);
    EXPECT_EQ(count<o_button_menu2>(), 0);
    EXPECT_EQ(count<o_button_continue>(), 0);
    // The run itself carries on.
    EXPECT_EQ(s.game_stars, 2);
    EXPECT_EQ(s.playerScore, 1234);
    EXPECT_EQ(ctl->gameLevel, 17);
    g.run(1);
    EXPECT_GT(ctl->ileKulek, 0);  // a wave at once
  }
}

// A counter that never stepped counts for the score goals as it is taken
// over; under rules 2 it did not.
TEST_F(EndOfRun, DialogsTakeOverPendingCountersOnce) {
  const struct {
    int rules;
    long long reported;
  } cases[] = {{kRules, 290}, {2, 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    freshRun();
    g.game->rules = *rulesNumbered(c.rules);
    GameState& s = g.state();
    s.AS_list = {AS_record{
        {"category", as_category::kScore}, {"act_val", 0}, {"active", 1}, {"completed", 0}}};
    s.num_stars = 5;
    s.game_stars = 0;
    s.playerScore = 1000;
    s.highScoreC = 0;
    auto& started = g.world->create<o_score_increaser>(0, 0);
    started.myValue = 250;
    g.run(1);                                               // reports 250, adds 100
    g.world->create<o_score_increaser>(0, 0).myValue = 40;  // never steps
    g.world->create<o_star_increaser>(0, 0).myValue = 3;
    openEndOfRunDialog(*g.game);
    EXPECT_EQ(s.playerScore, 1290);
    EXPECT_EQ(s.game_stars, 3);
    EXPECT_EQ(count<o_score_increaser>() + count<o_star_increaser>(), 0);
    EXPECT_EQ(s.AS_list[0]["act_val"], c.reported);

    declineContinue();
    ASSERT_EQ(count<o_dialog_over>(), 1);
    EXPECT_EQ(s.playerScore, 1290);
    EXPECT_EQ(s.highScoreC, 1290);
    EXPECT_EQ(s.num_stars, 5 + 3);  // the run's stars, now and only now
    EXPECT_EQ(s.AS_list[0]["act_val"], c.reported);
  }
}

// Points earned in the step the run ends (a combo settled, a ball slashed
// with the bomb) are in the final score, so they count for a one-run goal:
// 26 before that step and 776 after reaches "Get 100 score in one game".
TEST_F(EndOfRun, AScoreReachedAsTheGameOverOpensCountsForOneRunGoals) {
  GameState& s = g.state();
  s.num_stars = 0;  // no continue to buy: the game-over dialog at once
  s.AS_list = {test::goalRecord(as_category::kScore, 100, 26, 1, 0, 1, 1)};
  s.playerScore = 26;
  g.world->create<o_score_increaser>(0, 0).myValue = 750;
  loseRun();
  ASSERT_EQ(count<o_dialog_over>(), 1);
  EXPECT_EQ(s.playerScore, 776);
  EXPECT_EQ(s.AS_list[0]["act_val"], 776);
  EXPECT_EQ(s.AS_list[0]["completed"], 1);
  EXPECT_EQ(count<AS_notification>(), 1);
}

TEST_F(EndOfRun, RunStarsReachTheTotalOnlyAtGameOver) {
  GameState& s = g.state();
  s.num_stars = 10;
  s.game_stars = 7;
  loseRun();
  EXPECT_EQ(s.num_stars, 10);
  payContinue();
  quiet();
  EXPECT_EQ(s.num_stars, 5);  // paid from the total alone
  loseRun();                  // 5 stars, the next continue costs 10
  ASSERT_EQ(count<o_dialog_over>(), 1);
  EXPECT_EQ(s.num_stars, 12);
}

TEST_F(EndOfRun, GameOverKeepsTheBestScoreOfTheModeAndPostsIt) {
  struct Case {
    int mode;
    long long best, score, expected;
  };
  const Case cases[] = {
      {kModeClassic, 500, 700, 700}, {kModeClassic, 500, 500, 500}, {kModeKamikaze, 800, 300, 800},
      {kModeKamikaze, 0, 1, 1},      {kModeRush, 4000, 3999, 4000}, {kModeRush, 4000, 9000, 9000},
  };
  GameState& s = g.state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.score);
    s.gameMode = c.mode;
    freshRun();
    s.highScoreC = s.highScoreZ = s.highScoreR = 100;
    long long& best = c.mode == kModeClassic ? s.highScoreC
                      : c.mode == kModeRush  ? s.highScoreR
                                             : s.highScoreZ;
    best = c.best;
    s.playerScore = c.score;
    openEndOfRunDialog(*g.game);
    EXPECT_EQ(best, c.expected);
    EXPECT_EQ(s.highScoreC + s.highScoreZ + s.highScoreR, 200 + c.expected);
    // The board gets the mode's best, beaten or not.
    const auto top = g.leaderboard.top(leaderboardFor(c.mode), 20);
    ASSERT_TRUE(top.has_value());
    bool posted = false;
    for (const auto& e : *top) posted = posted || e.score == c.expected;
    EXPECT_TRUE(posted);
  }
}

TEST_F(EndOfRun, DialogsSlideInAndOut) {
  GameState& s = g.state();
  s.num_stars = 5;
  openEndOfRunDialog(*g.game);
  const auto* d = g.first<o_dialog_continue>();
  EXPECT_EQ(d->x, -900);
  for (int k = 1; k <= 11; ++k) {
    g.run(1);
    const int r = 10 - k;
    const double x = r > 0 ? 18 - 768.0 * r / 10 : 18;
    ASSERT_DOUBLE_EQ(d->x, x) << k;
    EXPECT_DOUBLE_EQ(g.first<o_button_menu2>()->x, x + 160);
    EXPECT_DOUBLE_EQ(g.first<o_button_continue>()->x, x + 570);
    EXPECT_EQ(g.first<o_button_menu2>()->y, kButtonY);
  }

  g.first<o_button_menu2>()->onPress();
  for (int k = 1; k <= 9; ++k) {
    g.run(1);
    ASSERT_DOUBLE_EQ(d->x, 18 + 768 * (1 - (10.0 - k) / 10)) << k;
  }
  g.run(1);  // the slide-out is over
  EXPECT_EQ(count<o_dialog_continue>(), 0);
  EXPECT_EQ(count<o_button_menu2>() + count<o_button_continue>(), 0);
  const auto* over = g.first<o_dialog_over>();
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->x, -800);
  EXPECT_EQ(over->depth, depth::kOverlay);
  EXPECT_EQ(s.pause, 1);
  for (int k = 1; k <= 11; ++k) {
    g.run(1);
    const int r = 10 - k;
    ASSERT_DOUBLE_EQ(over->x, r > 0 ? 18 - 768.0 * r / 10 : 18) << k;
  }
  struct Placed {
    const o_button_common* button;
    double x;
  };
  for (const Placed& p :
       {Placed{g.first<o_button_menu>(), 142}, Placed{g.first<o_button_share>(), 384},
        Placed{g.first<o_button_repeat>(), 626}}) {
    ASSERT_NE(p.button, nullptr);
    EXPECT_EQ(p.button->x, p.x) << p.button->type();
    EXPECT_EQ(p.button->y, kButtonY);
    EXPECT_EQ(p.button->depth, depth::kOverDialogButtons);
  }
}

TEST_F(EndOfRun, ASecondDeclineStartsTheSlideOutAnew) {
  g.state().num_stars = 5;
  loseRun();
  slideIn();
  auto* menu2 = g.first<o_button_menu2>();
  menu2->onPress();
  g.run(5);
  menu2->onPress();
  g.run(9);
  EXPECT_EQ(count<o_dialog_continue>(), 1);
  g.run(1);
  EXPECT_EQ(count<o_dialog_continue>(), 0);
  EXPECT_EQ(count<o_dialog_over>(), 1);
}

TEST_F(EndOfRun, ButtonsIgnorePressesWhileTheAchievementListIsOpen) {
  GameState& s = g.state();
  s.num_stars = 5;
  loseRun();
  slideIn();
  g.world->create<AS_achievement_object>(0, 0);
  tap(kContinueAtRest, kButtonY);
  tap(kMenu2AtRest, kButtonY);
  g.run(o_dialog_window::kSlideSteps + 1);
  EXPECT_EQ(s.num_stars, 5);
  ASSERT_EQ(count<o_dialog_continue>(), 1);

  g.first<o_dialog_continue>()->slideOut();
  g.run(o_dialog_window::kSlideSteps);
  ASSERT_EQ(count<o_dialog_over>(), 1);
  slideIn();
  const auto run = ctl->seq();
  for (double x : {142.0, 384.0, 626.0}) tap(x, kButtonY);
  EXPECT_EQ(g.world->screenName(), "game");
  EXPECT_TRUE(alive(run));
  EXPECT_EQ(count<o_dialog_over>(), 1);
}

TEST_F(EndOfRun, GameOverMenuButtonLeavesForTheMenu) {
  loseRun();
  slideIn();
  tap(142, kButtonY);
  EXPECT_EQ(g.world->screenName(), "menu");
}

using Kind = RecordingCanvas::Call::Kind;

// What one entity draws, by itself.
RecordingCanvas drawingOf(Entity& e) {
  RecordingCanvas c;
  e.onDraw(c);
  return c;
}

// The first white (not shadow) draw of a name, or nullptr.
const RecordingCanvas::Call* drawnWhite(const RecordingCanvas& canvas, Kind kind,
                                        const std::string& name) {
  for (const auto* c : canvas.find(kind, name))
    if (c->color != kBlack) return c;
  return nullptr;
}

// The panel, its texts and its row of buttons share one middle, at rest.
TEST_F(EndOfRun, EachPanelIsCentredOnItsButtonsAndItsTexts) {
  const struct {
    long long stars;
    const char* panel;
    std::vector<std::string> texts;
  } cases[] = {{5, "s_dialog_continue", {"CONTINUE ?"}},
               {0, "s_dialog_over", {"GAME OVER", "Your score", "0"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    freshRun();
    g.state().num_stars = c.stars;
    loseRun();
    slideIn();
    const RecordingCanvas drawn = drawingOf(*g.first<o_dialog_window>());
    const auto* panel = drawnWhite(drawn, Kind::sprite, c.panel);
    ASSERT_NE(panel, nullptr);
    const Sprite& p = *g.atlas.find(c.panel);
    const double mid = panel->x + (p.width / 2.0 - p.originX) * panel->xscale;
    double sum = 0;
    int n = 0;
    for (const auto* b : g.world->all<o_button_common>()) {
      EXPECT_EQ(b->y, kButtonY) << b->type();
      sum += b->x;
      ++n;
    }
    ASSERT_GE(n, 2);
    EXPECT_NEAR(mid, sum / n, 0.5);
    // The panel's body spans the canvas less the margin of its rest position.
    EXPECT_NEAR(panel->x + p.width * panel->xscale, 768 - 18, 2);
    for (const std::string& t : c.texts) {
      const auto* text = drawnWhite(drawn, Kind::text, t);
      ASSERT_NE(text, nullptr) << t;
      EXPECT_EQ(text->style.halign, HAlign::center) << t;
      EXPECT_DOUBLE_EQ(text->x, mid) << t;
    }
  }
  // The continue dialog's star total: the icon and the number as one row
  // centred on the panel.
  freshRun();
  g.state().num_stars = 12345;
  loseRun();
  slideIn();
  const RecordingCanvas drawn = drawingOf(*g.first<o_dialog_continue>());
  const auto* panel = drawnWhite(drawn, Kind::sprite, "s_dialog_continue");
  const auto* icon = drawnWhite(drawn, Kind::sprite, "NUXs_rate_button");
  const auto* number = drawnWhite(drawn, Kind::text, "12345");
  ASSERT_TRUE(panel && icon && number);
  const Sprite& p = *g.atlas.find("s_dialog_continue");
  const double mid = panel->x + p.width / 2.0 * panel->xscale;
  const double left = icon->x - g.atlas.find("NUXs_rate_button")->width / 2.0;
  const double right = number->x + g.canvas.measureText("12345", number->style).width;
  EXPECT_EQ(icon->y, 580);
  EXPECT_NEAR((left + right) / 2, mid, 1e-9);
}

// The price of a continue reads as stars: the number with a star after it,
// together centred on the button and inside its disc.
TEST_F(EndOfRun, TheContinueButtonShowsItsPriceWithAStar) {
  GameState& s = g.state();
  s.num_stars = 100000;
  loseRun();
  slideIn();
  auto* button = g.first<o_button_continue>();
  ASSERT_NE(button, nullptr);
  for (long long cost : {5LL, 40LL, 1280LL, 81920LL}) {
    SCOPED_TRACE(cost);
    s.continue_cost = cost;
    const RecordingCanvas drawn = drawingOf(*button);
    const auto* number = drawnWhite(drawn, Kind::text, std::to_string(cost));
    const auto* star = drawnWhite(drawn, Kind::sprite, "NUXs_rate_button");
    ASSERT_NE(number, nullptr);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->y, button->y);
    EXPECT_EQ(number->y, button->y);
    EXPECT_EQ(number->style.valign, VAlign::middle);
    const double numberRight =
        number->x + g.canvas.measureText(number->name, number->style).width * number->xscale;
    const double starHalf = g.atlas.find("NUXs_rate_button")->width * star->xscale / 2;
    EXPECT_LT(numberRight, star->x - starHalf);  // beside the number, not over it
    EXPECT_NEAR((number->x + star->x + starHalf) / 2, button->x, 1e-9);
    EXPECT_GE(number->x, button->x - 50);
    EXPECT_LE(star->x + starHalf, button->x + 50);
  }
}

}  // namespace
}  // namespace zel
