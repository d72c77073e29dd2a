#include <gtest/gtest.h>

#include <string>

#include "achievements/AS_list.h"
#include "dialogs/dialog_buttons.h"
#include "dialogs/o_dialog_continue.h"
#include "dialogs/o_dialog_over.h"
#include "menus/buttons.h"
#include "menus/mode_buttons.h"
#include "menus/o_balls_controler.h"
#include "replay/replay_fixture.h"
#include "replay/replay_verdict.h"

namespace zel {
namespace {

using test::RecordedGame;

// A player who reaches runs the ways players do: from the menu's buttons,
// by Repeat, after the shop and after the achievement list, and plays each
// with one long stroke zig-zagging across the canvas, which slashes enough
// to reach the first goals during the run.
class MenuPlayer {
 public:
  explicit MenuPlayer(RecordedGame& t) : t_(t) {}

  void steps(int n) {
    for (int i = 0; i < n; ++i) t_.step();
  }
  bool until(const std::string& screen, int limit = 400) {
    for (int i = 0; i < limit && t_.world().screenName() != screen; ++i) t_.step();
    return t_.world().screenName() == screen;
  }
  // A press on the button; `hold`: the finger stays down on it.
  template <class T>
  bool tap(bool hold = false) {
    const T* b = t_.world().first<T>();
    if (!b) return false;
    t_.queue({InputEvent::Kind::down, b->x, b->y});
    t_.step();
    if (hold) return true;
    t_.queue({InputEvent::Kind::up});
    t_.step();
    return true;
  }

  // Plays the run on the game screen until a dialog ends it or `limit`
  // steps pass; a continue on offer is declined. `held`: the finger that
  // started the run is still down and goes on from there.
  void play(int limit = 450, bool held = false) {
    World& w = t_.world();
    if (!held) t_.queue({InputEvent::Kind::down, 40, 700});
    for (int n = 1; n <= limit && !w.exists<o_dialog_continue>() && !w.exists<o_dialog_over>();
         ++n) {
      t_.queue({InputEvent::Kind::move, 40.0 + (n % 2) * 688.0, 300.0 + (n * 37) % 800});
      t_.step();
    }
    t_.queue({InputEvent::Kind::up});
    t_.step();
    if (w.exists<o_dialog_continue>()) {
      steps(15);
      tap<o_button_menu2>();
    }
  }

  // The game-over dialog opens the list when a goal was reached: its claims
  // run on their own, then the list is closed.
  void closeListIfOpen() {
    steps(60);
    if (t_.world().exists<AS_button_achievements_close>()) tap<AS_button_achievements_close>();
  }

  // Back to the menu from wherever the run stands.
  void leave() {
    World& w = t_.world();
    if (w.exists<o_dialog_over>()) {
      closeListIfOpen();
      tap<o_button_menu>();
    } else {
      InputEvent back;
      back.kind = InputEvent::Kind::key;
      back.key = Key::Back;
      t_.queue(back);
      t_.step();
    }
    until("menu");
  }

 private:
  RecordedGame& t_;
};

template <class Play>
void startFromMenu(MenuPlayer& p) {
  ASSERT_TRUE(p.tap<Play>());
  ASSERT_TRUE(p.until("game"));
}

// The menu after start-up, with every mode open.
void toTheMenu(RecordedGame& t, MenuPlayer& p) {
  ASSERT_TRUE(p.until("menu"));
  t.state().highScoreC = 20000;
  t.state().highScoreR = 5000;
  p.steps(40);
}

template <class Play>
void playEveryWay(RecordedGame& t) {
  MenuPlayer p(t);
  toTheMenu(t, p);

  startFromMenu<Play>(p);
  p.play();
  // Repeat, from the game-over dialog (or straight after the Back of a run
  // that did not end, from the menu again).
  if (t.world().exists<o_dialog_over>()) {
    p.closeListIfOpen();
    ASSERT_TRUE(p.tap<o_button_repeat>());
    p.steps(2);
    p.play();
  }
  p.leave();

  // After the shop.
  ASSERT_TRUE(p.tap<o_button_ball_selection>());
  ASSERT_TRUE(p.until("balls"));
  p.steps(20);
  ASSERT_TRUE(p.tap<o_button_balls_back>());
  ASSERT_TRUE(p.until("menu"));
  startFromMenu<Play>(p);
  p.play();
  p.leave();

  // After the achievement list, its claims included.
  ASSERT_TRUE(p.tap<o_button_achievements>());
  p.steps(60);
  ASSERT_TRUE(p.tap<AS_button_achievements_close>());
  startFromMenu<Play>(p);
  p.play();
  p.leave();
}

// The finger that started the run stays down into it: on the mode button,
// on Repeat, and from a script's first step on a straight start.
template <class Play>
void playHeldEveryWay(RecordedGame& t) {
  MenuPlayer p(t);
  toTheMenu(t, p);
  ASSERT_TRUE(p.tap<Play>(true));
  ASSERT_TRUE(p.until("game"));
  ASSERT_TRUE(t.world().touchHeld());
  p.play(450, true);
  if (t.world().exists<o_dialog_over>()) {
    p.closeListIfOpen();
    ASSERT_TRUE(p.tap<o_button_repeat>(true));
    p.steps(1);
    ASSERT_TRUE(t.world().touchHeld());
    p.play(450, true);
  }
  p.leave();
}

struct ModeCase {
  const char* name;
  void (*play)(RecordedGame&);
  bool held;  // the runs start with the finger still down
};

class MenuRunsTest : public ::testing::TestWithParam<std::tuple<ModeCase, std::uint64_t>> {};

// What a run reads is in its replay or reset at its start, however the
// player came to it: every run recorded this way verifies.
TEST_P(MenuRunsTest, EveryRunVerifies) {
  const auto& [mode, seed] = GetParam();
  RecordedGame t(seed);
  t.game.game->startScreen = "menu";
  mode.play(t);
  t.recorder.finishLaunch();
  ASSERT_GE(t.runs.size(), mode.held ? 1u : 3u);
  if (mode.held) {
    EXPECT_TRUE(t.runs.front().header.start.contains("touch"));
  }
  bool scored = false;
  for (std::size_t i = 0; i < t.files.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i) + " " + t.files[i]);
    ASSERT_FALSE(t.files[i].empty());
    const ReplayVerdict v = verifyReplay(t.shelf.read(t.files[i]).value_or(""));
    EXPECT_EQ(v.kind, ReplayVerdict::Kind::ok) << v.error;
    EXPECT_EQ(v.score, t.runs[i].result.score);
    EXPECT_EQ(v.steps, t.runs[i].result.steps);
    scored = scored || v.score > 0;
  }
  // Goals are reached (and claimed) along the way only by runs that score.
  if (!mode.held) {
    EXPECT_TRUE(scored);
  }
}

// A script's touch from its first step, held while start-up opens the game.
TEST(HeldTouchRuns, FromAScriptsFirstStep) {
  for (const int mode : {kModeClassic, kModeKamikaze, kModeRush}) {
    SCOPED_TRACE(mode);
    RecordedGame t(5);
    t.game.game->startScreen = "game";
    t.game.game->startMode = mode;
    t.queue({InputEvent::Kind::down, 40, 700});
    MenuPlayer p(t);
    ASSERT_TRUE(p.until("game"));
    p.play(300, true);
    p.leave();
    ASSERT_EQ(t.files.size(), 1u);
    const ReplayVerdict v = verifyReplay(t.shelf.read(t.files[0]).value_or(""));
    EXPECT_EQ(v.kind, ReplayVerdict::Kind::ok) << v.error;
  }
}

// The held touch is part of what the run starts from: without it the run
// plays otherwise, and a touch the game could not have had is refused.
TEST(HeldTouchRuns, TheStartTouchIsChecked) {
  RecordedGame t(5);
  t.game.game->startScreen = "game";
  t.queue({InputEvent::Kind::down, 40, 700});
  MenuPlayer p(t);
  ASSERT_TRUE(p.until("game"));
  p.play(120, true);
  p.leave();
  ASSERT_EQ(t.runs.size(), 1u);
  struct Case {
    const char* name;
    nlohmann::json touch;  // null: no touch in the header
    ReplayVerdict::Kind kind;
  };
  const Case cases[] = {
      {"as recorded", t.runs[0].header.start["touch"], ReplayVerdict::Kind::ok},
      {"left out", nullptr, ReplayVerdict::Kind::diverged},
      {"off the view", {40, 90000}, ReplayVerdict::Kind::refused},
      {"not a point", {40}, ReplayVerdict::Kind::refused},
      {"not numbers", {"40", "700"}, ReplayVerdict::Kind::refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Replay r = t.runs[0];
    if (c.touch.is_null())
      r.header.start.erase("touch");
    else
      r.header.start["touch"] = c.touch;
    const ReplayVerdict v = verifyReplay(formatReplay(r));
    EXPECT_EQ(v.kind, c.kind) << v.error;
    if (c.kind == ReplayVerdict::Kind::refused) {
      EXPECT_NE(v.error.find("touch"), std::string::npos) << v.error;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndSeeds, MenuRunsTest,
    ::testing::Combine(
        ::testing::Values(ModeCase{"classic", playEveryWay<o_button_play>, false},
                          ModeCase{"rush", playEveryWay<o_button_play2>, false},
                          ModeCase{"kamikaze", playEveryWay<o_button_play3>, false},
                          ModeCase{"classic_held", playHeldEveryWay<o_button_play>, true},
                          ModeCase{"rush_held", playHeldEveryWay<o_button_play2>, true},
                          ModeCase{"kamikaze_held", playHeldEveryWay<o_button_play3>, true}),
        ::testing::Values(4u, 8u, 10u, 12u, 21u)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace zel
