// The slash and burst effects: their timelines, what they draw, and which of
// them stand still while the game is paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/depths.h"
#include "gameplay/effects.h"
#include "gameplay/flying_object.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;
using Call = RecordingCanvas::Call;

// The entities and the canvas hold angles in degrees, while std::cos and std::sin take radians.
// The tests negate the sine because y grows downwards: 90 degrees points up the screen, towards
// smaller y.
double rad(double deg) {
  return deg * std::numbers::pi / 180.0;
}

// A flying object with nothing of its own, to give the shadow drawer a subject.
struct TestFlyer : FlyingObject {
  ZEL_ENTITY_TYPE(TestFlyer, FlyingObject);
  const char* type() const override { return "test_flyer"; }
  void slash() override { destroy(); }
};

// Every test gets its own game, since googletest builds a new fixture for each. SetUp leaves it on
// the game screen, unpaused and with the non-persistent entities destroyed, so counts of entities
// and draw calls come from what the test makes.
class Effects : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stand-ins for pictures the manifest may not have yet; the recording
    // canvas never loads the files.
    const struct {
      const char* name;
      int frames;
    } pictures[] = {{"s_splashes", 4}, {"s_drop", 19}, {"s_half1", 13},
                    {"s_half2", 13},   {"s_bum", 4},   {"s_bonus", 13}};
    // A picture the atlas already has is kept, so tests may rely on frame numbers but not on a
    // picture's size. The frame counts cover the picture numbers the tests expect: 4 splashes for
    // 0 to 3, 19 drops for 0 to 18.
    for (const auto& p : pictures) {
      if (g.atlas.find(p.name)) continue;
      Sprite s;
      s.name = p.name;
      s.frames.assign(static_cast<std::size_t>(p.frames), "none.svg");
      s.width = s.height = 64;
      s.originX = s.originY = 32;
      s.box = {0, 0, 64, 64};
      g.atlas.add(s);
    }
    // These are ASSERTs because nothing later means anything on the wrong screen. The name is
    // checked only after a step, which gives the world its chance to make the change.
    ASSERT_TRUE(g.runUntilScreen("menu"));
    g.world->goToScreen("game");
    g.run(1);
    ASSERT_EQ(g.world->screenName(), "game");
    // Whatever the run put on the screen would only get in the way here.
    for (Entity* e : g.world->entities())
      if (!e->persistent) e->destroy();
    g.state().pause = 0;
  }

  // The depth is set after create returns, so whatever an effect does on creation cannot depend on
  // it. The reference is good only while the entity lives; once an effect may have ended, the
  // tests ask the world for a count instead.
  template <class T>
  T& make(double x, double y, int d = depth::kGround) {
    T& e = g.world->create<T>(x, y);
    e.depth = d;
    return e;
  }
  // Draws without advancing time, which is how a test sees an effect at its very first size. A run
  // also leaves a picture on the canvas, and in both cases the canvas holds the calls of the
  // latest frame only, so the lookups below never mix two frames.
  void redraw() { g.world->draw(g.canvas); }
  std::vector<const Call*> sprites(const char* name) { return g.canvas.find(Kind::sprite, name); }
  // A function that returns a value cannot use ASSERT, so a wrong count is only recorded here and
  // the caller has to check for null before reading the call. With several matches the test fails
  // but still gets the first one.
  const Call* onlySprite(const char* name) {
    auto found = sprites(name);
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? nullptr : found.front();
  }
  std::vector<const Call*> texts() { return g.canvas.find(Kind::text); }

  test::TestGame g;
};

// The copied generator repeats the run's draws, so this test fixes their order as well as their
// ranges: picture and rotation at creation, then picture, direction and speed for each drop in
// turn. An extra or swapped draw in the effect shifts every later value and fails here.
TEST_F(Effects, SplashThrowsEightDropsFromTheRunsDrawsAndHandsOverToItsStain) {
  Random replay = g.rng;  // the creation draws belong to the run's stream
  auto& splash = make<o_splash_egg>(300, 400);
  EXPECT_EQ(splash.image_index, replay.irandom_range(0, 3));
  EXPECT_EQ(splash.rotation, replay.irandom_range(0, 360));
  EXPECT_EQ(splash.mySize, 1);
  EXPECT_EQ(splash.myValue, 100);
  EXPECT_EQ(splash.myColor, kWhite);
  EXPECT_DOUBLE_EQ(splash.delay, 0.1);

  // Size, value and colour have to be in place before the burst, because the drops take their
  // colour at that moment. The stain receives all three later.
  splash.mySize = 1.3;
  splash.myValue = 26;
  splash.myColor = {10, 200, 30};
  g.world->call(splash, o_splash_egg::kBurst);

  // The loop below consumes the replayed draws in list order, so it relies on the drops being
  // listed in the order they were created.
  auto drops = g.world->all<o_drop>();
  ASSERT_EQ(drops.size(), 8u);
  for (const o_drop* d : drops) {
    EXPECT_EQ(d->image_index, replay.irandom_range(0, 18));
    const int dir = replay.irandom_range(0, 360);
    // Speeds run from 60 to 75. With direction 90 and speed 60 a drop starts at vx 0 and vy -60,
    // straight up.
    const int speed = 60 + replay.irandom_range(0, 15);
    EXPECT_EQ(d->image_angle, dir);
    EXPECT_NEAR(d->vx, speed * std::cos(rad(dir)), 1e-9);
    EXPECT_NEAR(d->vy, -speed * std::sin(rad(dir)), 1e-9);
    // Taken together the two checks tie the constants to each other: the splash lies at kGround,
    // so kDrops has to be exactly one more.
    EXPECT_EQ(d->depth, splash.depth + 1);
    EXPECT_EQ(d->depth, depth::kDrops);
    EXPECT_EQ(d->image_blend, splash.myColor);
    EXPECT_EQ(d->x, 300);
    EXPECT_EQ(d->y, 400);
    EXPECT_EQ(d->image_xscale, 1.5);
  }

  // The splash grows by a third of its size per step and is gone on its 4th.
  const int index = splash.image_index;
  // Copied now because the splash is gone by the end of the loop and must not be read after that.
  const double rotation = splash.rotation;
  redraw();
  // The first factor is the size before any step, and each step adds 0.165, which is 0.33 of the
  // starting half. For size 1.3 the scales are 0.65, 0.8645, 1.079 and 1.2935. The run at the end
  // of the fourth pass is the one that removes the splash.
  for (double factor : {0.5, 0.665, 0.83, 0.995}) {
    const Call* c = onlySprite("s_splashes");
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->xscale, factor * 1.3, 1e-9);
    EXPECT_NEAR(c->yscale, factor * 1.3, 1e-9);
    EXPECT_EQ(c->angle, rotation);
    EXPECT_EQ(c->color, (Color{10, 200, 30}));
    EXPECT_EQ(c->alpha, 1);
    EXPECT_EQ(g.world->count<o_splash_decoy>(), 0);
    g.run(1);
  }
  EXPECT_EQ(g.world->count<o_splash_egg>(), 0);
  // The stain appears in the same step that removes the splash, so there is no frame without
  // paint. Its alpha is still a full 1 here, which means it has not begun to fade in the step that
  // made it.
  auto* stain = g.first<o_splash_decoy>();
  ASSERT_NE(stain, nullptr);
  EXPECT_EQ(stain->x, 300);
  EXPECT_EQ(stain->y, 400);
  EXPECT_EQ(stain->depth, depth::kGround);
  EXPECT_EQ(stain->mySize, 1.3);
  EXPECT_EQ(stain->rotation, rotation);
  EXPECT_EQ(stain->image_index, index);
  EXPECT_EQ(stain->myValue, 26);
  EXPECT_EQ(stain->myColor, (Color{10, 200, 30}));
  EXPECT_EQ(stain->alpha, 1);
}

TEST_F(Effects, StainShowsItsValueFadesAndGoesAfterAHundredSteps) {
  auto& stain = make<o_splash_decoy>(200, 600);
  stain.mySize = 1.2;
  stain.rotation = 77;
  stain.image_index = 2;
  stain.myValue = 22;
  stain.myColor = {90, 10, 250};
  // The stain loses 0.01 of alpha per step, so 40 steps leave 0.6. The comparison allows a tiny
  // error because repeated subtraction of 0.01 is not exact in binary.
  g.run(40);
  EXPECT_NEAR(stain.alpha, 0.6, 1e-9);

  const Call* pic = onlySprite("s_splashes");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->subimage, 2);
  EXPECT_EQ(pic->xscale, 1.2);
  EXPECT_EQ(pic->angle, 77);
  EXPECT_EQ(pic->color, (Color{90, 10, 250}));
  EXPECT_NEAR(pic->alpha, 0.6, 1e-9);
  auto t = texts();
  ASSERT_EQ(t.size(), 1u);  // no shadow
  EXPECT_EQ(t[0]->name, "+22");
  EXPECT_EQ(t[0]->style.font, Font::font1);
  EXPECT_EQ(t[0]->color, kWhite);
  EXPECT_NEAR(t[0]->alpha, 0.6, 1e-9);
  // The text is centred by hand: the drawn x is the left edge, half the measured width left of the
  // stain, and y is 50 above it. Measuring with the recorded style keeps the check independent of
  // the font's real widths.
  const double w = g.canvas.measureText("+22", t[0]->style).width;
  EXPECT_DOUBLE_EQ(t[0]->x, 200 - w / 2);
  EXPECT_DOUBLE_EQ(t[0]->y, 550);

  // 40 and 59 make 99 steps, with 0.01 of alpha left; the hundredth removes the stain.
  g.run(59);
  EXPECT_TRUE(stain.alive());
  g.run(1);
  EXPECT_EQ(g.world->count<o_splash_decoy>(), 0);
}

TEST_F(Effects, DropSlowsShrinksAndFadesOverThirtyThreeStepsEvenWhilePaused) {
  g.state().pause = 1;
  auto& drop = make<o_drop>(100, 500, depth::kDrops);
  drop.vx = 60;
  drop.vy = -20;
  g.run(1);
  // The drop moves at its old speed first and then loses a quarter of it: 100 + 60 = 160, and only
  // then 60 * 0.75 = 45. Slowing before moving would put it at 145.
  EXPECT_EQ(drop.x, 160);
  EXPECT_EQ(drop.y, 480);
  EXPECT_EQ(drop.vx, 45);
  EXPECT_NEAR(drop.image_xscale, 1.49, 1e-12);
  EXPECT_NEAR(drop.image_alpha, 0.97, 1e-12);
  // With the first step this makes 32. Moves of 60, 45, 33.75 and so on form a geometric series
  // that tends to 60 / (1 - 0.75) = 240. Size falls by 0.01 per step, from 1.5 to 1.18, and alpha
  // by 0.03, from 1 to 0.04.
  g.run(31);
  ASSERT_TRUE(drop.alive());
  // Four times the initial speed in all, less the little left after 32 steps.
  EXPECT_NEAR(drop.x - 100, 240 * (1 - std::pow(0.75, 32)), 1e-6);
  EXPECT_NEAR(drop.image_xscale, 1.18, 1e-9);
  EXPECT_EQ(drop.image_xscale, drop.image_yscale);
  const Call* c = onlySprite("s_drop");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->subimage, drop.image_index);
  EXPECT_EQ(c->angle, drop.image_angle);
  EXPECT_NEAR(c->alpha, 1 - 32 * 0.03, 1e-9);
  // At 0.03 a step the alpha would still be 0.01 after this step, yet the drop is gone. Waiting
  // for alpha to reach zero would keep it for one step too many.
  g.run(1);
  EXPECT_EQ(g.world->count<o_drop>(), 0);
}

TEST_F(Effects, HalvesFlyOffAtFortyFiveDegreesToTheSwipeAndFallUnderGravityThree) {
  const struct {
    double swipe;
    int gameMode;
  } cases[] = {{0, 0}, {90, 1}, {200, 2}, {-30, 2}};
  // The game mode varies along with the swipe to show that the halves fall at 3 in all three
  // modes, unlike the balls, whose gravity depends on the mode.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.swipe);
    g.state().gameMode = c.gameMode;
    auto& h = make<o_half_disp>(400, 700, depth::kFlying);
    EXPECT_EQ(h.grav_y, 3);
    // The split reads mainRot, so it is set first. It is the swipe less 90, which puts half 1 at
    // mainRot + 135 and half 2 at mainRot + 45. For a swipe of 0 half 1 leaves at (14.14, -14.14),
    // up and right, and half 2 at (14.14, 14.14), down and right.
    h.mainRot = c.swipe - 90;
    h.h1pos_x = h.h2pos_x = 400;
    h.h1pos_y = h.h2pos_y = 700;
    g.world->call(h, o_half_disp::kSplit);
    EXPECT_NEAR(h.h1mov_x, 20 * std::cos(rad(c.swipe + 45)), 1e-9);
    EXPECT_NEAR(h.h1mov_y, -20 * std::sin(rad(c.swipe + 45)), 1e-9);
    EXPECT_NEAR(h.h2mov_x, 20 * std::cos(rad(c.swipe - 45)), 1e-9);
    EXPECT_NEAR(h.h2mov_y, -20 * std::sin(rad(c.swipe - 45)), 1e-9);
    EXPECT_EQ(h.angle1, h.mainRot);
    EXPECT_EQ(h.angle2, h.mainRot);
    // The ball's own velocity comes on top, as the ball adds it.
    h.h1mov_x += 4;
    h.h2mov_x += 4;
    h.h1mov_y += 25;
    h.h2mov_y += 25;
    // The steps change the velocities, so the starting values are kept for the sums below.
    const double v1x = h.h1mov_x, v1y = h.h1mov_y, v2x = h.h2mov_x, v2y = h.h2mov_y;
    // Each step moves the half and then adds 3 to its downward speed. The first move covers v and
    // the second v + 3, which gives 2v + 3 in position and v + 6 in speed. For a swipe of 0, v1y
    // is about 10.86 and half 1 ends near 724.72.
    g.run(2);
    EXPECT_NEAR(h.h1pos_x, 400 + 2 * v1x, 1e-9);
    EXPECT_NEAR(h.h1pos_y, 700 + 2 * v1y + 3, 1e-9);
    EXPECT_NEAR(h.h2pos_x, 400 + 2 * v2x, 1e-9);
    EXPECT_NEAR(h.h2pos_y, 700 + 2 * v2y + 3, 1e-9);
    EXPECT_NEAR(h.h1mov_y, v1y + 6, 1e-9);
    // The halves start at the same angle and turn 5 degrees per step in opposite directions.
    EXPECT_EQ(h.angle1, h.mainRot + 10);
    EXPECT_EQ(h.angle2, h.mainRot - 10);
    h.destroy();
  }
}

TEST_F(Effects, HalvesDrawThePatternAndGoOnceBothAreBelowThePlayArea) {
  g.state().ball_pattern = 7;
  auto& h = make<o_half_disp>(0, 0, depth::kFlying);
  // The limit grows with the size: 42 * 1.5 = 63, so a half counts as gone above 1363. Half 1 at
  // 1364 is past it from the start and half 2 at 1362 is not, which shows that one half alone does
  // not end the effect.
  h.mySize = 1.5;  // gone below 1300 + 63
  h.myColor = {1, 2, 3};
  h.h1pos_x = 100;
  h.h2pos_x = 200;
  h.h1pos_y = 1364;
  h.h2pos_y = 1362;
  h.angle1 = 30;
  h.angle2 = -60;
  redraw();
  // The pictures are crossed: half 1 is drawn with s_half2 and half 2 with s_half1. Swapping them
  // would show each piece at the other's place and angle.
  const Call* one = onlySprite("s_half2");
  const Call* two = onlySprite("s_half1");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->x, 100);
  EXPECT_EQ(one->angle, 30);
  EXPECT_EQ(two->x, 200);
  EXPECT_EQ(two->angle, -60);
  for (const Call* c : {one, two}) {
    EXPECT_EQ(c->subimage, 7);
    EXPECT_EQ(c->xscale, 1.5);
    EXPECT_EQ(c->color, (Color{1, 2, 3}));
    EXPECT_EQ(c->alpha, 1);
  }
  g.run(1);  // half 2 is still 1 unit short
  EXPECT_TRUE(h.alive());
  // No split was called, so half 2 starts at rest. The first step moves it by 0 and gives it speed
  // 3; this one takes it to 1365, past 1363.
  g.run(1);
  EXPECT_EQ(g.world->count<o_half_disp>(), 0);
}

TEST_F(Effects, BonusBurstGrowsForSixStepsAndShowsAScoreBonusValue) {
  auto& burst = make<o_splash_chicken>(300, 300);
  EXPECT_EQ(burst.mySize, 2.4);
  EXPECT_DOUBLE_EQ(burst.delay, 0.2);
  EXPECT_EQ(burst.myType, 0);
  EXPECT_EQ(burst.image_index, 0);
  EXPECT_EQ(burst.image_blend, kWhite);
  burst.sprite = &g.atlas.get("s_bonus");
  burst.mySize = 1.6;
  burst.myType = 500;
  burst.myValue = 500;
  burst.image_blend = {0, 0, 255};
  redraw();
  // The scale grows by 0.165 of the starting size per step, from 1.6 to 1.6 * 1.99 = 3.184 at k =
  // 6. The number on top keeps its scale of 0.8 throughout.
  for (int k = 0; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const Call* c = onlySprite("s_bonus");
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->xscale, 1.6 * (1 + 0.033 * k * 5), 1e-9);
    EXPECT_EQ(c->angle, 0);
    EXPECT_EQ(c->color, (Color{0, 0, 255}));
    auto t = texts();
    ASSERT_EQ(t.size(), 1u);  // black only
    EXPECT_EQ(t[0]->name, "500");
    EXPECT_EQ(t[0]->color, kBlack);
    EXPECT_EQ(t[0]->xscale, 0.8);
    // The text is placed by its unscaled size although it is drawn at 0.8, and is then shifted by
    // 15 and 5. Measuring with the recorded scale would give a different corner.
    TextStyle unscaled = t[0]->style;
    unscaled.xscale = unscaled.yscale = 1;
    const TextSize size = g.canvas.measureText("500", unscaled);
    EXPECT_DOUBLE_EQ(t[0]->x, 300 - size.width / 2 + 15);
    EXPECT_DOUBLE_EQ(t[0]->y, 300 - size.height / 2 + 5);
    // The last pass does not step, so the seventh step, which ends the burst, stays outside the
    // loop and can be checked apart.
    if (k < 6) g.run(1);
  }
  g.run(1);
  EXPECT_EQ(g.world->count<o_splash_chicken>(), 0);

  auto& star = make<o_splash_chicken>(300, 300);
  star.sprite = &g.atlas.get("s_bonus");
  // The number depends on myType and not on the value: type 500 shows it, type 1 draws the picture
  // alone.
  star.myType = 1;
  redraw();
  EXPECT_TRUE(texts().empty());
}

TEST_F(Effects, ExplosionOfABombGrowsFrom243To4617AndEndsOnItsSeventhStepWhilePaused) {
  Random replay = g.rng;
  g.state().pause = 1;  // a bomb pauses the game in the step it goes off
  auto& bum = make<o_bum>(384, 640, depth::kContinueButtons);
  EXPECT_EQ(bum.image_index, replay.irandom_range(0, 3));
  EXPECT_EQ(bum.mySize, 1);
  bum.mySize = 1.62;
  redraw();
  // The scale starts at 1.5 times the size, 1.62 * 1.5 = 2.43, and gains 0.225 times the size,
  // 0.3645, per step. Six steps bring it to 4.617.
  for (int k = 0; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const Call* c = onlySprite("s_bum");
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->xscale, 2.43 + 0.3645 * k, 1e-9);
    EXPECT_EQ(c->yscale, c->xscale);
    EXPECT_EQ(c->angle, 0);
    EXPECT_EQ(c->color, kWhite);
    EXPECT_EQ(c->alpha, 1);
    if (k < 6) g.run(1);
  }
  g.run(1);
  EXPECT_EQ(g.world->count<o_bum>(), 0);
}

TEST_F(Effects, ComboTextDrawsCountAndPointsWithAFiveUnitShadowAndFades) {
  const struct {
    int num;
    long long value;
    const char* count;
    const char* points;
  } cases[] = {{2, 100, "COMBO x2", "+100"}, {5, 1000, "COMBO x5", "+1000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    auto& combo = make<o_combo_decoy>(17, 900, depth::kFlying);  // its position plays no part
    EXPECT_EQ(combo.myValue, 100);
    EXPECT_EQ(combo.myNum, 0);
    combo.myNum = c.num;
    combo.myValue = c.value;
    // The text loses 0.02 of alpha per step, so 10 steps leave 0.8 and the fiftieth, reached
    // further down, ends it. Each case has to run its text out, or the next would find eight texts
    // instead of four.
    g.run(10);
    auto t = texts();
    ASSERT_EQ(t.size(), 4u);
    const struct {
      const char* text;
      double x, y;
      Color color;
    } expected[] = {{c.count, 379, 375, kBlack},
                    {c.count, 384, 380, kWhite},
                    {c.points, 379, 475, kBlack},
                    {c.points, 384, 480, kWhite}};
    // The index order is also the drawing order. Each black copy comes before its white text and 5
    // units up and to the left, so the white lies on top.
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(t[i]->name, expected[i].text);
      EXPECT_EQ(t[i]->x, expected[i].x);
      EXPECT_EQ(t[i]->y, expected[i].y);
      EXPECT_EQ(t[i]->color, expected[i].color);
      EXPECT_EQ(t[i]->style.font, Font::font2);
      EXPECT_EQ(t[i]->style.halign, HAlign::center);
      EXPECT_EQ(t[i]->style.valign, VAlign::top);
      EXPECT_NEAR(t[i]->alpha, 0.8, 1e-9);
    }
    g.run(39);
    EXPECT_TRUE(combo.alive());
    g.run(1);
    EXPECT_EQ(g.world->count<o_combo_decoy>(), 0);
  }
}

// While paused the drops and the explosion play out; everything else stands
// still and is still drawn.
TEST_F(Effects, PauseFreezesSplashStainHalvesBurstAndComboButNotDropsOrExplosions) {
  struct Case {
    const char* type;
    bool runs;
    // The lambdas below spell out Entity& as their return type. A deduced type would drop the
    // reference and try to return a copy of the entity.
    std::function<Entity&()> make;
    std::function<double(Entity&)> progress;  // a value that changes every running step
  };
  const std::vector<Case> cases = {
      {"o_splash_egg", false, [&]() -> Entity& { return make<o_splash_egg>(100, 100); },
       [](Entity& e) { return static_cast<o_splash_egg&>(e).delay; }},
      {"o_splash_decoy", false, [&]() -> Entity& { return make<o_splash_decoy>(200, 100); },
       [](Entity& e) { return static_cast<o_splash_decoy&>(e).alpha; }},
      {"o_half_disp", false,
       [&]() -> Entity& {
         auto& h = make<o_half_disp>(300, 100, depth::kFlying);
         // The split gives half 1 a vertical speed. A half at rest would not change its height in
         // one step, paused or not, and the check would prove nothing.
         h.split();
         return h;
       },
       [](Entity& e) { return static_cast<o_half_disp&>(e).h1pos_y; }},
      {"o_splash_chicken", false,
       [&]() -> Entity& {
         auto& b = make<o_splash_chicken>(400, 100);
         // The picture has to be set here because the test later looks for this burst among the
         // drawn sprites by name.
         b.sprite = &g.atlas.get("s_bonus");
         return b;
       },
       [](Entity& e) { return static_cast<o_splash_chicken&>(e).delay; }},
      {"o_combo_decoy", false, [&]() -> Entity& { return make<o_combo_decoy>(0, 0); },
       [](Entity& e) { return static_cast<o_combo_decoy&>(e).alpha; }},
      {"o_drop", true,
       [&]() -> Entity& {
         auto& d = make<o_drop>(500, 100, depth::kDrops);
         d.vx = 70;
         return d;
       },
       [](Entity& e) { return e.image_alpha; }},
      {"o_bum", true, [&]() -> Entity& { return make<o_bum>(600, 100, depth::kOverlay); },
       [](Entity& e) { return static_cast<o_bum&>(e).delay; }},
  };
  std::vector<Entity*> made;
  std::vector<double> before;
  for (const auto& c : cases) {
    made.push_back(&c.make());
    before.push_back(c.progress(*made.back()));
  }
  g.state().pause = 1;
  g.run(1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].type);
    if (cases[i].runs)
      EXPECT_NE(cases[i].progress(*made[i]), before[i]);
    else
      EXPECT_EQ(cases[i].progress(*made[i]), before[i]);
  }
  // Twice the stain's hundred steps and longer still for the other timed effects, so one that
  // ignored the pause could not survive.
  g.run(200);
  EXPECT_EQ(g.world->count<o_splash_decoy>(), 1);  // the splash never handed over
  const std::vector<Entity*> left = g.world->entities();
  // The finished effects are no longer in the world, so the saved pointers are compared by address
  // and never read through.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].type);
    const bool there = std::find(left.begin(), left.end(), made[i]) != left.end();
    EXPECT_EQ(there, !cases[i].runs);
  }
  // The frozen ones are still drawn.
  EXPECT_EQ(sprites("s_splashes").size(), 2u);
  // The splash and its stain share one picture, hence two of it above; one copy of each remaining
  // picture shows that no effect was doubled.
  EXPECT_EQ(sprites("s_half1").size(), 1u);
  // The burst keeps its default type 0 and adds no number, which is why it has no part in the text
  // count below.
  EXPECT_EQ(sprites("s_bonus").size(), 1u);
  EXPECT_EQ(texts().size(), 5u);  // the stain's value, the combo's four
}

TEST_F(Effects, ShadowDrawerDrawsBlackUnturnedCopiesOffsetByFifteen) {
  g.state().ball_pattern = 4;
  make<o_shadow_drawer>(0, 0);
  // The type exists only in this test, so its shadow shows that the drawer finds its subjects
  // through FlyingObject and not by a list of known types.
  auto& ball = make<TestFlyer>(250, 350, depth::kFlying);
  ball.sprite = &g.atlas.get("s_drop");
  ball.image_index = 9;
  ball.image_xscale = 1.3;
  ball.image_yscale = 1.4;
  ball.image_angle = 40;
  ball.image_blend = {200, 0, 0};
  auto& h = make<o_half_disp>(0, 0, depth::kFlying);
  h.mySize = 1.25;
  h.h1pos_x = 10;
  h.h1pos_y = 20;
  h.h2pos_x = 30;
  h.h2pos_y = 40;
  h.angle1 = 15;
  h.angle2 = -25;
  g.state().pause = 1;  // shadows are drawn every frame, frozen subjects or not
  // The pause keeps the halves from falling, so the positions can be compared exactly after three
  // steps.
  g.run(3);

  // A subject and its shadow use the same picture name, so the colour is what tells them apart.
  auto black = [&](const char* name) {
    std::vector<const Call*> out;
    for (const Call* c : sprites(name))
      if (c->color == kBlack) out.push_back(c);
    return out;
  };
  // Every copy sits 15 right and 15 down, as in 250 + 15 = 265. The flyer's shadow ignores its
  // angle of 40 and its frame 9 and is drawn at 0 and 0, while the halves' shadows keep their own
  // angles and the ball pattern.
  const struct {
    const char* picture;
    double x, y, xscale, yscale, angle;
    int subimage;
  } expected[] = {{"s_drop", 265, 365, 1.3, 1.4, 0, 0},
                  {"s_half2", 25, 35, 1.25, 1.25, 15, 4},
                  {"s_half1", 45, 55, 1.25, 1.25, -25, 4}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.picture);
    auto found = black(e.picture);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->x, e.x);
    EXPECT_EQ(found[0]->y, e.y);
    EXPECT_EQ(found[0]->xscale, e.xscale);
    EXPECT_EQ(found[0]->yscale, e.yscale);
    EXPECT_EQ(found[0]->angle, e.angle);
    EXPECT_EQ(found[0]->subimage, e.subimage);
    EXPECT_DOUBLE_EQ(found[0]->alpha, 0.7);
  }
}

TEST_F(Effects, StateDumpCarriesEveryNamedField) {
  const struct {
    std::function<Entity&()> make;
    std::vector<const char*> keys;
  } cases[] = {
      {[&]() -> Entity& { return make<o_splash_egg>(0, 0); },
       {"mySize", "myValue", "myColor", "image_index", "rotation", "delay"}},
      {[&]() -> Entity& { return make<o_splash_decoy>(0, 0); },
       {"mySize", "rotation", "image_index", "myValue", "myColor", "alpha"}},
      {[&]() -> Entity& { return make<o_drop>(0, 0); },
       {"vx", "vy", "image_index", "image_angle", "image_blend", "image_xscale", "image_alpha"}},
      {[&]() -> Entity& { return make<o_half_disp>(0, 0); },
       {"mainRot", "h1pos_x", "h1pos_y", "h2pos_x", "h2pos_y", "h1mov_x", "h1mov_y", "h2mov_x",
        "h2mov_y", "mySize", "myColor", "rot1", "rot2", "angle1", "angle2", "grav_y"}},
      {[&]() -> Entity& { return make<o_splash_chicken>(0, 0); },
       {"sprite", "image_index", "image_blend", "mySize", "myType", "myValue", "delay"}},
      {[&]() -> Entity& { return make<o_bum>(0, 0); }, {"mySize", "image_index", "delay"}},
      {[&]() -> Entity& { return make<o_combo_decoy>(0, 0); }, {"myValue", "myNum", "alpha"}},
  };
  for (const auto& c : cases) {
    Entity& e = c.make();
    SCOPED_TRACE(e.type());
    nlohmann::json out;
    writeFields(e, out);
    // Only the presence of each name is checked, not its value. Renaming or dropping a listed
    // field fails here; an additional field does not.
    for (const char* k : c.keys) EXPECT_TRUE(out.contains(k)) << k;
  }
}

}  // namespace
}  // namespace zel
