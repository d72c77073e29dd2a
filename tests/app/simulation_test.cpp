// The simulation on its own: drawing changes nothing a run does, and worlds
// stepped on several threads at once run as they do one after another.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hosts/headless/state_dump.h"
#include "gameplay/o_bomb.h"
#include "menus/o_shadow_egg.h"
#include "support/test_world.h"

namespace zel {
namespace {

// The splash cut short, Classic opened from the menu, then a finger that
// sweeps over the throws, lifted every 40 steps to tap where the game-over
// dialog's repeat button stands, so that runs follow one another.
std::multimap<int, InputEvent> slashingPlayer(int steps) {
  std::multimap<int, InputEvent> ev;
  ev.insert({100, {InputEvent::Kind::down, 300, 500}});
  ev.insert({101, {InputEvent::Kind::up}});
  ev.insert({130, {InputEvent::Kind::down, 234, 600}});
  ev.insert({131, {InputEvent::Kind::up}});
  for (int t = 160; t <= steps; ++t) {
    const double x = 384 + 330 * std::sin(t * 0.45), y = 700 + 350 * std::sin(t * 0.13);
    const int c = t % 40;
    if (c == 37 || c == 39)
      ev.insert({t, {InputEvent::Kind::up}});
    else if (c == 38)
      ev.insert({t, {InputEvent::Kind::down, 626, 738}});
    else
      ev.insert({t, {c == 0 || t == 160 ? InputEvent::Kind::down : InputEvent::Kind::move, x, y}});
  }
  return ev;
}

// Steps a game through the player's events without drawing a frame.
void runWithoutDrawing(test::TestGame& g, int steps, const std::multimap<int, InputEvent>& ev) {
  for (int i = 1; i <= steps; ++i) {
    auto [lo, hi] = ev.equal_range(i);
    for (auto it = lo; it != hi; ++it) g.world->queueInput(it->second);
    g.world->step();
  }
}

std::string dumpOf(const test::TestGame& g) {
  return dumpState(*g.world, *g.game, PlatformRecord{}).dump();
}

constexpr int kSteps = 2500;

TEST(Simulation, DrawingEveryFrameOrNoneGivesTheSameRun) {
  const auto player = slashingPlayer(kSteps);
  test::TestGame drawn(11), undrawn(11);
  drawn.run(kSteps, player);
  runWithoutDrawing(undrawn, kSteps, player);
  const std::string dump = dumpOf(drawn);
  EXPECT_EQ(dump, dumpOf(undrawn));
  EXPECT_EQ(drawn.world->screenName(), "game");
  EXPECT_GT(drawn.state().playerScore + drawn.state().highScoreC, 0) << "the finger slashed";
}

// A window on a fast display draws several frames between two steps. A bomb's
// sparks are drawn anew in each one; the menu that follows the run then
// throws its background balls exactly as a run that drew nothing.
TEST(Simulation, FramesBetweenStepsChangeNothingThatFollows) {
  const auto player = slashingPlayer(400);
  test::TestGame drawn(5), undrawn(5);
  for (test::TestGame* g : {&drawn, &undrawn}) {
    runWithoutDrawing(*g, 400, player);
    ASSERT_EQ(g->world->screenName(), "game");
    for (double x : {200.0, 384.0, 560.0}) g->world->create<o_bomb>(x, 640).depth = -50;
  }
  auto stepBoth = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      for (test::TestGame* g : {&drawn, &undrawn}) g->world->step();
      for (int f = 0; f < 7; ++f) drawn.world->drawAt(drawn.canvas, f / 7.0);
    }
  };
  stepBoth(20);
  for (test::TestGame* g : {&drawn, &undrawn}) g->world->goToScreen("menu");
  stepBoth(90);
  ASSERT_EQ(drawn.world->screenName(), "menu");
  EXPECT_GT(drawn.world->count<o_shadow_egg>(), 0) << "the menu threw its balls";
  EXPECT_EQ(dumpOf(drawn), dumpOf(undrawn));
}

TEST(Simulation, EightWorldsOnEightThreadsRunAsTheyDoOneAfterAnother) {
  const auto player = slashingPlayer(kSteps);
  constexpr int kWorlds = 8;
  std::vector<std::string> alone(kWorlds), together(kWorlds);
  for (int i = 0; i < kWorlds; ++i) {
    test::TestGame g(100 + i);
    runWithoutDrawing(g, kSteps, player);
    alone[i] = dumpOf(g);
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kWorlds; ++i)
    threads.emplace_back([&, i] {
      test::TestGame g(100 + i);
      runWithoutDrawing(g, kSteps, player);
      together[i] = dumpOf(g);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kWorlds; ++i) EXPECT_EQ(alone[i], together[i]) << "world " << i;
  EXPECT_NE(alone[0], alone[1]) << "the seeds make different runs";
}

}  // namespace
}  // namespace zel
