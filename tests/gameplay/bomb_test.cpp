// Bombs: flight and spin, leaving the play area, going off slashed or
// touched, the end of the run they cause, and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "achievements/AS_progress.h"
#include "dialogs/o_dialog_continue.h"
#include "dialogs/o_dialog_over.h"
#include "gameplay/bursts.h"
#include "gameplay/o_bomb.h"
#include "gameplay/o_controler.h"
#include "gameplay/o_egg.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;

// A run on the game screen with the waves held back.
class Bombs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g.runUntilScreen("menu"));
    newRun();
  }
  // Works from the menu and from a run already under way, so a test can call it between cases. The
  // step after the change lets the new screen come up before its controller is looked up again; a
  // pointer from the former run must not be reused.
  void newRun() {
    if (g.world->screenName() == "game")
      g.world->restartScreen();
    else
      g.world->goToScreen("game");
    g.run(1);
    ctl = g.first<o_controler>();
    ASSERT_NE(ctl, nullptr);
    // A delay this long keeps waves from being thrown during a test, so the only flying objects
    // are those the test creates.
    ctl->ballDelay = 1e9;
    // The list is replaced by one active goal for slashed bombs. Its maximum of 1000 is far above
    // what a test reaches, so act_val serves as a plain counter.
    g.state().AS_list = {{{"category", as_category::kBombsSlashed},
                          {"completed", 0},
                          {"active", 1},
                          {"local", 0},
                          {"act_val", 0},
                          {"max", 1000}}};
    g.sound.played.clear();
  }

  // Sets the depth a wave gives its bombs. The reference is good only while the bomb exists, so
  // tests that expect it to go keep its seq() and look it up with find().
  o_bomb& bomb(double x, double y) {
    auto& b = g.world->create<o_bomb>(x, y);
    b.depth = -50;
    return b;
  }
  // Counts slashed bombs only; one set off by a touch leaves it at 0.
  long long exploded() { return g.state().AS_list[0]["act_val"].get<long long>(); }
  int bums() const { return g.world->count<o_bum>(); }
  // Adds both kinds of dialog, for tests that care that the run ended once but not which dialog
  // the stars led to.
  int dialogs() const {
    return g.world->count<o_dialog_continue>() + g.world->count<o_dialog_over>();
  }

  test::TestGame g{31};
  o_controler* ctl = nullptr;
};

// Creation draws the spin at random, so it is repeated 300 times to test the range, which excludes
// -10 and includes 10. The guard time is 1.2 times the size: 1.2 * 1.62 = 1.944.
TEST_F(Bombs, CreationSetsSizeColourSpinAndGuard) {
  for (int i = 0; i < 300; ++i) {
    auto& b = g.world->create<o_bomb>(0, 0);
    EXPECT_DOUBLE_EQ(b.mySize, 1.62);
    EXPECT_DOUBLE_EQ(b.image_xscale, 1.62);
    EXPECT_EQ(b.color, kBlack);
    EXPECT_GT(b.rotation, -10);
    EXPECT_LE(b.rotation, 10);
    EXPECT_EQ(b.drawAngle, 0);
    EXPECT_DOUBLE_EQ(b.delay, 1.2 * 1.62);
    EXPECT_EQ(b.sprite->name, "s_bomb");
    nlohmann::json dump;
    writeFields(b, dump);
    EXPECT_EQ(dump["rotation"], b.rotation);
    EXPECT_TRUE(dump.contains("drawAngle"));
    b.destroy();
  }
}

TEST_F(Bombs, FliesAndSpinsUnlessPaused) {
  for (int mode : {kModeClassic, kModeKamikaze, kModeRush}) {
    g.state().gameMode = mode;
    auto& b = bomb(300, 300);
    b.moveVectorX = -2;
    b.moveVectorY = -30;
    b.rotation = 7;
    g.run(2);
    EXPECT_DOUBLE_EQ(b.x, 296);
    EXPECT_DOUBLE_EQ(b.y, 300 - 30 - 30 + 1.458);
    EXPECT_DOUBLE_EQ(b.moveVectorY, -30 + 2 * 1.458) << mode;
    EXPECT_DOUBLE_EQ(b.drawAngle, 14);
    EXPECT_EQ(b.image_angle, 0);  // the spin turns the picture, not the box
    EXPECT_DOUBLE_EQ(b.delay, 1.944 - 2 * 0.033);

    // A pause has to freeze spin and position alike, and is lifted again so the next mode can fly.
    g.state().pause = 1;
    g.run(3);
    EXPECT_DOUBLE_EQ(b.drawAngle, 14);
    EXPECT_DOUBLE_EQ(b.x, 296);
    g.state().pause = 0;
    b.destroy();
  }
}

TEST_F(Bombs, AreDroppedOutOfPlayByTheBonusBounds) {
  // The margin is 40 * 1.62 = 64.8; above the canvas a bomb stays.
  const struct {
    double x, y;
    bool gone;
  } cases[] = {
      {1044.7, 500, false}, {1044.9, 500, true}, {-280.7, 500, false}, {-280.9, 500, true},
      {400, 1384.7, false}, {400, 1384.9, true}, {400, -5000, false},
  };
  for (const auto& c : cases) {
    const auto id = bomb(c.x, c.y).seq();
    g.run(1);
    EXPECT_EQ(g.world->find(id) == nullptr, c.gone) << c.x << "," << c.y;
    // Survivors are removed and a step is run, so no bomb is left over for the next case.
    if (auto* b = g.world->find(id)) b->destroy();
    g.run(1);
  }

  // A bomb that nobody slashes comes up, falls back and is dropped for good,
  // without ending anything.
  auto& thrown = bomb(384, 1300);
  // At this speed the bomb climbs to about y 583 after 31 steps and passes the lower limit of
  // 1384.8 on step 65, so 200 steps leave ample room and only keep a failure from looping forever.
  thrown.moveVectorY = -45;
  const auto id = thrown.seq();
  int steps = 0;
  while (g.world->find(id) && steps < 200) {
    g.run(1);
    ++steps;
  }
  EXPECT_LT(steps, 200);
  EXPECT_EQ(g.state().pause, 0);
  EXPECT_EQ(bums(), 0);
  EXPECT_EQ(dialogs(), 0);
  EXPECT_EQ(exploded(), 0);
}

// Any bomb ends the run, even with lives to spare. The stars choose the dialog: at a cost of 5,
// five stars offer to continue and four do not. The way it went off decides the burst's depth,
// -200 for a slash and -100 for a touch, and whether the goal counts it.
TEST_F(Bombs, GoingOffEndsTheRunByHowAndByStars) {
  const struct {
    const char* name;
    bool slashed;
    long long stars;
    int lives;
    int sound;
    int bumDepth;
    long long reported;
    bool continues;
  } cases[] = {
      {"slashed, stars cover the cost", true, 5, 3, 1, -200, 1, true},
      {"slashed, one star short", true, 4, 3, 1, -200, 1, false},
      {"touched, stars cover the cost", false, 5, 3, 1, -100, 0, true},
      {"touched, one star short", false, 4, 3, 1, -100, 0, false},
      {"touched with lives to spare", false, 0, 5, 1, -100, 0, false},
      {"slashed with the sound off", true, 40, 3, 0, -200, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    newRun();
    // The star counts in the table are built around this cost, so a changed cost stops the test
    // here instead of failing later without a clear reason.
    ASSERT_EQ(g.state().continue_cost, 5);
    g.state().num_stars = c.stars;
    g.state().playerLives = c.lives;
    g.state().sound = c.sound;
    const auto id = bomb(420, 700).seq();
    if (c.slashed) {
      // A slash is sent straight to the bomb as an event, while a touch needs a real press and a
      // step in which the bomb can notice it.
      g.world->call(*g.world->find(id), FlyingObject::kSlash);
    } else {
      g.press(420, 700);
      g.run(1);
      g.release();
    }
    EXPECT_EQ(g.world->find(id), nullptr);
    EXPECT_EQ(g.state().pause, 1);
    EXPECT_EQ(exploded(), c.reported);
    const auto booms = g.world->all<o_bum>();
    ASSERT_EQ(booms.size(), 1u);
    EXPECT_EQ(booms[0]->depth, c.bumDepth);
    EXPECT_DOUBLE_EQ(booms[0]->mySize, 1.62);
    EXPECT_DOUBLE_EQ(booms[0]->x, 420);
    EXPECT_DOUBLE_EQ(booms[0]->y, 700);
    // With the sound off the bomb still goes off in full; only the list of played sounds stays
    // empty.
    EXPECT_EQ(g.sound.played,
              c.sound ? std::vector<std::string>{"snd_bum"} : std::vector<std::string>{});
    EXPECT_EQ(g.world->count<o_dialog_continue>(), c.continues ? 1 : 0);
    EXPECT_EQ(g.world->count<o_dialog_over>(), c.continues ? 0 : 1);
    g.state().sound = 1;
  }
}

TEST_F(Bombs, AFingerHeldStillSetsOffABombThatFliesUnderIt) {
  // The press is used up in a step without bombs, so what sets the bomb off later is the finger
  // being down, not a fresh press.
  g.press(600, 300);
  g.run(1);
  auto& b = bomb(600, 300);
  const auto id = b.seq();
  g.run(1);
  EXPECT_EQ(g.world->find(id), nullptr);
  ASSERT_EQ(bums(), 1);
  EXPECT_EQ(g.first<o_bum>()->depth, -100);  // a touch, not a slash
  EXPECT_EQ(exploded(), 0);
  EXPECT_EQ(dialogs(), 1);
}

// Tries both ways of setting a bomb off, the slash event and the finger, since either has to check
// the pause by itself.
TEST_F(Bombs, NothingGoesOffWhilePaused) {
  g.state().pause = 1;
  auto& slashed = bomb(200, 400);
  const auto slashedId = slashed.seq();
  const auto touchedId = bomb(500, 400).seq();
  g.world->call(slashed, FlyingObject::kSlash);
  g.press(500, 400);
  g.run(2);
  EXPECT_NE(g.world->find(slashedId), nullptr);
  EXPECT_NE(g.world->find(touchedId), nullptr);
  EXPECT_EQ(bums(), 0);
  EXPECT_EQ(dialogs(), 0);
  EXPECT_TRUE(g.sound.played.empty());
}

TEST_F(Bombs, ASecondBombInTheSameStepDoesNothing) {
  // Two bombs under one touch.
  const auto a = bomb(300, 500).seq();
  const auto b = bomb(300, 500).seq();
  g.press(300, 500);
  g.run(1);
  // Exactly one of the two must be gone; which one is left open, so the test does not depend on
  // the order in which they are stepped. The first to go off pauses the game, and the pause
  // protects the other.
  EXPECT_EQ((g.world->find(a) == nullptr) + (g.world->find(b) == nullptr), 1);
  EXPECT_EQ(bums(), 1);
  EXPECT_EQ(dialogs(), 1);
  EXPECT_EQ(g.sound.played, std::vector<std::string>{"snd_bum"});

  // One swipe across two bombs and a ball: the first bomb ends the run, the
  // later samples of the step slash nothing.
  g.release();
  // Starts afresh, so the bursts, dialogs and sounds of the first half are not counted again.
  newRun();
  const auto first = bomb(300, 600).seq();
  const auto second = bomb(400, 600).seq();
  // The ball lies within the swipe, so it would be cut if the run had not ended at the first bomb.
  auto& ball = g.world->create<o_egg>(470, 600);
  ball.depth = -50;
  const auto ballId = ball.seq();
  g.press(100, 600);
  g.run(1);
  // A single move from x 100 to 520 makes the whole swipe fall into one step. It meets the bombs
  // at 300 and 400 and then the ball at 470, in that order.
  g.world->queueInput({InputEvent::Kind::move, 520, 600});
  g.run(1);
  EXPECT_EQ(g.world->find(first), nullptr);
  EXPECT_NE(g.world->find(second), nullptr);
  EXPECT_NE(g.world->find(ballId), nullptr);
  ASSERT_EQ(bums(), 1);
  // This depth shows that the swipe counted as a slash and not as a finger resting on the bomb.
  EXPECT_EQ(g.first<o_bum>()->depth, -200);
  EXPECT_EQ(exploded(), 1);
  EXPECT_EQ(dialogs(), 1);
}

TEST_F(Bombs, DrawsBodyHaloFuseAndFlickeringSparksWithoutChangingTheGame) {
  auto& b = bomb(300, 400);
  b.drawAngle = 30;
  const double rad = std::numbers::pi / 180;
  // A copy of the generator from before drawing. If drawing took even one number from the game's
  // generator, runs with the same seed would depend on how many frames were drawn.
  const Random gameplay = g.rng;
  std::vector<double> firstScales;
  for (int frame = 0; frame < 2; ++frame) {
    g.state().pause = frame;  // the sparks flicker also while paused
    g.canvas.calls.clear();
    b.onDraw(g.canvas);
    const auto& calls = g.canvas.calls;
    ASSERT_EQ(calls.size(), 3u + o_bomb::kSparks);

    EXPECT_EQ(calls[0].name, "s_bomb");
    EXPECT_DOUBLE_EQ(calls[0].angle, 30);
    EXPECT_DOUBLE_EQ(calls[0].xscale, 1.62);
    EXPECT_EQ(calls[0].color, kBlack);
    EXPECT_DOUBLE_EQ(calls[0].alpha, 1);

    EXPECT_EQ(calls[1].name, "s_bomb_hallo");
    EXPECT_DOUBLE_EQ(calls[1].angle, 0);
    EXPECT_DOUBLE_EQ(calls[1].xscale, 1.62);
    EXPECT_EQ(calls[1].color, kWhite);
    EXPECT_DOUBLE_EQ(calls[1].alpha, 0.7);

    EXPECT_EQ(calls[2].name, "s_lont");
    // The fuse sits 60 units from the centre in the direction of the picture's angle: at 30
    // degrees about (351.96, 370). The sine is subtracted because y grows downwards.
    EXPECT_NEAR(calls[2].x, 300 + 60 * std::cos(30 * rad), 1e-9);
    EXPECT_NEAR(calls[2].y, 400 - 60 * std::sin(30 * rad), 1e-9);
    EXPECT_DOUBLE_EQ(calls[2].angle, 30 - 65);
    EXPECT_DOUBLE_EQ(calls[2].xscale, 1.62);
    EXPECT_EQ(calls[2].color, kWhite);

    std::vector<double> scales;
    for (std::size_t i = 3; i < calls.size(); ++i) {
      const auto& spark = calls[i];
      EXPECT_EQ(spark.name, "s_ignite");
      // The sparks sit further out, 142.5 units away at 15 degrees, which is about (437.64,
      // 363.12).
      EXPECT_NEAR(spark.x, 300 + 142.5 * std::cos(15 * rad), 1e-9);
      EXPECT_NEAR(spark.y, 400 - 142.5 * std::sin(15 * rad), 1e-9);
      // Width and height are checked separately, because a spark may be stretched differently in
      // the two directions.
      for (double s : {spark.xscale, spark.yscale}) {
        EXPECT_GE(s, 0.2);
        EXPECT_LT(s, 1.4);
        scales.push_back(s);
      }
      EXPECT_EQ(spark.angle, std::floor(spark.angle));
      EXPECT_GE(spark.angle, 0);
      EXPECT_LE(spark.angle, 360);
      EXPECT_EQ(spark.color, kWhite);
    }
    // The second frame must differ from the first, which proves that the scales are drawn anew at
    // drawing time, even under the pause.
    if (frame == 0)
      firstScales = scales;
    else
      EXPECT_NE(scales, firstScales);
  }
  // Drawing moved neither the bomb nor the game's own draws.
  EXPECT_DOUBLE_EQ(b.drawAngle, 30);
  EXPECT_DOUBLE_EQ(b.x, 300);
  // Both generators are copied before a number is taken, so the comparison itself leaves the
  // game's sequence where it was.
  Random after = g.rng;
  Random before = gameplay;
  EXPECT_EQ(after.next(), before.next());
}

}  // namespace
}  // namespace zel
