// The pause button, the menu button beside it and the background pause.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/depths.h"
#include "dialogs/dialog_fixture.h"
#include "dialogs/o_dialog_continue.h"
#include "dialogs/o_dialog_over.h"
#include "dialogs/o_menu_button.h"
#include "dialogs/o_pause_button.h"
#include "gameplay/counters.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;
// The pause button moves 60 to the right while paused, from 654 to 714, and the menu button stands
// 140 to the left of that place. A test must therefore press the place that fits the current
// state.
constexpr double kHomeX = 654, kPausedX = 714, kY = 38, kMenuX = 574;

// The helpers are public because the table of background cases calls them from lambdas through a
// Pause&. Each TEST_F body belongs to a derived class, which may not reach protected members
// through a reference to its base.
class Pause : public test::GameScreen {
 public:
  // Looked up anew on each call, since freshRun restarts the screen and a kept reference would
  // point to the old run's button. It needs the game screen to be up, as the result is not checked
  // for null.
  o_pause_button& button() { return *g.first<o_pause_button>(); }
  // Opens the dialog directly, without using up the lives. The stars must be set first because
  // they choose the dialog: with a first continue costing 5, a total of 0 gives game over and 5
  // gives the continue offer.
  void endRun(long long stars) {
    g.state().num_stars = stars;
    openEndOfRunDialog(*g.game);
  }
  // What the window host sends when focus is lost or the window minimised,
  // and when it comes back.
  void sendToBackground() { g.world->queueInput({InputEvent::Kind::background}); }
  // Queued input waits for the next step, so this and the call above can both land in one step.
  void bringBack() { g.world->queueInput({InputEvent::Kind::foreground}); }
};

TEST_F(Pause, TwoPressesPauseAndResume) {
  ASSERT_EQ(button().x, kHomeX);
  EXPECT_EQ(button().depth, depth::kOverlay);

  tap(kHomeX, kY);
  EXPECT_EQ(g.state().pause, 1);
  EXPECT_EQ(button().x, kPausedX);
  ASSERT_EQ(count<o_menu_button>(), 1);
  const auto* menu = g.first<o_menu_button>();
  EXPECT_EQ(menu->x, kMenuX);
  EXPECT_EQ(menu->y, kY);
  EXPECT_EQ(menu->depth, depth::kOverlay);

  // This press ends the menu button, so the pointer taken above must not be used after it.
  tap(kPausedX, kY);
  EXPECT_EQ(g.state().pause, 0);
  EXPECT_EQ(button().x, kHomeX);
  EXPECT_EQ(count<o_menu_button>(), 0);
}

TEST_F(Pause, CountersKeepAddingWhilePaused) {
  tap(kHomeX, kY);
  auto& c = g.world->create<o_score_increaser>(0, 0);
  // At 100 a step, three steps add 300 and leave 1 of the 301 still to come. Had the pause stopped
  // the counter, the score would be 0.
  c.myValue = 301;
  g.run(3);
  EXPECT_EQ(g.state().playerScore, 300);  // three chunks of 100
}

// What sending the app to the background does, from the situation `before` made.
struct BackgroundCase {
  const char* name;
  // Runs on a fresh run, just before the background event is queued.
  std::function<void(Pause&)> before;
  int pause;
  int menuButtons;
  double buttonX;
};

TEST_F(Pause, BackgroundPausesOnlyARunningGame) {
  const BackgroundCase cases[] = {
      {"running", [](Pause&) {}, 1, 1, kPausedX},
      {"already paused", [](Pause& t) { t.tap(kHomeX, kY); }, 1, 1, kPausedX},
      // A game-over dialog is the end: nothing the background could change.
      {"under game over",
       [](Pause& t) {
         t.endRun(0);
         // Opening the dialog set pause to 1. Clearing it makes the dialog itself the thing that
         // must hold the background pause back; otherwise a pause of 1 would prove nothing.
         t.g.state().pause = 0;
       },
       0, 0, kHomeX},
  };
  // Away for a few steps, or a focus flicker: away and back before one step.
  for (int stepsAway : {3, 0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", steps away " + std::to_string(stepsAway));
      freshRun();
      c.before(*this);
      sendToBackground();
      // With 0 no step runs, so the next step finds both events in its queue and must still pause.
      // In the "already paused" case a mere toggle would show up as a pause of 0.
      g.run(stepsAway);
      bringBack();  // no resume by itself
      g.run(3);
      EXPECT_EQ(g.state().pause, c.pause);
      EXPECT_EQ(count<o_menu_button>(), c.menuButtons);
      EXPECT_EQ(button().x, c.buttonX);
    }
  }
}

TEST_F(Pause, AFlickerElsewhereDoesNotPauseALaterRun) {
  g.world->goToScreen("menu");
  g.run(1);
  sendToBackground();
  bringBack();
  // Lets the menu take both events before the game screen is entered, so a pause seen later could
  // come only from something remembered.
  g.run(2);
  g.world->goToScreen("game");
  g.run(3);
  EXPECT_EQ(g.state().pause, 0);
  EXPECT_EQ(count<o_menu_button>(), 0);
}

TEST_F(Pause, PressesDoNothingUnderTheEndOfARun) {
  endRun(0);
  ASSERT_EQ(count<o_dialog_over>(), 1);
  tap(kHomeX, kY);
  EXPECT_EQ(g.state().pause, 1);
  EXPECT_EQ(button().x, kHomeX);
  EXPECT_EQ(count<o_menu_button>(), 0);
  // The pause button made no menu button under the dialog, so one is placed by hand to show that
  // it ignores presses there too.
  g.world->create<o_menu_button>(kMenuX, kY);
  tap(kMenuX, kY);
  EXPECT_EQ(g.world->screenName(), "game");

  freshRun();
  endRun(5);
  ASSERT_EQ(count<o_dialog_continue>(), 1);
  tap(kHomeX, kY);
  // The dialog already holds pause at 1, so this rules out a press that resumes the run. The two
  // checks below rule out one that opens the pause controls.
  EXPECT_EQ(g.state().pause, 1);
  EXPECT_EQ(button().x, kHomeX);
  EXPECT_EQ(count<o_menu_button>(), 0);
}

TEST_F(Pause, MenuButtonLeavesTheRunWithoutCountingIt) {
  GameState& s = g.state();
  s.num_stars = 12;
  s.game_stars = 4;
  s.playerScore = 900;
  // Still pending when the run is left. Unlike at a game over, nothing takes it into the score,
  // and neither the 900 points nor the 4 run stars are counted: the total stays 12, not 16.
  g.world->create<o_score_increaser>(0, 0).myValue = 500;
  tap(kHomeX, kY);
  // Held and not let go: the menu button acts on the press itself, within one step.
  g.press(kMenuX, kY);
  g.run(1);
  EXPECT_EQ(g.world->screenName(), "menu");
  EXPECT_EQ(s.num_stars, 12);
  EXPECT_EQ(s.highScoreC, 0);
  EXPECT_EQ(g.world->count<o_score_increaser>(), 0);  // ended with the screen
}

TEST_F(Pause, PlayIconAndPauseTextOnlyWithoutADialog) {
  const auto pauseText = [&] {
    for (const auto* t : g.canvas.find(Kind::text, "PAUSE"))
      if (t->style.font == Font::font2 && t->x == 384 && t->y == 590) return true;
    return false;
  };
  // The colour is compared too, so that a draw of the same sprite in another colour, such as a
  // shadow, does not count as the icon.
  const auto playIconAt = [&](double x) {
    for (const auto* s : g.canvas.find(Kind::sprite, "NUXs_play"))
      if (s->x == x && s->y == kY && s->color == kWhite) return true;
    return false;
  };
  // These checks read what was drawn, not the state, so a step has to run after each change before
  // they are made.
  g.run(1);
  EXPECT_FALSE(pauseText());
  EXPECT_FALSE(playIconAt(kHomeX));
  EXPECT_FALSE(g.canvas.find(Kind::sprite, "s_pause_button").empty());

  tap(kHomeX, kY);
  EXPECT_TRUE(pauseText());
  EXPECT_TRUE(playIconAt(kPausedX));
  EXPECT_TRUE(g.canvas.find(Kind::sprite, "s_pause_button").empty());

  for (long long stars : {0, 5}) {  // game over, continue
    freshRun();
    endRun(stars);
    g.run(1);
    EXPECT_FALSE(pauseText());
    EXPECT_TRUE(g.canvas.find(Kind::sprite, "NUXs_play").empty());
    // Pause is 1 under a dialog as well, yet the button shows neither of its icons there, so what
    // it draws cannot be decided by pause alone.
    EXPECT_TRUE(g.canvas.find(Kind::sprite, "s_pause_button").empty());
  }
}

}  // namespace
}  // namespace zel
