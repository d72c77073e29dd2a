#include <gtest/gtest.h>

#include <string>

#include "dialogs/o_dialog_continue.h"
#include "dialogs/o_dialog_over.h"
#include "replay/menu_player.h"
#include "replay/replay_fixture.h"
#include "replay/replay_verdict.h"

namespace zel {
namespace {

using test::MenuPlayer;
using test::playEveryWay;
using test::playHeldEveryWay;
using test::RecordedGame;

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
