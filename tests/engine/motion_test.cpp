// Frames drawn between two steps: where moving things are drawn, what is
// drawn where it is, and that the step never sees a drawn value.
#include "engine/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/recording_canvas.h"
#include "engine/world.h"

namespace zel {
namespace {

TEST(MotionTest, NumbersBetweenTwoSteps) {
  using K = MotionKind;
  const struct {
    const char* name;
    K kind;
    double from, to, fraction, want;
  } cases[] = {
      {"a quarter of the way", K::x, 100, 110, 0.25, 102.5},
      {"backwards", K::y, 50, 30, 0.5, 40},
      {"fraction 0 is where the step began", K::x, 100, 110, 0, 100},
      {"below 0 is clamped", K::x, 100, 110, -3, 100},
      {"above 1 is the step's value", K::x, 100, 110, 7, 110},
      {"NaN fraction is the step's value", K::x, 100, 110, NAN, 110},
      {"angle the short way over 0", K::angle, 350, 10, 0.5, 360},
      {"angle the short way back", K::angle, 10, 350, 0.25, 5},
      {"angle that keeps counting up", K::angle, 700, 720, 0.5, 710},
      {"scale grows", K::scale, 1, 1.5, 0.5, 1.25},
      {"a mirrored scale does not shrink through 0", K::scale, 1, -1, 0.5, -1},
      {"any value", K::value, 0.1, 0.067, 0.5, 0.0835},
      {"an infinite start is not slid from", K::x, INFINITY, 5, 0.5, 5},
      {"a NaN start is not slid from", K::value, NAN, 5, 0.5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(between(c.kind, c.from, c.to, c.fraction), c.want, 1e-12);
  }
  // At 1 the value is the step's own, bit for bit, whatever the rounding on the way.
  EXPECT_EQ(between(K::x, 0.1, 0.7, 1), 0.7);
  EXPECT_EQ(between(K::angle, 359.9, 0.3, 1), 0.3);
}

TEST(MotionTest, AMoveLongerThanTheLongestSlideIsAJump) {
  const struct {
    double fx, fy, tx, ty;
    bool jump;
  } cases[] = {
      {0, 0, 0, 0, false},     {0, 0, 60, -80, false},
      {0, 0, 240, 320, false},  // 400: the longest slide
      {0, 0, 240, 321, true},  {100, 1280, 100, -100, true},
      {0, 0, NAN, 0, true},    {0, 0, INFINITY, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isJump(c.fx, c.fy, c.tx, c.ty), c.jump) << c.tx << "," << c.ty;
}

// Moves by (vx, vy) each step, turns by `spin` and grows by `grow`; names
// `glow`, a number of its own, among its motion fields.
class Mover : public Entity {
 public:
  ZEL_ENTITY_TYPE(Mover, Entity);
  const char* type() const override { return "mover"; }
  void onStep() override {
    if (!still) {
      x += vx;
      y += vy;
      image_angle = std::fmod(image_angle + spin, 360.0);
      image_xscale += grow;
      glow += 0.25;
    }
    if (onStepDo) onStepDo(*this);
    // What the step reads back from its own fields.
    trace += x * 3 + y + image_angle + image_xscale + glow;
  }
  void motion(Motion& m) override {
    Entity::motion(m);
    m.value(glow);
  }
  void onDraw(Canvas& c) override {
    if (sprite)
      c.drawSprite(*sprite, 0, x, y, image_xscale, image_yscale, image_angle, kWhite, glow);
  }
  double vx = 10, vy = 0, spin = 0, grow = 0, glow = 0, trace = 0;
  bool still = false;
  std::function<void(Mover&)> onStepDo;
};

// Draws a mark where another entity is, as the shadows of the balls do.
class Follower : public Entity {
 public:
  ZEL_ENTITY_TYPE(Follower, Entity);
  const char* type() const override { return "follower"; }
  void onDraw(Canvas& c) override {
    if (const Entity* t = world().find(target)) c.drawCircle(t->x, t->y, 1, kBlack, 1);
  }
  std::uint64_t target = 0;
};

class MotionWorld : public ::testing::Test {
 protected:
  MotionWorld() : world(Services{&rng, &fx, &log, nullptr, &sound, &device, &atlas}) {
    atlas.add(Sprite{"box", {"box.svg"}, 100, 100, 50, 50, {20, 40, 80, 60}});
  }
  Mover& mover(double x, double y) {
    auto& m = world.create<Mover>(x, y);
    m.sprite = atlas.find("box");
    return m;
  }
  void start(std::function<void(World&)> populate) {
    world.addScreen("one", std::move(populate));
    world.addScreen("two", nullptr);
    world.start();
  }
  // Where the frame at `fraction` draws the first mover, and its alpha.
  const RecordingCanvas::Call& drawnAt(double fraction) {
    world.drawAt(canvas, fraction);
    const auto calls = canvas.find(RecordingCanvas::Call::Kind::sprite, "box");
    EXPECT_FALSE(calls.empty());
    static RecordingCanvas::Call none;
    return calls.empty() ? none : *calls.front();
  }

  Random rng{1}, fx{2};
  RecordingLog log;
  RecordingSound sound;
  Device device;
  SpriteAtlas atlas;
  World world;
  RecordingCanvas canvas;
};

TEST_F(MotionWorld, AFrameBetweenStepsSlidesEveryMotionFieldAndTheStepKeepsItsOwn) {
  Mover* m = nullptr;
  Follower* f = nullptr;
  start([&](World& w) {
    m = &mover(100, 200);
    m->vy = -4;
    m->spin = 20;
    m->image_angle = 350;
    m->grow = 0.5;
    f = &w.create<Follower>(0, 0);
  });
  f->target = m->seq();
  world.step();  // from (100, 200), 350 degrees, scale 1, glow 0
  ASSERT_EQ(m->x, 110);
  ASSERT_EQ(m->image_angle, 10);

  const auto& c = drawnAt(0.25);
  EXPECT_DOUBLE_EQ(c.x, 102.5);
  EXPECT_DOUBLE_EQ(c.y, 199);
  EXPECT_DOUBLE_EQ(c.angle, 355);  // the short way, over 0
  EXPECT_DOUBLE_EQ(c.xscale, 1.125);
  EXPECT_DOUBLE_EQ(c.yscale, 1);
  EXPECT_DOUBLE_EQ(c.alpha, 0.0625);  // the entity's own field
  // Another entity drawing from the mover's place sees the slid place too.
  const auto marks = canvas.find(RecordingCanvas::Call::Kind::circle);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_DOUBLE_EQ(marks[0]->x, 102.5);

  // Back at the step's values, exactly.
  EXPECT_EQ(m->x, 110);
  EXPECT_EQ(m->y, 196);
  EXPECT_EQ(m->image_angle, 10);
  EXPECT_EQ(m->image_xscale, 1.5);
  EXPECT_EQ(m->glow, 0.25);
  const auto& now = drawnAt(1);
  EXPECT_EQ(now.x, 110);
  EXPECT_EQ(now.angle, 10);
}

TEST_F(MotionWorld, FramesDrawnBetweenStepsChangeNothingTheStepsRead) {
  // Two worlds run the same steps; one draws three frames between steps at
  // awkward fractions. Every field the steps wrote is the same, bit for bit.
  struct Run {
    Random rng{1}, fx{2};
    RecordingLog log;
    RecordingSound sound;
    Device device;
    SpriteAtlas atlas;
    World world{Services{&rng, &fx, &log, nullptr, &sound, &device, &atlas}};
    Mover* m = nullptr;
    Run() {
      atlas.add(Sprite{"box", {"box.svg"}, 100, 100, 50, 50, {20, 40, 80, 60}});
      world.addScreen("one", [this](World& w) {
        m = &w.create<Mover>(0.1, 0.2);
        m->sprite = atlas.find("box");
        m->vx = 0.7;
        m->vy = 1.3;
        m->spin = 33.3;
        m->grow = 0.01;
      });
      world.start();
    }
  };
  Run plain, drawn;
  RecordingCanvas canvas;
  for (int i = 0; i < 200; ++i) {
    plain.world.step();
    drawn.world.step();
    for (double f : {0.1, 0.37, 0.999}) drawn.world.drawAt(canvas, f);
  }
  EXPECT_EQ(drawn.m->trace, plain.m->trace);
  EXPECT_EQ(drawn.m->x, plain.m->x);
  EXPECT_EQ(drawn.m->y, plain.m->y);
  EXPECT_EQ(drawn.m->image_angle, plain.m->image_angle);
  EXPECT_EQ(drawn.m->image_xscale, plain.m->image_xscale);
  EXPECT_EQ(drawn.m->glow, plain.m->glow);
}

// What is drawn where it is in the frames after the step that made or moved it.
TEST_F(MotionWorld, MadeOrJumpedThisStepIsDrawnWhereItIs) {
  const struct {
    const char* name;
    std::function<void(World&, Mover&)> inStep;  // runs in the second step
    bool slides;
  } cases[] = {
      {"an ordinary move slides", [](World&, Mover&) {}, true},
      {"marked as jumped", [](World&, Mover& m) { m.jumped(); }, false},
      {"a move longer than the longest slide", [](World&, Mover& m) { m.y += 1000; }, false},
      {"carried into a new screen", [](World& w, Mover&) { w.goToScreen("two"); }, false},
      {"across a screen restart", [](World& w, Mover&) { w.restartScreen(); }, false},
      {"moved by a refit of the bottom edge",
       [](World& w, Mover& m) {
         m.anchor = Anchor::bottom;
         w.refitViews({0, -100, 768, 1480}, 540, 1040);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w(Services{&rng, &fx, &log, nullptr, &sound, &device, &atlas});
    RecordingCanvas rc;
    Mover* m = nullptr;
    w.addScreen("one", [&](World& ww) {
      if (m) return;  // a restart keeps the one there is
      m = &ww.create<Mover>(100, 100);
      m->sprite = atlas.find("box");
      m->persistent = true;
    });
    w.addScreen("two", nullptr);
    w.start();
    w.step();
    m->onStepDo = [&](Mover& self) { c.inStep(w, self); };
    w.step();
    m->onStepDo = nullptr;
    w.drawAt(rc, 0.5);
    const auto drawn = rc.find(RecordingCanvas::Call::Kind::sprite, "box");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->x != m->x || drawn[0]->y != m->y, c.slides);
    EXPECT_EQ(w.inMotion(), c.slides);
    // By the next step it slides again from where it was drawn.
    w.step();
    EXPECT_TRUE(w.inMotion());
  }
}

TEST_F(MotionWorld, AnEntityMadeInTheStepIsDrawnWhereItWasMade) {
  Mover* child = nullptr;
  start([&](World& w) {
    auto& maker = w.create<Mover>(0, 0);
    maker.vx = 0;
    maker.onStepDo = [&](Mover&) {
      if (!child) child = &mover(300, 300);
    };
  });
  world.step();
  ASSERT_NE(child, nullptr);
  child->x = 320;  // the maker places it right after making it
  world.drawAt(canvas, 0.5);
  const auto drawn = canvas.find(RecordingCanvas::Call::Kind::sprite, "box");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]->x, 320);
}

TEST_F(MotionWorld, OnlyAMovingWorldIsInMotion) {
  Mover* m = nullptr;
  start([&](World&) { m = &mover(0, 0); });
  EXPECT_FALSE(world.inMotion());  // before the first step nothing has moved
  world.step();
  EXPECT_TRUE(world.inMotion());
  m->still = true;
  world.step();
  EXPECT_FALSE(world.inMotion());
  m->still = false;
  m->vx = 0;  // only its own field changes
  world.step();
  EXPECT_TRUE(world.inMotion());
}

}  // namespace
}  // namespace zel
