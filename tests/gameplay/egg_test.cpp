// Paint balls: creation, flight, loss, merging, slashing, drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "core/colours.h"
#include "gameplay/counters.h"
#include "gameplay/effects.h"
#include "gameplay/o_controler.h"
#include "gameplay/o_egg.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;

// Balls on the menu screen, where no controller throws waves.
class Balls : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(g.runUntilScreen("menu")); }

  // Creation draws a random size, colour and guard, and this overwrites them so a test knows its
  // numbers. The size goes into both scales too, because the two have to agree. The default delay
  // of 0 leaves the ball ready to merge in its first step.
  o_egg& ball(double x, double y, double size, Color c = kWhite, double delay = 0) {
    auto& b = g.world->create<o_egg>(x, y);
    b.mySize = b.image_xscale = b.image_yscale = size;
    b.color = c;
    b.delay = delay;
    b.depth = -50;
    return b;
  }
  // Removed balls are freed after their step, so they are checked by handle.
  bool alive(std::uint64_t id) const { return g.world->find(id) != nullptr; }

  test::TestGame g{17};
};

TEST_F(Balls, CreationDrawsSizeColourSpinAndGuard) {
  // The draws are random, so the test checks ranges over many balls instead of exact values. The
  // guard follows the size, from 1.12 * 1.2 = 1.344 up to just under 1.44 * 1.2 = 1.728.
  for (int i = 0; i < 300; ++i) {
    auto& b = g.world->create<o_egg>(0, 0);
    EXPECT_GE(b.mySize, 1.12);
    EXPECT_LT(b.mySize, 1.44);
    EXPECT_DOUBLE_EQ(b.delay, b.mySize * 1.2);
    EXPECT_GT(b.rotationInc, -10);
    EXPECT_LE(b.rotationInc, 10);
    EXPECT_TRUE(b.color.r >= 50 || b.color.g >= 50 || b.color.b >= 50);
    EXPECT_EQ(b.image_angle, 0);  // the spin only turns the drawing
    b.destroy();
  }
}

TEST(BallColour, ADarkColourGetsOneChannelRaisedTo100) {
  int bumped = 0;
  for (std::uint64_t seed = 0; seed < 20000; ++seed) {
    // Two generators with one seed: the first colour drawn by randomBallColor has to be the one
    // randomColor gives, so the plain draw shows what it started from.
    Random rng(seed);
    Random same(seed);
    const Color drawn = randomColor(same);
    const Color c = o_egg::randomBallColor(rng);
    if (drawn.r < 50 && drawn.g < 50 && drawn.b < 50) {
      ++bumped;
      // All three channels were below 50, so a 100 can only come from the raise, and the sum of
      // the three comparisons counts how many were raised.
      EXPECT_EQ((c.r == 100) + (c.g == 100) + (c.b == 100), 1);
    } else {
      EXPECT_EQ(c, drawn);
    }
  }
  // Dark colours are rare. With evenly spread channels about 50 * 50 * 50 in 256 * 256 * 256 are
  // dark, some 150 of 20000 seeds. Without this check the test could pass without having met one.
  EXPECT_GT(bumped, 0);
}

// The last case has twice the area of the one before, 2.036 being 1.44 times the root of 2, and
// its value doubles from 32 to 64. A merge of two equal balls therefore loses no points.
TEST(BallValue, GrowsWithTheSquareOfTheSize) {
  const std::pair<double, long long> cases[] = {{1.12, 19}, {1.2, 22},  {1.28, 25},
                                                {1.36, 28}, {1.44, 32}, {2.036, 64}};
  for (auto [size, value] : cases) EXPECT_EQ(o_egg::valueFor(size), value) << size;
}

TEST_F(Balls, FliesWithGravityByMode) {
  for (int mode : {kModeClassic, kModeKamikaze, kModeRush}) {
    g.state().gameMode = mode;
    auto& b = ball(300, 300, 1.2);
    b.moveVectorX = 2;
    b.moveVectorY = -30;
    b.rotationInc = 4;
    // The ball moves by its old speed, 300 - 30 = 270, before gravity changes it. Gravity is
    // scaled by size: 0.9 * 1.2 = 1.08 gives -28.92, and in rush mode 0.5 * 1.2 = 0.6 gives -29.4.
    g.run(1);
    EXPECT_DOUBLE_EQ(b.x, 302);
    EXPECT_DOUBLE_EQ(b.y, 270);
    EXPECT_DOUBLE_EQ(b.rotation, 4);
    EXPECT_DOUBLE_EQ(b.moveVectorY, -30 + (mode == kModeRush ? 0.5 : 0.9) * 1.2) << mode;
    b.destroy();
  }
}

// The cases sit right on the limits, which themselves still count as inside. A larger ball gets
// more room: 1040 is kept at size 1.5, though 1020.5 is lost at size 1. There is no upper limit,
// since a ball thrown high comes back.
TEST_F(Balls, IsLostOnlyPastTheFixedBounds) {
  const struct {
    double x, y, size;
    bool lost;
  } cases[] = {
      {1020, 500, 1, false}, {1020.5, 500, 1, true}, {1040, 500, 1.5, false},
      {-256, 500, 1, false}, {-256.5, 500, 1, true}, {400, 1360, 1, false},
      {400, 1361, 1, true},  {400, -5000, 1, false}, {400, 1420, 2.5, false},
  };
  for (const auto& c : cases) {
    auto& b = ball(c.x, c.y, c.size);
    // Taken before the step, as a lost ball is freed and must not be read afterwards.
    const auto id = b.seq();
    // Set anew for each case because a lost ball changes both lives and background. The drift
    // starts at 0.4 so that its reset shows: the step after the loss mixes at 0.005, not near 0.4.
    g.state().playerLives = 3;
    g.state().between_colors = 0.4;
    g.state().back_color1 = {0, 200, 0};
    g.run(1);
    EXPECT_EQ(!alive(id), c.lost) << c.x << "," << c.y << " size " << c.size;
    EXPECT_EQ(g.state().playerLives, c.lost ? 2 : 3);
    if (c.lost) {
      EXPECT_EQ(g.state().back_color1, (Color{255, 0, 0}));
      g.run(1);  // the drift shows red at its next step
      EXPECT_EQ(get_background_col(*g.world), mixColor({255, 0, 0}, g.state().back_color2, 0.005));
    } else {
      b.destroy();
    }
    g.run(1);
  }
}

TEST_F(Balls, MergeKeepsTheLargerAndAddsTheAreas) {
  auto& red = ball(400, 400, 1.44, {255, 0, 0});
  const auto blue = ball(405, 400, 1.44, {0, 0, 255}).seq();
  red.moveVectorX = 3;
  g.run(1);
  // Equal sizes: the ball whose handler runs first (the older one) survives.
  ASSERT_TRUE(alive(red.seq()));
  EXPECT_FALSE(alive(blue));
  // Areas add, so the new size is the root of the sum of squares: 1.44 and 1.44 give about 2.036.
  EXPECT_NEAR(red.mySize, std::sqrt(2 * 1.44 * 1.44), 1e-12);
  EXPECT_NEAR(red.image_xscale, red.mySize, 1e-12);
  // Equal balls do not mix half and half. The blue share matches 1.44 / (2.036 + 1.44) = 0.414,
  // the partner's size against the grown one, and 0.414 * 255 rounds to 106.
  EXPECT_EQ(red.color, (Color{149, 0, 106}));
  EXPECT_DOUBLE_EQ(red.moveVectorX, 3);  // the survivor keeps its flight
  EXPECT_EQ(o_egg::valueFor(red.mySize), 64);

  const auto big = ball(400, 400, 1.3).seq();
  // The younger ball is the larger here, so its survival shows that size decides before age does.
  auto& bigger = ball(400, 400, 3);
  red.destroy();
  g.run(1);
  EXPECT_FALSE(alive(big));  // the partner is larger, so it survives
  EXPECT_NEAR(bigger.mySize, std::sqrt(1.3 * 1.3 + 9), 1e-12);
}

TEST_F(Balls, NoMergeWhileEitherGuardRunsOrWhilePaused) {
  const auto a = ball(400, 400, 1.12, kWhite, 1.12 * 1.2).seq();
  const auto b = ball(400, 400, 1.44, kWhite, 1.44 * 1.2).seq();
  int steps = 0;
  // Both guards have to run out. At 0.033 a step the smaller ball's 1.344 is done after 41 steps,
  // but the pair waits for the other's 1.728. The limit of 100 ends the loop if they never merge.
  while (alive(a) && alive(b) && steps < 100) {
    for (auto* e : g.world->all<o_egg>()) {
      // Gravity pulls the larger ball down faster, so without this the two would drift apart and
      // the count would measure distance as well as guards.
      e->x = e->y = 400;  // keep them touching
      e->moveVectorY = 0;
    }
    g.run(1);
    ++steps;
  }
  EXPECT_EQ(steps, 53);  // 1.728 needs 53 steps to fall to 0 or below
  EXPECT_TRUE(alive(b));

  // Placed on the survivor with no guard left, this smaller ball would be absorbed in the first
  // step if the pause did not prevent it.
  auto& c = ball(400, 400, 1.2);
  g.state().pause = 1;
  g.run(5);
  EXPECT_TRUE(alive(c.seq()));
  g.state().pause = 0;
}

TEST_F(Balls, SlashBurstsIntoPaintScoresAndThrowsTheHalves) {
  g.world->goToScreen("game");
  g.run(1);
  auto* ctl = g.first<o_controler>();
  ctl->ballDelay = 1e9;
  auto& b = ball(300, 600, 1.36, {10, 200, 30});
  b.moveVectorX = 4;
  b.moveVectorY = -20;
  b.mainRot = 30;
  // Everything below happens inside this one call, with no step in between.
  g.world->call(b, FlyingObject::kSlash);
  EXPECT_FALSE(b.alive());
  auto* splash = g.first<o_splash_egg>();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->myValue, 28);
  EXPECT_EQ(splash->myColor, (Color{10, 200, 30}));
  EXPECT_EQ(g.world->count<o_drop>(), 8);
  auto* counter = g.first<o_score_increaser>();
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->myValue, 28);
  EXPECT_EQ(ctl->comboCount, 1);
  EXPECT_DOUBLE_EQ(ctl->comboDelay, 1);
  auto* halves = g.first<o_half_disp>();
  ASSERT_NE(halves, nullptr);
  EXPECT_DOUBLE_EQ(halves->mainRot, -60);
  EXPECT_EQ(halves->depth, -50);
  EXPECT_DOUBLE_EQ(halves->mySize, 1.36);
  // 20 units at mainRot + 135 (= 75 degrees), plus the ball's own velocity.
  const double r = 75 * M_PI / 180;
  // The sum is about 5.18 + 4 = 9.18 across and -19.32 - 20 = -39.32 down, so the half goes on
  // rising with the ball.
  EXPECT_NEAR(halves->h1mov_x, 20 * std::cos(r) + 4, 1e-9);
  EXPECT_NEAR(halves->h1mov_y, -20 * std::sin(r) - 20, 1e-9);
  ASSERT_EQ(g.sound.played.size(), 1u);
  EXPECT_TRUE(g.sound.played[0].starts_with("snd_slash"));

  g.state().sound = 0;
  auto& quiet = ball(300, 600, 1.2);
  g.world->call(quiet, FlyingObject::kSlash);
  // The count stays at 1 from the first slash, so this one was silent.
  EXPECT_EQ(g.sound.played.size(), 1u);

  g.state().pause = 1;
  auto& frozen = ball(300, 600, 1.2);
  g.world->call(frozen, FlyingObject::kSlash);
  EXPECT_TRUE(frozen.alive());
}

TEST_F(Balls, DrawsThePatternTurnedAndTheHaloStraight) {
  g.state().ball_pattern = 7;
  auto& b = ball(200, 300, 1.3, {1, 2, 3});
  b.rotation = 33;
  g.world->draw(g.canvas);
  std::vector<const RecordingCanvas::Call*> eggs;
  // Other balls may be on the menu, so the calls are narrowed to this ball's position.
  for (const auto* c : g.canvas.find(Kind::sprite, "s_egg"))
    if (c->x == 200 && c->y == 300) eggs.push_back(c);
  ASSERT_EQ(eggs.size(), 1u);
  EXPECT_EQ(eggs[0]->subimage, 7);
  EXPECT_DOUBLE_EQ(eggs[0]->angle, 33);
  EXPECT_DOUBLE_EQ(eggs[0]->xscale, 1.3);
  EXPECT_EQ(eggs[0]->color, (Color{1, 2, 3}));
  std::vector<const RecordingCanvas::Call*> halo;
  for (const auto* c : g.canvas.find(Kind::sprite, "s_egg_hallo"))
    if (c->x == 200 && c->y == 300) halo.push_back(c);
  ASSERT_EQ(halo.size(), 1u);
  EXPECT_DOUBLE_EQ(halo[0]->angle, 0);
  EXPECT_DOUBLE_EQ(halo[0]->alpha, 0.7);
  EXPECT_EQ(halo[0]->color, kWhite);
}

}  // namespace
}  // namespace zel
