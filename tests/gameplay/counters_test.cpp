// Score and star counters: the chunks they feed, their pulses and reports,
// absorption by the end-of-run dialogs, and the flying stars of a reward.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "achievements/AS_controler.h"
#include "core/depths.h"
#include "core/rules.h"
#include "gameplay/counters.h"
#include "gameplay/o_controler.h"
#include "support/test_world.h"

namespace zel {
namespace {

using Kind = RecordingCanvas::Call::Kind;

// A run of `count` chunks of `size`.
struct Chunks {
  // Points or stars moved in a single step.
  long long size;
  int count;
};

// Flattens the runs into one entry per step, in order, so entry i is the chunk expected in step i
// + 1: {{10, 1}, {1, 1}} becomes 10, 1.
std::vector<long long> expand(const std::vector<Chunks>& runs) {
  std::vector<long long> out;
  for (const Chunks& r : runs) out.insert(out.end(), r.count, r.size);
  return out;
}

// The rise of score_scale expected from one chunk. Every size other than 1 and 10 gives 0.5; in
// these tests that is 100.
double scorePulse(long long chunk) {
  return chunk == 1 ? 0.2 : chunk == 10 ? 0.3 : 0.5;
}

// An active, uncompleted goal in category 8, the one score counters report to. Its max is far
// above the values used here, so progress stays readable as a plain sum in act_val.
AS_record scoreGoal(long long act_val = 0) {
  return {{"category", 8}, {"completed", 0},     {"active", 1},
          {"local", 0},    {"act_val", act_val}, {"max", 1000000}};
}

// Counts since the game was created, so a caller takes the difference around a step.
long long starSounds(const test::TestGame& g) {
  return std::count(g.sound.played.begin(), g.sound.played.end(), std::string("snd_star"));
}

// A run on the game screen, held by the pause: the controller stands still
// (no waves, no end of run) while the counters go on.
class Counters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before the first run, and the pause only once the screen and its controller are
    // up.
    g.game->startScreen = "game";
    ASSERT_TRUE(g.runUntilScreen("game"));
    ctl = g.first<o_controler>();
    ASSERT_NE(ctl, nullptr);
    g.state().pause = 1;
  }
  template <class T>
  T& counter(long long value, double x = 300, double y = 400) {
    // The value is given after creation, so it has to be in place before the next step: a counter
    // still at zero ends there. The returned reference is good only while the counter lives.
    auto& c = g.world->create<T>(x, y);
    c.myValue = value;
    return c;
  }
  // One step with both pulses reset to rest, so the step's bump is what the
  // counters added (the controller's decay leaves a resting pulse alone).
  void step() {
    ctl->score_scale = 1;
    ctl->star_scale = 1;
    g.run(1);
  }
  test::TestGame g;
  o_controler* ctl = nullptr;
};

// The values sit around the points where the chunk size changes: 100 goes while more than 100 is
// left, 10 while more than 10 is left, then 1. So 250 goes 150, 50, then by tens to 10, then by
// ones, 16 steps in all.
TEST_F(Counters, ScoreCounterMovesOneChunkPerStepAndReportsTheWholeValueOnce) {
  const struct {
    long long value;
    std::vector<Chunks> chunks;
  } cases[] = {
      {10, {{1, 10}}},
      {11, {{10, 1}, {1, 1}}},
      {100, {{10, 9}, {1, 10}}},  // at 10 the single points take over
      {101, {{100, 1}, {1, 1}}},
      {110, {{100, 1}, {1, 10}}},
      {250, {{100, 2}, {10, 4}, {1, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The game is shared by all cases, so score and goal start afresh for each.
    g.state().playerScore = 0;
    g.state().AS_list = {scoreGoal()};
    counter<o_score_increaser>(c.value);
    const auto expected = expand(c.chunks);
    double pulseSum = 0;
    double expectedPulseSum = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const long long before = g.state().playerScore;
      step();
      EXPECT_EQ(g.state().playerScore - before, expected[i]) << "step " << i + 1;
      EXPECT_NEAR(ctl->score_scale - 1, scorePulse(expected[i]), 1e-9) << "step " << i + 1;
      // The goal holds the whole value from the first step on, while the score is still climbing
      // chunk by chunk.
      EXPECT_EQ(g.state().AS_list[0]["act_val"], c.value) << "step " << i + 1;
      pulseSum += ctl->score_scale - 1;
      expectedPulseSum += scorePulse(expected[i]);
      // Holds after the last chunk too: the counter is then at zero but ends only in the following
      // step.
      ASSERT_EQ(g.world->count<o_score_increaser>(), 1);
    }
    EXPECT_NEAR(pulseSum, expectedPulseSum, 1e-9);
    step();  // the step after the last chunk ends the counter
    EXPECT_EQ(g.world->count<o_score_increaser>(), 0);
    EXPECT_EQ(g.state().playerScore, c.value);
    EXPECT_EQ(g.state().AS_list[0]["act_val"], c.value);
    EXPECT_DOUBLE_EQ(ctl->score_scale, 1);
  }
}

TEST_F(Counters, ACounterStillAtZeroEndsAtItsFirstStepAddingNothing) {
  g.state().AS_list = {scoreGoal()};
  // A balance other than zero, so that both a gain and a loss would show.
  g.state().num_stars = 7;
  counter<o_score_increaser>(0);
  counter<o_star_increaser>(0);
  counter<o_global_star_increaser>(0);
  counter<o_score_increaser>(-5);  // bad input ends the same way
  step();
  EXPECT_EQ(g.world->count<o_score_increaser>(), 0);
  EXPECT_EQ(g.world->count<o_star_increaser>(), 0);
  EXPECT_EQ(g.world->count<o_global_star_increaser>(), 0);
  EXPECT_EQ(g.world->count<AS_star>(), 0);
  EXPECT_EQ(g.state().playerScore, 0);
  EXPECT_EQ(g.state().game_stars, 0);
  EXPECT_EQ(g.state().num_stars, 7);
  EXPECT_EQ(g.state().AS_list[0]["act_val"], 0);
  EXPECT_DOUBLE_EQ(ctl->score_scale, 1);
  EXPECT_DOUBLE_EQ(ctl->star_scale, 1);
}

TEST_F(Counters, RunStarCounterAddsOneStarAndHalfAPulsePerStepWhilePaused) {
  counter<o_star_increaser>(3);
  for (int i = 1; i <= 3; ++i) {
    step();
    EXPECT_EQ(g.state().game_stars, i);
    EXPECT_DOUBLE_EQ(ctl->star_scale, 1.5);
    EXPECT_DOUBLE_EQ(ctl->score_scale, 1);
  }
  step();
  EXPECT_EQ(g.world->count<o_star_increaser>(), 0);
  EXPECT_EQ(g.state().game_stars, 3);
  EXPECT_EQ(g.state().pause, 1);
}

// A counter absorbed before its first step reports its value then (under
// rules 2 it never did).
TEST_F(Counters, AbsorptionTakesTheRemaindersWithoutPulseOrSecondReport) {
  const struct {
    int rules;
    int stepsFirst;
    long long reported;  // category-8 progress after absorbing
  } cases[] = {{kRules, 0, 250}, {kRules, 1, 250}, {kRules, 3, 250}, {2, 0, 0}, {2, 1, 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rules " << c.rules << ", steps " << c.stepsFirst);
    g.game->rules = *rulesNumbered(c.rules);
    g.state().playerScore = 0;
    g.state().game_stars = 0;
    g.state().num_stars = 30;  // as the claim that made the reward counter paid them
    g.state().AS_list = {scoreGoal()};
    counter<o_score_increaser>(250);
    counter<o_score_increaser>(0);
    counter<o_star_increaser>(4);
    auto& reward = counter<o_global_star_increaser>(30);
    for (int i = 0; i < c.stepsFirst; ++i) step();
    const long long rewardLeft = reward.myValue;
    const long long shownBefore = shownStars(*g.game);
    ctl->score_scale = 1;
    ctl->star_scale = 1;
    absorbPendingCounters(*g.game);
    EXPECT_EQ(g.world->count<o_score_increaser>(), 0);
    EXPECT_EQ(g.world->count<o_star_increaser>(), 0);
    EXPECT_EQ(g.state().playerScore, 250);
    EXPECT_EQ(g.state().game_stars, 4);
    EXPECT_EQ(g.state().AS_list[0]["act_val"], c.reported);
    EXPECT_DOUBLE_EQ(ctl->score_scale, 1);
    EXPECT_DOUBLE_EQ(ctl->star_scale, 1);
    // The reward keeps running on its own.
    ASSERT_EQ(g.world->count<o_global_star_increaser>(), 1);
    EXPECT_EQ(reward.myValue, rewardLeft);
    EXPECT_EQ(shownStars(*g.game), shownBefore);
    for (int i = 0; i < 15; ++i) step();
    EXPECT_EQ(g.state().playerScore, 250);
    EXPECT_EQ(g.state().game_stars, 4);
    EXPECT_EQ(g.state().AS_list[0]["act_val"], c.reported);
    EXPECT_EQ(g.state().num_stars, 30);
    EXPECT_EQ(shownStars(*g.game), 30);
    EXPECT_EQ(g.world->count<o_global_star_increaser>(), 0);
  }
}

TEST(RewardCounter, Of150ReleasesOneFlyingStarPerStarTowardsTheStarIcon) {
  const struct { int sound; } cases[] = {{1}, {0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sound);
    test::TestGame h;
    h.game->startScreen = "menu";
    ASSERT_TRUE(h.runUntilScreen("menu"));
    h.state().sound = c.sound;
    h.state().num_stars = 150;  // the claim pays them; the counter shows them arriving
    auto* as = h.first<AS_controler>();
    ASSERT_NE(as, nullptr);
    const double cx = 250, cy = 300;
    h.world->create<o_global_star_increaser>(cx, cy).myValue = 150;
    // The balance already holds 150, but the shown number leaves out what the counter has yet to
    // release.
    EXPECT_EQ(shownStars(*h.game), 0);

    const std::vector<Chunks> chunks = {{100, 1}, {10, 4}, {1, 10}};
    const auto expected = expand(chunks);
    // Sequence number of the newest star seen so far. Later stars have higher numbers, which
    // separates this step's stars from those still in flight.
    std::uint64_t newestSeen = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const long long before = shownStars(*h.game);
      const long long soundsBefore = starSounds(h);
      // Reset before each step, so that 1.5 below means one bump of 0.5 whatever the chunk size.
      as->star_scale = 1;
      h.run(1);
      EXPECT_EQ(shownStars(*h.game) - before, expected[i]);
      EXPECT_EQ(h.state().num_stars, 150);
      std::vector<const AS_star*> fresh;
      for (const AS_star* s : h.world->all<AS_star>())
        if (s->seq() > newestSeen) fresh.push_back(s);
      ASSERT_EQ(static_cast<long long>(fresh.size()), expected[i]);
      newestSeen = fresh.back()->seq();
      // Only the first step, which releases 100 stars, aims at 166; the 14 steps after it aim at
      // 191.
      const double targetX = expected[i] == 100 ? 166 : 191;
      for (const AS_star* s : fresh) {
        EXPECT_EQ(s->destX, targetX);
        EXPECT_EQ(s->destY, 855);
        EXPECT_EQ(s->depth, depth::kFlyingStars);
        // Created this step, so not moved yet: around the claim button's middle.
        const double a = s->x - (cx + 90), b = s->y - (cy + 45);
        // Each offset is a whole number from -50 to 50 around (340, 345).
        EXPECT_TRUE(a >= -50 && a <= 50 && a == std::floor(a)) << a;
        EXPECT_TRUE(b >= -50 && b <= 50 && b == std::floor(b)) << b;
      }
      // One sound per star rather than per step, and none with the sound off.
      EXPECT_EQ(starSounds(h) - soundsBefore, c.sound == 1 ? expected[i] : 0);
      EXPECT_DOUBLE_EQ(as->star_scale, 1.5);
    }
    EXPECT_EQ(shownStars(*h.game), 150);
    EXPECT_EQ(h.world->count<o_global_star_increaser>(), 1);
    h.run(1);
    EXPECT_EQ(h.world->count<o_global_star_increaser>(), 0);
    // Every star arrives in the end.
    h.run(40);
    EXPECT_EQ(h.world->count<AS_star>(), 0);
  }
}

TEST_F(Counters, FlyingStarCoversThreeTenthsOfTheWayPerStepAndEndsWithinTwoUnits) {
  auto& star = g.world->create<AS_star>(0, 0);
  star.destX = 100;
  star.destY = 40;
  // The expected position, advanced by the same rule: x goes 30, 51, 65.7 and so on.
  double ex = 0, ey = 0;
  for (int i = 1; i <= 10; ++i) {
    g.run(1);
    ex += 0.3 * (100 - ex);
    ey += 0.3 * (40 - ey);
    // Stops the test before the star is read below if it has already ended.
    ASSERT_EQ(g.world->count<AS_star>(), 1) << "step " << i;
    EXPECT_NEAR(star.x, ex, 1e-9);
    EXPECT_NEAR(star.y, ey, 1e-9);
  }
  // 100 * 0.7^10 is about 2.8 away, 100 * 0.7^11 about 1.98: it ends in step 11.
  g.run(1);
  EXPECT_EQ(g.world->count<AS_star>(), 0);
}

TEST_F(Counters, FlyingStarEndsOnlyWhenBothAxesAreWithinTwoUnits) {
  // 20/7 away, one step leaves exactly 2 (in doubles too).
  const double d = 20.0 / 7;
  const struct {
    double dx, dy;
    bool ends;
  } cases[] = {{d, d, true}, {d, 0, true}, {d * 1.05, 0, false}, {0, d * 1.05, false}};
  // One step leaves 0.7 of the distance. A start 5% further out leaves 2.1, which keeps the star
  // alive even with the other axis already on target.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    // Removes the star a previous case left flying, so the count sees only this one.
    for (auto* s : g.world->all<AS_star>()) s->destroy();
    auto& star = g.world->create<AS_star>(100 - c.dx, 50 - c.dy);
    star.destX = 100;
    star.destY = 50;
    g.run(1);
    EXPECT_EQ(g.world->count<AS_star>(), c.ends ? 0 : 1);
  }
}

TEST_F(Counters, FlyingStarWithoutTargetStaysAndDrawsWithItsShadow) {
  auto& star = g.world->create<AS_star>(120, 200);
  g.run(5);
  EXPECT_EQ(star.x, 120);
  EXPECT_EQ(star.y, 200);
  // The heads-up display draws the same icon; pick the star's own calls.
  std::vector<const RecordingCanvas::Call*> calls;
  // The window of 10 units each way takes in the shadow too, which lies 3 left of and 3 above the
  // star.
  for (const auto* c : g.canvas.find(Kind::sprite, "NUXs_rate_button"))
    if (c->x >= 110 && c->x <= 130 && c->y >= 190 && c->y <= 210) calls.push_back(c);
  ASSERT_EQ(calls.size(), 2u);
  // The shadow comes first, so that the icon is painted over it.
  EXPECT_EQ(calls[0]->color, kBlack);
  EXPECT_EQ(calls[0]->x, 117);
  EXPECT_EQ(calls[0]->y, 197);
  EXPECT_EQ(calls[1]->color, kWhite);
  EXPECT_EQ(calls[1]->x, 120);
  EXPECT_EQ(calls[1]->y, 200);
}

}  // namespace
}  // namespace zel
