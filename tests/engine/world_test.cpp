// The engine's contracts that the game's rules rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "engine/point_shortlist.h"
#include "engine/recording_canvas.h"
#include "engine/world.h"

namespace zel {
namespace {

std::vector<std::string>* journal = nullptr;  // what the probes did, in order

void note(const std::string& s) {
  if (journal) journal->push_back(s);
}

// An entity that writes every handler call into the journal.
class Probe : public Entity {
 public:
  ZEL_ENTITY_TYPE(Probe, Entity);
  explicit Probe(std::string n = "p") : name(std::move(n)) {}
  const char* type() const override { return "probe"; }
  void onCreate() override { note(name + ".create"); }
  void onAsync(const AsyncAnswer& a) override { note(name + ".async " + a.payload); }
  void onTimer(int k) override { note(name + ".timer" + std::to_string(k)); }
  void onKey(Key k) override { note(name + ".key " + std::string(keyName(k))); }
  void onPress() override { note(name + ".press"); }
  void onHold() override { note(name + ".hold"); }
  void onRelease() override { note(name + ".release"); }
  void onGlobalPress() override { note(name + ".anywhere"); }
  void onStep() override {
    note(name + ".step");
    if (stepAction) stepAction(*this);
  }
  void onOverlap(Entity& other) override {
    note(name + ".overlap " + static_cast<Probe&>(other).name);
    if (overlapAction) overlapAction(*this, other);
  }
  void onDestroy() override { note(name + ".destroy"); }
  void onScreenStart() override { note(name + ".screenstart"); }
  void onDraw(Canvas&) override { note(name + ".draw"); }
  std::string name;
  std::function<void(Probe&)> stepAction;
  std::function<void(Probe&, Entity&)> overlapAction;
};

class Special : public Probe {
 public:
  ZEL_ENTITY_TYPE(Special, Probe);
  using Probe::Probe;
  const char* type() const override { return "special"; }
};

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() : world(Services{&rng, &fx, &log, nullptr, &sound, &device, &atlas}) {
    journal = &events;
    // A 100 x 100 picture with its origin in the middle and a 60 x 20 box.
    atlas.add(Sprite{"box", {"box.svg"}, 100, 100, 50, 50, {20, 40, 80, 60}});
    box = atlas.find("box");
  }
  ~WorldTest() override { journal = nullptr; }

  void startWith(std::function<void(World&)> populate) {
    world.addScreen("one", std::move(populate));
    world.addScreen("two", nullptr);
    world.start();
    events.clear();
  }

  Probe& boxed(const std::string& n, double x, double y, int depth = 0) {
    auto& p = world.create<Probe>(x, y, n);
    p.sprite = box;
    p.depth = depth;
    return p;
  }

  void key(Key k) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.key = k;
    world.queueInput(e);
  }

  Random rng{1}, fx{2};
  RecordingLog log;
  RecordingSound sound;
  Device device;
  SpriteAtlas atlas;
  const Sprite* box = nullptr;
  World world;
  std::vector<std::string> events;
};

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

TEST_F(WorldTest, PointQueryUsesTheBoxAsPlacedScaledAndTurned) {
  Probe* p = nullptr;
  startWith([&](World&) { p = &boxed("p", 400, 400); });
  // The box spans x -30..30 and y -10..10 about the origin at scale 1.
  const struct {
    double xscale, yscale, angle, px, py;
    bool inside;
  } cases[] = {
      {1, 1, 0, 429, 400, true},   {1, 1, 0, 431, 400, false},  {1, 1, 0, 400, 411, false},
      {2, 1, 0, 459, 400, true},   {2, 1, 0, 461, 400, false},  {1, 3, 0, 400, 429, true},
      {-1, 1, 0, 371, 400, true},  {1, 1, 90, 400, 371, true},  {1, 1, 90, 429, 400, false},
      {1, 1, 90, 409, 400, true},  {2, 1, 90, 400, 341, true},  {1, 1, 45, 418, 382, true},
      {1, 1, 45, 418, 418, false}, {1, 1, -45, 418, 418, true}, {0, 1, 0, 400, 400, false},
  };
  for (const auto& c : cases) {
    p->image_xscale = c.xscale;
    p->image_yscale = c.yscale;
    p->image_angle = c.angle;
    EXPECT_EQ(world.pointQuery(c.px, c.py) == p, c.inside)
        << "scale " << c.xscale << "x" << c.yscale << " angle " << c.angle << " at " << c.px << ","
        << c.py;
  }
}

TEST_F(WorldTest, PointQueryPicksTheTopmostAndCanLeaveOneOut) {
  Probe *low = nullptr, *high = nullptr, *tieLater = nullptr;
  startWith([&](World&) {
    low = &boxed("low", 100, 100, 10);
    high = &boxed("high", 100, 100, -50);
    tieLater = &boxed("tie", 100, 100, -50);
  });
  EXPECT_EQ(world.pointQuery(100, 100), tieLater);  // equal depth: the later one draws on top
  EXPECT_EQ(world.pointQuery(100, 100, tieLater), high);
  high->destroy();
  tieLater->destroy();
  EXPECT_EQ(world.pointQuery(100, 100), low);
  EXPECT_EQ(world.pointQuery<Special>(100, 100), nullptr);
}

TEST_F(WorldTest, AShortlistAnswersEveryPointOfItsRectangleLikeThePointQuery) {
  Probe *except = nullptr, *keptA = nullptr, *keptB = nullptr, *keptC = nullptr, *far = nullptr;
  startWith([&](World& w) {
    // Boxes of every scale and turn over the rectangle and around it, ones
    // that only just reach in over an edge with a corner, and ones that must
    // never answer.
    int k = 0;
    for (double x : {150.0, 195.0, 240.0, 330.0, 371.0, 420.0})
      for (double y : {180.0, 215.0, 260.0, 305.0, 350.0}) {
        Probe& p = boxed(std::string("b").append(std::to_string(k)), x, y, (k * 7) % 5 - 2);
        p.image_xscale = 0.5 + (k % 4) * 0.6;
        p.image_yscale = (k % 3 == 0 ? -1 : 1) * (0.4 + (k % 5) * 0.3);
        p.image_angle = k * 37.5;
        if (k == 7) keptA = &p;
        if (k == 12) keptB = &p;
        if (k == 18) keptC = &p;
        ++k;
      }
    // The turns put a corner of the 60 x 20 box straight along an axis.
    for (double angle : {0.0, 18.434948822922, -18.434948822922, 71.565051177078, 123.0})
      for (double scale : {0.5, 2.3}) {
        for (int edge = 0; edge < 4; ++edge) {
          Probe& p = boxed(std::string("edge").append(std::to_string(k++)), 0, 0, edge);
          p.image_xscale = scale;
          p.image_angle = angle;
          const auto corners = p.boxCorners();
          auto far = [&](int axis, bool most) {
            double v = corners[0][axis];
            for (const auto& c : corners) v = most ? std::max(v, c[axis]) : std::min(v, c[axis]);
            return v;
          };
          // Half a unit in over the edge, from outside it.
          if (edge == 0) p.x = 200.5 - far(0, true), p.y = 260;
          if (edge == 1) p.x = 359.5 - far(0, false), p.y = 260;
          if (edge == 2) p.x = 280, p.y = 220.5 - far(1, true);
          if (edge == 3) p.x = 280, p.y = 299.5 - far(1, false);
        }
      }
    except = &boxed("except", 300, 260, -100);
    far = &boxed("far", 280, 420, -100);
    boxed("gone", 260, 250, -80).destroy();
    w.create<Probe>(270, 250, "no box");
  });
  const double left = 200, top = 220, right = 360, bottom = 300;
  auto agree = [&](const char* what) {
    std::vector<Entity*> near;
    world.pointCandidates(left, top, right, bottom, except, near);
    EXPECT_EQ(std::count(near.begin(), near.end(), far), 0) << what;  // a shortlist
    // A grid, and the points just inside every corner: the farthest a box
    // reaches from its entity.
    std::vector<std::array<double, 2>> points;
    for (double px = left; px <= right; px += 2.5)
      for (double py = top; py <= bottom; py += 2.5) points.push_back({px, py});
    for (const Entity* e : world.entities()) {
      if (!e->hasBox()) continue;
      for (const auto& c : e->boxCorners()) {
        const double px = c[0] + (e->x - c[0]) * 1e-3, py = c[1] + (e->y - c[1]) * 1e-3;
        if (px >= left && px <= right && py >= top && py <= bottom) points.push_back({px, py});
      }
    }
    for (const auto& [px, py] : points)
      ASSERT_EQ(World::pointQueryAmong(near, px, py), world.pointQuery(px, py, except))
          << what << " at " << px << "," << py;
    // The kept list with its grid, also leaving out what is drawn below a
    // depth: it answers as the query wherever that answer is at the depth
    // or above, and nothing where it is below.
    for (const int deepest : {std::numeric_limits<int>::max(), 1, 0, -1, -2}) {
      PointShortlist list;
      world.pointCandidates(left, top, right, bottom, except, list, deepest);
      for (const auto& [px, py] : points) {
        Entity* answer = world.pointQuery(px, py, except);
        ASSERT_EQ(list.at(px, py), answer && answer->depth <= deepest ? answer : nullptr)
            << what << " below " << deepest << " at " << px << "," << py;
      }
    }
  };
  agree("all awake");
  world.suspendAllBut({except, keptA, keptB, keptC, far});
  agree("most asleep");
}

TEST_F(WorldTest, DrawsLargerDepthFirstAndEqualDepthsInCreationOrder) {
  startWith([&](World& w) {
    w.create<Probe>(0, 0, "mid1").depth = 0;
    w.create<Probe>(0, 0, "top").depth = -100;
    w.create<Probe>(0, 0, "back").depth = 50;
    w.create<Probe>(0, 0, "mid2").depth = 0;
    auto& hidden = w.create<Probe>(0, 0, "hidden");
    hidden.visible = false;
  });
  RecordingCanvas canvas;
  world.draw(canvas);
  EXPECT_EQ(events, (std::vector<std::string>{"back.draw", "mid1.draw", "mid2.draw", "top.draw"}));
  EXPECT_EQ(canvas.calls.front().kind, RecordingCanvas::Call::Kind::background);
}

TEST_F(WorldTest, TypeQueriesIncludeSubclassesAndOverlapsFollowDeclaredTypes) {
  Probe* watcher = nullptr;
  startWith([&](World& w) {
    watcher = &boxed("watcher", 100, 100);
    watcher->overlapWith<Special>();
    boxed("plain", 100, 100);
    auto& s = w.create<Special>(120, 100, "special");
    s.sprite = box;
    auto& far = w.create<Special>(600, 600, "far");
    far.sprite = box;
  });
  EXPECT_EQ(world.count<Probe>(), 4);
  EXPECT_EQ(world.count<Special>(), 2);
  EXPECT_EQ(world.first<Special>()->name, "special");
  world.step();
  std::vector<std::string> overlaps;
  for (const auto& e : events)
    if (e.find(".overlap") != std::string::npos) overlaps.push_back(e);
  EXPECT_EQ(overlaps, (std::vector<std::string>{"watcher.overlap special"}));
}

TEST_F(WorldTest, OverlapsComeInTheOrderOfAFullScanWhateverEachWants) {
  // Two kinds of watcher on one spot with every kind of partner; the first
  // swallows its partner as a merge does, and one partner sleeps.
  Probe* sleeper = nullptr;
  startWith([&](World& w) {
    auto boxedSpecial = [&](const std::string& n) -> Probe& {
      auto& s = w.create<Special>(100, 100, n);
      s.sprite = box;
      return s;
    };
    boxedSpecial("s1");
    Probe& eater = boxed("eater", 100, 100);
    eater.overlapWith<Special>();
    eater.overlapAction = [](Probe&, Entity& other) { other.destroy(); };
    boxed("plain", 110, 100);
    Probe& all = boxedSpecial("all");
    all.overlapWith<Probe>();
    boxedSpecial("s2");
    sleeper = &boxedSpecial("sleeper");
    Probe& both = boxed("both", 100, 105);
    both.overlapWith<Special>();
    both.overlapWith<Probe>();
    boxedSpecial("s3");
  });
  std::vector<Entity*> awake;
  for (Entity* e : world.entities())
    if (e != sleeper) awake.push_back(e);
  ASSERT_EQ(awake.size(), 7u);
  world.suspendAllBut({awake[0], awake[1], awake[2], awake[3], awake[4], awake[5], awake[6]});
  world.step();
  std::vector<std::string> overlaps;
  for (const auto& e : events)
    if (e.find(".overlap") != std::string::npos) overlaps.push_back(e);
  EXPECT_EQ(overlaps, (std::vector<std::string>{"eater.overlap s1", "eater.overlap all",
                                                "eater.overlap s2", "eater.overlap s3",
                                                "both.overlap eater", "both.overlap plain"}));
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

TEST_F(WorldTest, TouchReleaseAndHoldFollowThePointer) {
  startWith([&](World&) { boxed("b", 100, 100); });
  world.queueInput({InputEvent::Kind::down, 500, 500});
  world.step();
  EXPECT_TRUE(world.touchHeld());
  events.clear();
  world.queueInput({InputEvent::Kind::move, 100, 100});
  world.step();
  EXPECT_EQ(events, (std::vector<std::string>{"b.hold", "b.step"}));
  events.clear();
  world.queueInput({InputEvent::Kind::up});
  world.step();
  EXPECT_EQ(events, (std::vector<std::string>{"b.release", "b.step"}));
  EXPECT_FALSE(world.touchHeld());
  EXPECT_TRUE(world.touchReleased());
}

// A press belongs to what is under the touch-down point, a hold to what is
// under the finger now, a release to what is under the point it was lifted
// at, however many moves a step gathers around them.
TEST_F(WorldTest, PressesHoldsAndReleasesAreHitWhereTheyHappened) {
  using K = InputEvent::Kind;
  struct Case {
    const char* name;
    std::vector<InputEvent> inOneStep;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"down, then moved",
       {{K::down, 100, 100}, {K::move, 300, 100}},
       {"a.press", "a.anywhere", "b.anywhere", "b.hold"}},
      {"down, moved and lifted",
       {{K::down, 100, 100}, {K::move, 300, 100}, {K::up}},
       {"a.press", "a.anywhere", "b.anywhere", "b.release"}},
      {"lifted, then the pointer moved on",
       {{K::down, 300, 100}, {K::up}, {K::move, 100, 100}},
       {"b.press", "a.anywhere", "b.anywhere", "b.release"}},
  };
  startWith([&](World&) {
    boxed("a", 100, 100);
    boxed("b", 300, 100);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.queueInput({K::up});
    world.queueInput({K::move, 500, 500});  // nothing there
    world.step();
    events.clear();
    for (const InputEvent& e : c.inOneStep) world.queueInput(e);
    world.step();
    std::vector<std::string> touches;
    for (const auto& e : events)
      if (e.find(".step") == std::string::npos) touches.push_back(e);
    EXPECT_EQ(touches, c.want);
  }
}

TEST_F(WorldTest, ATripToTheBackgroundBetweenTwoStepsIsSeenByTheNextStep) {
  std::vector<bool> seen;
  startWith([&](World& w) {
    w.create<Probe>(0, 0).stepAction = [&](Probe&) { seen.push_back(device.backgroundThisStep()); };
  });
  world.queueInput({InputEvent::Kind::background});
  world.queueInput({InputEvent::Kind::foreground});
  world.step();
  world.step();
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(device.inBackground);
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

namespace zel {
namespace {

// A new device shape: the device facts change and the game hears of it in
// the input phase, before the keys; a refit moves what is anchored.
struct ShapeContext : Context {
  std::function<void()> changed;
  void deviceChanged() override { changed(); }
};

TEST_F(WorldTest, AResizeReachesTheDeviceAndTheGameBeforeTheKeys) {
  ShapeContext ctx;
  world.setContext(&ctx);
  ctx.changed = [&] {
    note("changed " + std::to_string(device.windowWidth) + "x" +
         std::to_string(device.displayHeight));
  };
  startWith([&](World&) { boxed("p", 0, 0); });
  InputEvent r;
  r.kind = InputEvent::Kind::resize;
  for (auto [w, h] : {std::pair{400, 300}, std::pair{0, 0}, std::pair{600, 1000}}) {
    r.width = w;
    r.height = h;
    world.queueInput(r);
  }
  key(Key::R);
  world.step();
  EXPECT_EQ(events, (std::vector<std::string>{"changed 600x1000", "p.key R", "p.step"}));
  events.clear();
  world.queueInput(r);  // the same shape again: nothing changed
  world.step();
  EXPECT_EQ(events, (std::vector<std::string>{"p.step"}));
  world.setContext(nullptr);
}

TEST_F(WorldTest, RefitMovesAnchoredEntitiesWithTheirEdgeOnEveryScreen) {
  Probe* top = nullptr;
  Probe* bottom = nullptr;
  Probe* loose = nullptr;
  startWith([&](World&) {
    top = &boxed("top", 10, 50);
    bottom = &boxed("bottom", 20, 1180);
    loose = &boxed("loose", 30, 640);
  });
  top->anchor = Anchor::top;
  bottom->anchor = Anchor::bottom;
  world.suspendAllBut(*loose);  // suspended ones move too
  world.refitViews({-100, -200, 968, 1700}, 968, 1700);
  EXPECT_DOUBLE_EQ(top->y, -150);
  EXPECT_DOUBLE_EQ(bottom->y, 1400);
  EXPECT_DOUBLE_EQ(loose->y, 640);
  EXPECT_DOUBLE_EQ(top->x, 10);
  for (int i = 0; i < world.screenCount(); ++i) {
    EXPECT_TRUE(world.screen(i).viewsEnabled);
    EXPECT_DOUBLE_EQ(world.screen(i).view.y, -200);
    EXPECT_DOUBLE_EQ(world.screen(i).viewport.w, 968);
  }
}

}  // namespace
}  // namespace zel
