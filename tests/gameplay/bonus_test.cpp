// Bonuses: the type odds, flight and leaving, what each type gives when
// slashed, drawing, and how a wave throws bonuses and bombs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "achievements/AS_progress.h"
#include "core/colours.h"
#include "gameplay/bursts.h"
#include "gameplay/counters.h"
#include "gameplay/effects.h"
#include "gameplay/o_bomb.h"
#include "gameplay/o_bonus.h"
#include "gameplay/o_controler.h"
#include "gameplay/o_egg.h"
#include "gameplay/wave.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;

// An active goal that starts from nothing. The maximum is far beyond the points a test earns, so
// it never completes and act_val simply adds up.
AS_record goal(int category) {
  return {{"category", category}, {"completed", 0}, {"active", 1},
          {"local", 0},           {"act_val", 0},   {"max", 1000000}};
}

// A run on the game screen with the waves held back, so only the bonuses a
// test makes are in play.
class Bonuses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g.runUntilScreen("menu"));
    newRun();
  }
  // A new run: the game screen (re)started, nothing pending from before.
  void newRun() {
    // A run already under way is restarted, otherwise the screen is changed; both take effect by
    // the step that follows, after which the controller has to be looked up again.
    if (g.world->screenName() == "game")
      g.world->restartScreen();
    else
      g.world->goToScreen("game");
    g.run(1);
    ctl = g.first<o_controler>();
    ASSERT_NE(ctl, nullptr);
    ctl->ballDelay = 1e9;
    // One goal for each kind of bonus plus one for the score, so a test can see both that the
    // right goal moved and that the others did not.
    g.state().AS_list = {goal(as_category::kLifeBonuses), goal(as_category::kScoreBonuses),
                         goal(as_category::kStarBonuses), goal(as_category::kScore)};
    g.sound.played.clear();
  }

  // Creation draws a random type, so it is overwritten here to make the test predictable. The
  // picture chosen at creation stays.
  o_bonus& bonus(double x, double y, int type) {
    auto& b = g.world->create<o_bonus>(x, y);
    b.myType = type;
    b.depth = -50;
    return b;
  }
  // Returns -1 for a category that is not in the list, which cannot be mistaken for a goal that
  // stands at 0.
  long long progress(int category) {
    for (const auto& rec : g.state().AS_list)
      if (rec["category"] == category) return rec["act_val"].get<long long>();
    return -1;
  }

  test::TestGame g{23};
  o_controler* ctl = nullptr;
};

TEST(BonusType, OddsAreHalfStarsAQuarterLivesAndAFifthOfTheRestEachValue) {
  const std::map<int, double> expected = {{o_bonus::kStar, 0.5}, {o_bonus::kLife, 0.25},
                                          {100, 0.05},           {250, 0.05},
                                          {500, 0.05},           {750, 0.05},
                                          {1000, 0.05}};
  // With this many draws the share of stars has a standard deviation of 0.0025, so the tolerance
  // of 0.015 is six of them; the rarer types vary less. The seeds are fixed, so the outcome is the
  // same on each run.
  constexpr int kDraws = 40000;
  for (std::uint64_t seed : {1u, 99u, 12345u}) {
    Random rng(seed);
    std::map<int, int> seen;
    for (int i = 0; i < kDraws; ++i) ++seen[o_bonus::drawType(rng)];
    // Catches a value outside the table, which the comparison of shares below would not look at. A
    // listed type that was never drawn counts as 0 there and fails.
    for (const auto& [type, n] : seen) EXPECT_TRUE(expected.count(type)) << "type " << type;
    // More than five standard deviations of room for every share.
    for (const auto& [type, p] : expected)
      EXPECT_NEAR(static_cast<double>(seen[type]) / kDraws, p, 0.015)
          << "type " << type << " seed " << seed;
  }
}

TEST_F(Bonuses, CreationSetsSizeGuardPictureColourAndType) {
  // An unusual pattern number, so that image_index can match it only by being taken from the state
  // at creation.
  g.state().ball_pattern = 9;
  // Colour and type are random, hence the many repeats. The sizes and the guard time, 1.2 * 1.6 =
  // 1.92, must be the same on all of them.
  for (int i = 0; i < 200; ++i) {
    auto& b = g.world->create<o_bonus>(0, 0);
    EXPECT_DOUBLE_EQ(b.mySize, 1.6);
    EXPECT_DOUBLE_EQ(b.image_xscale, 1.6);
    EXPECT_DOUBLE_EQ(b.image_yscale, 1.6);
    EXPECT_DOUBLE_EQ(b.delay, 1.2 * 1.6);
    EXPECT_EQ(b.sprite->name, "s_bonus_ball");
    EXPECT_EQ(b.image_index, 9);
    EXPECT_EQ(b.moveVectorX, 0);
    EXPECT_EQ(b.moveVectorY, 0);
    for (int ch : {b.color.r, b.color.g, b.color.b}) {
      EXPECT_GE(ch, 0);
      EXPECT_LE(ch, 255);
    }
    nlohmann::json dump;
    writeFields(b, dump);
    EXPECT_EQ(dump["myType"], b.myType);
    EXPECT_EQ(dump["mySize"], 1.6);
    b.destroy();
  }
}

TEST_F(Bonuses, FliesUnderTheSameGravityInEveryModeAndFreezesWhilePaused) {
  for (int mode : {kModeClassic, kModeKamikaze, kModeRush}) {
    g.state().gameMode = mode;
    auto& b = bonus(300, 300, o_bonus::kStar);
    b.moveVectorX = 2;
    b.moveVectorY = -30;
    // The move comes before gravity: y goes from 300 to 270 with the old speed, and only then does
    // the speed change from -30 to -28.56.
    g.run(1);
    EXPECT_DOUBLE_EQ(b.x, 302);
    EXPECT_DOUBLE_EQ(b.y, 270);
    EXPECT_DOUBLE_EQ(b.moveVectorY, -30 + 1.44) << mode;
    EXPECT_DOUBLE_EQ(b.delay, 1.92 - 0.033);

    g.state().pause = 1;
    // Neither the flight nor the guard time may advance under a pause, or a bonus would lose its
    // guard while the game stands still.
    g.run(3);
    EXPECT_DOUBLE_EQ(b.y, 270);
    EXPECT_DOUBLE_EQ(b.delay, 1.92 - 0.033);
    g.state().pause = 0;
    b.destroy();
  }
}

TEST_F(Bonuses, LeavesPastTheBallBoundsWithoutCostingAnything) {
  // The margin is 40 * 1.6 = 64.
  const struct {
    double x, y;
    bool gone;
  } cases[] = {
      {1044, 500, false}, {1044.5, 500, true}, {-280, 500, false},  {-280.5, 500, true},
      {400, 1384, false}, {400, 1385, true},   {400, -5000, false},
  };
  for (const auto& c : cases) {
    const auto id = bonus(c.x, c.y, 500).seq();
    g.run(1);
    EXPECT_EQ(g.world->find(id) == nullptr, c.gone) << c.x << "," << c.y;
    // A bonus that gets away costs no life, unlike what a player might fear, and the checks after
    // the loop show that it also gives no points, sound or burst.
    EXPECT_EQ(g.state().playerLives, 3);
    if (auto* b = g.world->find(id)) b->destroy();
    g.run(1);
  }
  EXPECT_TRUE(g.sound.played.empty());
  EXPECT_EQ(progress(as_category::kScoreBonuses), 0);
  EXPECT_EQ(g.world->count<o_splash_chicken>(), 0);
}

TEST_F(Bonuses, SlashGivesWhatTheTypeSays) {
  const struct {
    int type;
    int lives;
    const char* picture;
    int category;
    const char* sound;
    // A life is added at once, but points and stars are only handed to a counter object here,
    // which pays them out in later steps.
    long long score, stars;  // what the counters hold
  } cases[] = {
      {o_bonus::kLife, 4, "s_egg", as_category::kLifeBonuses, "snd_life", 0, 0},
      {o_bonus::kStar, 3, "NUXs_rate_button", as_category::kStarBonuses, "snd_star", 0, 1},
      {100, 3, "s_bonus", as_category::kScoreBonuses, "snd_bonus_score", 100, 0},
      {250, 3, "s_bonus", as_category::kScoreBonuses, "snd_bonus_score", 250, 0},
      {500, 3, "s_bonus", as_category::kScoreBonuses, "snd_bonus_score", 500, 0},
      {750, 3, "s_bonus", as_category::kScoreBonuses, "snd_bonus_score", 750, 0},
      {1000, 3, "s_bonus", as_category::kScoreBonuses, "snd_bonus_score", 1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // A new run for each row puts lives, counters, bursts and sounds back to their start, so the
    // expected values need not add up over the rows.
    newRun();
    auto& b = bonus(250, 640, c.type);
    b.mainRot = 77;
    g.world->call(b, FlyingObject::kSlash);
    // The bonus is dead as soon as the call returns, without waiting for a step.
    EXPECT_FALSE(b.alive());
    EXPECT_EQ(g.state().playerLives, c.lives);
    EXPECT_EQ(g.sound.played, std::vector<std::string>{c.sound});
    // A goal counts bonuses, not their worth: a slashed 750 adds 1 to the score bonuses. The score
    // goal is still 0, because no counter has run yet.
    for (int cat : {as_category::kLifeBonuses, as_category::kScoreBonuses,
                    as_category::kStarBonuses, as_category::kScore})
      EXPECT_EQ(progress(cat), cat == c.category ? 1 : 0) << "category " << cat;

    const auto bursts = g.world->all<o_splash_chicken>();
    // A star makes two bursts, the white one first and then a black one 1.5 times as large, 2.4
    // against 1.6. The other types make one.
    ASSERT_EQ(bursts.size(), c.type == o_bonus::kStar ? 2u : 1u);
    const o_splash_chicken& shown = *bursts[0];
    EXPECT_EQ(shown.sprite->name, c.picture);
    EXPECT_EQ(shown.image_index, 0);
    EXPECT_EQ(shown.image_blend, kWhite);
    EXPECT_DOUBLE_EQ(shown.mySize, 1.6);
    EXPECT_EQ(shown.myType, c.type);
    EXPECT_EQ(shown.myValue, c.score);  // what a score burst writes on itself
    EXPECT_EQ(shown.depth, 0);
    EXPECT_DOUBLE_EQ(shown.x, 250);
    EXPECT_DOUBLE_EQ(shown.y, 640);
    if (c.type == o_bonus::kStar) {
      const o_splash_chicken& dark = *bursts[1];
      EXPECT_EQ(dark.sprite->name, "NUXs_rate_button");
      EXPECT_EQ(dark.image_blend, kBlack);
      EXPECT_DOUBLE_EQ(dark.mySize, 2.4);
      EXPECT_EQ(dark.depth, 0);
    }

    const auto scores = g.world->all<o_score_increaser>();
    const auto stars = g.world->all<o_star_increaser>();
    // A counter is made only for an amount to pay, so a life leaves neither kind and a star leaves
    // no score counter.
    ASSERT_EQ(scores.size(), c.score ? 1u : 0u);
    ASSERT_EQ(stars.size(), c.stars ? 1u : 0u);
    if (c.score) {
      EXPECT_EQ(scores[0]->myValue, c.score);
    }
    if (c.stars) {
      EXPECT_EQ(stars[0]->myValue, c.stars);
    }

    // Nothing of a ball: no combo, halves, splash or drops.
    EXPECT_EQ(ctl->comboCount, 0);
    EXPECT_EQ(g.world->count<o_half_disp>(), 0);
    EXPECT_EQ(g.world->count<o_splash_egg>(), 0);
    EXPECT_EQ(g.world->count<o_drop>(), 0);

    // The counters feed in from their first step: the star at once, the
    // points reported whole to the score category.
    g.run(1);
    EXPECT_EQ(g.state().game_stars, c.stars);
    // The goal receives the full amount on the counter's first step, for example 1000 at once.
    EXPECT_EQ(progress(as_category::kScore), c.score);
  }
}

// Starting from 3 lives, four life bonuses give 7, with no upper limit in the way. The switch
// silences the sound and nothing else.
TEST_F(Bonuses, LivesGrowWithoutLimitAndSoundFollowsTheSwitch) {
  g.state().sound = 0;
  for (int i = 0; i < 4; ++i) g.world->call(bonus(100, 100, o_bonus::kLife), FlyingObject::kSlash);
  EXPECT_EQ(g.state().playerLives, 7);
  EXPECT_EQ(progress(as_category::kLifeBonuses), 4);
  EXPECT_TRUE(g.sound.played.empty());
}

TEST_F(Bonuses, SlashDoesNothingWhilePaused) {
  g.state().pause = 1;
  // One type from each branch of the slash: a life, a star and a score value. The bonus has to
  // survive as well, so it can still be slashed once the pause ends.
  for (int type : {o_bonus::kLife, o_bonus::kStar, 750}) {
    auto& b = bonus(100, 100, type);
    g.world->call(b, FlyingObject::kSlash);
    EXPECT_TRUE(b.alive());
  }
  EXPECT_EQ(g.state().playerLives, 3);
  EXPECT_EQ(g.world->count<o_splash_chicken>(), 0);
  EXPECT_EQ(g.world->count<o_score_increaser>(), 0);
  EXPECT_EQ(g.world->count<o_star_increaser>(), 0);
  EXPECT_TRUE(g.sound.played.empty());
}

TEST_F(Bonuses, DrawsThePatternTheMarkAndTheHaloLast) {
  g.state().ball_pattern = 4;
  const Color tint{200, 100, 51};
  // A life shows two halos: a small one that belongs to the egg mark, then the large one around
  // the whole bonus. The star and the number have only the large one.
  const struct {
    int type;
    std::vector<std::string> calls;  // in order; text calls by their text
  } cases[] = {
      {o_bonus::kLife, {"s_bonus_ball", "s_egg", "s_egg", "s_egg_hallo", "s_egg_hallo"}},
      {o_bonus::kStar, {"s_bonus_ball", "NUXs_rate_button", "NUXs_rate_button", "s_egg_hallo"}},
      {250, {"s_bonus_ball", "250", "250", "s_egg_hallo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto& b = bonus(300, 500, c.type);
    // Replaces the random colour, so the darkened tint can be compared exactly.
    b.color = tint;
    g.canvas.calls.clear();
    b.onDraw(g.canvas);
    std::vector<std::string> names;
    for (const auto& call : g.canvas.calls) names.push_back(call.name);
    ASSERT_EQ(names, c.calls);
    const auto& calls = g.canvas.calls;

    const auto& own = calls.front();
    EXPECT_EQ(own.subimage, 4);
    EXPECT_DOUBLE_EQ(own.xscale, 1.6);
    EXPECT_DOUBLE_EQ(own.yscale, 1.6);
    EXPECT_DOUBLE_EQ(own.angle, 0);
    // The darkening is applied while drawing; the bonus keeps its own colour unchanged.
    EXPECT_EQ(own.color, NUX_darken_color(tint, 0.4));
    EXPECT_DOUBLE_EQ(own.alpha, 1);

    // The mark: a black copy at (-3, -3), then the white one.
    const auto& shadow = calls[1];
    const auto& mark = calls[2];
    EXPECT_EQ(shadow.kind, mark.kind);
    EXPECT_DOUBLE_EQ(shadow.x, mark.x - 3);
    EXPECT_DOUBLE_EQ(shadow.y, mark.y - 3);
    // A text call carries its colour in the style and a sprite call in the call itself, so the
    // place to look depends on the kind of mark.
    EXPECT_EQ(mark.kind == Kind::text ? shadow.style.color : shadow.color, kBlack);
    EXPECT_EQ(mark.kind == Kind::text ? mark.style.color : mark.color, kWhite);
    if (c.type == o_bonus::kLife) {
      EXPECT_DOUBLE_EQ(mark.xscale, 0.7);
      EXPECT_DOUBLE_EQ(calls[3].xscale, 0.7);
      EXPECT_EQ(calls[3].color, kWhite);
    } else if (c.type == o_bonus::kStar) {
      EXPECT_DOUBLE_EQ(mark.xscale, 1.3);
      EXPECT_EQ(mark.subimage, 0);
    } else {
      EXPECT_EQ(mark.style.font, Font::font1);
      EXPECT_DOUBLE_EQ(mark.style.xscale, 0.8);
      // Measured with the recorded style, because font and scale change the size. The number is
      // centred and then shifted by (15, 5): a text 60 wide and 40 high would start at (285, 485).
      const TextSize size = g.canvas.measureText("250", mark.style);
      EXPECT_DOUBLE_EQ(mark.x, 300 - size.width / 2 + 15);
      EXPECT_DOUBLE_EQ(mark.y, 500 - size.height / 2 + 5);
    }

    const auto& halo = calls.back();
    EXPECT_DOUBLE_EQ(halo.xscale, 1.6);
    EXPECT_EQ(halo.color, kWhite);
    EXPECT_DOUBLE_EQ(halo.alpha, 1);
    b.destroy();
  }
}

TEST_F(Bonuses, AWaveThrowsBonusesAndBombsWithTheirVelocities) {
  for (int mode : {kModeClassic, kModeRush}) {
    SCOPED_TRACE(mode);
    Random rng(5);
    // Sixty items and four bombs. The bombs come on top of the sixty, which are shared between
    // balls and bonuses by chance, so only their sum is checked.
    throwWaveItems(*g.game, rng, Wave{mode, 60, 4});
    const auto bonuses = g.world->all<o_bonus>();
    // Without at least one bonus the loop below would check nothing and still pass.
    ASSERT_FALSE(bonuses.empty());
    EXPECT_EQ(static_cast<int>(bonuses.size() + g.world->all<o_egg>().size()), 60);
    for (const o_bonus* b : bonuses) {
      EXPECT_EQ(b->depth, -50);
      // In rush mode items start above the canvas and fall, with x kept 50 units from either side
      // of the 768 wide canvas. Otherwise they start below it at 1300 and need an upward, negative
      // speed to come into view.
      if (mode == kModeRush) {
        EXPECT_DOUBLE_EQ(b->y, -100);
        EXPECT_GE(b->x, 50);
        EXPECT_LE(b->x, 718);
        EXPECT_GE(b->moveVectorY, 15);
        EXPECT_LT(b->moveVectorY, 30);
      } else {
        EXPECT_DOUBLE_EQ(b->y, 1300);
        EXPECT_LE(b->moveVectorY, -35);
        EXPECT_GT(b->moveVectorY, -55);
      }
    }
    const auto bombs = g.world->all<o_bomb>();
    ASSERT_EQ(bombs.size(), 4u);
    for (const o_bomb* b : bombs) {
      // Bombs come up from below in every mode.
      EXPECT_EQ(b->depth, -50);
      EXPECT_DOUBLE_EQ(b->y, 1300);
      EXPECT_LE(b->moveVectorY, -35);
    }
    // Clears the whole wave, bombs included, and runs a step so the counts of the next mode cover
    // only its own items.
    for (FlyingObject* f : g.world->all<FlyingObject>()) f->destroy();
    g.run(1);
  }
}

}  // namespace
}  // namespace zel
