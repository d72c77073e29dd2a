// The engine's contracts that the game's rules rely on: the step's phase
// order, the entities' lifecycle, timers, suspending, screens and reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "engine/point_shortlist.h"
#include "engine/recording_canvas.h"
#include "engine/world.h"
#include "world_fixture.h"

namespace zel {
namespace {

TEST_F(WorldTest, OneStepRunsItsPhasesInOrder) {
  Probe* a = nullptr;
  startWith([&](World&) {
    a = &boxed("a", 100, 100);
    a->overlapWith<Probe>();
    boxed("b", 110, 100);
  });
  world.postAnswer(*a, {"http", 1, 200, "hello"});
  a->timer[3] = 1;
  key(Key::M);
  world.queueInput({InputEvent::Kind::down, 100, 100});
  a->stepAction = [&](Probe&) { world.goToScreen("two"); };
  world.step();

  const std::vector<std::string> want = {
      "a.async hello", "a.timer3", "a.key M", "b.key M", "b.press", "a.press",    "a.anywhere",
      "b.anywhere",    "b.hold",   "a.hold",  "a.step",  "b.step",  "a.overlap b"};
  ASSERT_GE(events.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + want.size()), want);
  // Then the screen change: both end (no destroy handler), nothing else runs.
  EXPECT_EQ(events.size(), want.size());
  EXPECT_EQ(world.screenName(), "two");
  EXPECT_EQ(world.entityCount(), 0u);
}

TEST_F(WorldTest, CreatedEntitiesTakeFieldsAtOnceAndStepFromTheNextStep) {
  startWith([&](World& w) {
    w.create<Probe>(0, 0, "maker").stepAction = [&](Probe& self) {
      if (world.stepCount() != 1) return;
      auto& child = world.create<Probe>(5, 6, "child");
      EXPECT_EQ(events.back(), "child.create");  // the creation handler ran inside create
      child.depth = -7;                          // fields set right after creation stick
      child.timer[0] = 1;
      (void)self;
    };
  });
  world.step();
  EXPECT_EQ(events, (std::vector<std::string>{"maker.step", "child.create"}));
  events.clear();
  world.step();
  EXPECT_EQ(events, (std::vector<std::string>{"child.timer0", "maker.step", "child.step"}));
  EXPECT_EQ(world.first<Probe>()->depth, 0);
  EXPECT_EQ(world.all<Probe>().back()->depth, -7);
}

TEST_F(WorldTest, DestroyLeavesQueriesAtOnceAndFreesAfterTheStep) {
  Probe *victim = nullptr, *killer = nullptr;
  startWith([&](World&) {
    killer = &boxed("killer", 300, 300);
    victim = &boxed("victim", 100, 100);
  });
  killer->stepAction = [&](Probe&) {
    if (world.stepCount() != 1) return;
    victim->destroy();
    victim->destroy();  // a second destroy does nothing
    EXPECT_FALSE(victim->alive());
    EXPECT_EQ(world.count<Probe>(), 1);
    EXPECT_EQ(world.pointQuery(100, 100), nullptr);
    EXPECT_EQ(victim->x, 100);  // still valid memory during the step (ASan checks this)
  };
  world.step();
  EXPECT_EQ(events, (std::vector<std::string>{"killer.step", "victim.destroy"}));
  EXPECT_EQ(world.entityCount(), 1u);
}

TEST_F(WorldTest, TimersFireNStepsAfterTheyAreSetAndRunSideBySide) {
  Probe* p = nullptr;
  startWith([&](World& w) { p = &w.create<Probe>(0, 0, "t"); });
  p->timer[0] = 3;
  p->timer[5] = 1;
  std::vector<std::pair<std::uint64_t, std::string>> fired;
  for (int i = 0; i < 6; ++i) {
    events.clear();
    world.step();
    for (const auto& e : events)
      if (e.starts_with("t.timer")) fired.push_back({world.stepCount(), e});
  }
  EXPECT_EQ(fired,
            (std::vector<std::pair<std::uint64_t, std::string>>{{1, "t.timer5"}, {3, "t.timer0"}}));
  EXPECT_EQ(p->timer[0], -1);
}

// A handler that sets another timer of its own entity in the timer phase: the
// new timer counts from the next step, like one set anywhere else.
class Chain : public Entity {
 public:
  ZEL_ENTITY_TYPE(Chain, Entity);
  const char* type() const override { return "chain"; }
  void onTimer(int k) override {
    fired.push_back({world().stepCount(), k});
    if (k == 0) timer[1] = 2;
  }
  std::vector<std::pair<std::uint64_t, int>> fired;
};

TEST_F(WorldTest, ATimerSetByATimerHandlerCountsFromTheNextStep) {
  Chain* c = nullptr;
  startWith([&](World& w) { c = &w.create<Chain>(0, 0); });
  c->timer[0] = 1;
  for (int i = 0; i < 4; ++i) world.step();
  EXPECT_EQ(c->fired, (std::vector<std::pair<std::uint64_t, int>>{{1, 0}, {3, 1}}));
}

TEST_F(WorldTest, SuspendedEntitiesDoNothingUntilResumed) {
  Probe *keep = nullptr, *other = nullptr;
  startWith([&](World&) {
    keep = &boxed("keep", 500, 500);
    other = &boxed("other", 100, 100);
    other->persistent = true;
  });
  other->timer[0] = 1;
  world.postAnswer(*other, {"question", 7, 1, "yes"});
  world.suspendAllBut(*keep);
  key(Key::A);
  world.queueInput({InputEvent::Kind::down, 100, 100});
  world.step();
  RecordingCanvas canvas;
  world.draw(canvas);
  EXPECT_EQ(events,
            (std::vector<std::string>{"keep.key A", "keep.anywhere", "keep.step", "keep.draw"}));
  EXPECT_EQ(world.pointQuery(100, 100), nullptr);
  EXPECT_EQ(other->timer[0], 1);  // frozen, not counted down

  events.clear();
  world.resumeAll();
  world.step();
  // The held answer and the timer come through after the resume.
  EXPECT_EQ(events[0], "other.async yes");
  EXPECT_EQ(events[1], "other.timer0");
}

TEST_F(WorldTest, SuspendingCanKeepSeveralEntitiesRunning) {
  Probe *view = nullptr, *keeper = nullptr, *other = nullptr;
  startWith([&](World&) {
    view = &boxed("view", 500, 500);
    keeper = &boxed("keeper", 100, 100);
    other = &boxed("other", 100, 100);
  });
  world.postAnswer(*other, {"question", 1, 1, "held"});
  world.postAnswer(*keeper, {"question", 2, 1, "now"});
  world.suspendAllBut({view, nullptr, keeper});
  key(Key::R);
  world.step();
  RecordingCanvas canvas;
  world.draw(canvas);
  EXPECT_EQ(events,
            (std::vector<std::string>{"keeper.async now", "view.key R", "keeper.key R", "view.step",
                                      "keeper.step", "view.draw", "keeper.draw"}));
  events.clear();
  world.resumeAll();
  world.step();
  EXPECT_EQ(events.front(), "other.async held");
}

TEST_F(WorldTest, ScreenChangesKeepPersistentEntitiesAndRestartRemovesAll) {
  int populated = 0;
  world.addScreen("one", [&](World& w) {
    ++populated;
    w.create<Probe>(0, 0, "keeper").persistent = true;
    w.create<Probe>(0, 0, "local");
  });
  world.addScreen("two", [&](World& w) { w.create<Probe>(0, 0, "two.local"); });
  world.addScreen("three", nullptr);
  world.start();
  EXPECT_EQ(events, (std::vector<std::string>{"keeper.create", "local.create", "keeper.screenstart",
                                              "local.screenstart"}));
  world.step();
  EXPECT_EQ(world.screenStep(), 1u);

  events.clear();
  world.goToNextScreen();
  world.step();
  EXPECT_EQ(world.screenName(), "two");
  EXPECT_EQ(world.screenStep(), 0u);
  EXPECT_EQ(world.count<Probe>(), 2);  // keeper and the new local
  EXPECT_EQ(events.back(), "two.local.screenstart");
  EXPECT_NE(std::find(events.begin(), events.end(), "keeper.screenstart"), events.end());
  EXPECT_EQ(std::find(events.begin(), events.end(), "local.destroy"), events.end());

  world.restartScreen();
  world.step();
  EXPECT_EQ(world.count<Probe>(), 2);  // the local one was made anew

  bool hookRan = false;
  world.onProgramRestart = [&] { hookRan = world.entityCount() == 0; };
  world.goToScreen("three");
  world.step();
  world.restartProgram();
  world.step();
  EXPECT_TRUE(hookRan);
  EXPECT_EQ(world.screenName(), "one");
  EXPECT_EQ(populated, 2);
  EXPECT_EQ(world.count<Probe>(), 2);  // exactly one keeper again
}

// What a world runs after reset() is what a new world runs: nothing the last
// program left (entities, persistent ones too, answers and input waiting,
// the finger down, a screen change asked for, the counters) reaches it, and
// creation numbers start again from 1, so answers and references by number
// find the same entities.
TEST_F(WorldTest, AResetWorldRunsTheNextProgramAsANewWorld) {
  auto keyed = [](Key k) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.key = k;
    return e;
  };
  auto program = [&](World& w) {
    events.clear();
    w.addScreen("one", [](World& w) {
      w.create<Probe>(0, 0, "keeper").persistent = true;
      w.create<Probe>(0, 0, "local").timer[0] = 2;
    });
    w.addScreen("two", [](World& w) { w.create<Probe>(0, 0, "two.local"); });
    w.start();
    Probe& a = w.create<Probe>(50, 50, "a");
    a.sprite = box;
    a.overlapWith<Probe>();
    w.create<Probe>(60, 50, "b").sprite = box;
    w.postAnswer(a, {"http", 1, 200, "mine"});
    const std::uint64_t aSeq = a.seq();  // a ends with its screen
    w.step();
    w.queueInput(keyed(Key::Back));
    w.step();
    w.goToNextScreen();
    w.step();
    std::vector<std::string> out = events;
    out.push_back("screen " + w.screenName() + " steps " + std::to_string(w.stepCount()) +
                  " on screen " + std::to_string(w.screenStep()) + " alive " +
                  std::to_string(w.entityCount()) + " a " + std::to_string(aSeq) + " touch " +
                  std::to_string(w.touchHeld()) + " view " + std::to_string(w.view().w) +
                  " ended " + std::to_string(w.finished()));
    for (const Entity* e : w.entities()) out.push_back(std::to_string(e->seq()) + " " + e->type());
    return out;
  };

  startWith([](World& w) { w.create<Probe>(0, 0, "old").persistent = true; });
  Probe& old = world.create<Probe>(50, 50, "old.box");
  old.sprite = box;
  old.overlapWith<Probe>();
  world.step();
  world.refitViews({0, -100, 768, 1480}, 540, 1040);
  world.onProgramRestart = [] { note("old.hook"); };
  world.goToNextScreen();
  world.step();
  // Left waiting: an answer for the creation number the next program's "a"
  // takes, input, the finger down and a restart.
  for (int i = 0; i < 3; ++i) world.create<Probe>(0, 0, "filler");
  world.postAnswer(*world.find(4), {"http", 1, 200, "stale"});
  world.queueInput(keyed(Key::R));
  world.holdTouch(10, 20);
  world.restartProgram();

  world.reset();
  const std::vector<std::string> reused = program(world);
  World fresh(world.services());
  EXPECT_EQ(reused, program(fresh));
  EXPECT_EQ(std::count(reused.begin(), reused.end(), "a.async mine"), 1);
}

TEST_F(WorldTest, AnswersForEndedEntitiesAreDropped) {
  Probe* p = nullptr;
  startWith([&](World& w) { p = &w.create<Probe>(0, 0, "gone"); });
  world.postAnswer(*p, {"http", 1, 200, "late"});
  p->destroy();
  world.step();
  EXPECT_EQ(std::count(events.begin(), events.end(), "gone.async late"), 0);
}

}  // namespace
}  // namespace zel
