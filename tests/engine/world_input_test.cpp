// Input as the world hands it on: touches, presses, holds and releases where
// they happened, the background, and a new device shape.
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
