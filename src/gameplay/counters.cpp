#include "gameplay/counters.h"

#include <algorithm>
#include <cmath>

#include "achievements/AS_controler.h"
#include "achievements/AS_progress.h"
#include "core/depths.h"
#include "core/player_data.h"
#include "core/star_total_display.h"
#include "gameplay/o_controler.h"
#include "gameplay/sounds.h"

namespace zel {

namespace {

// The chunk that moves this step for a positive value. The three tests (10 or
// less: 1; 11 to 100: 10; above 100: 100) run in order on the value as each
// leaves it, but no chunk lands the value in a later test's range, so exactly
// one of them fires.
long long chunkFor(long long value) {
  if (value <= 10) return 1;
  if (value <= 100) return 10;
  return 100;
}

// The score display grows more for bigger chunks.
double scorePulseFor(long long chunk) {
  if (chunk == 1) return 0.2;
  if (chunk == 10) return 0.3;
  return 0.5;
}

constexpr double kStarPulse = 0.5;

}  // namespace

// --- Score counter ----------------------------------------------------------

void o_score_increaser::onCreate() {
  depth = depth::kGround;
}

void o_score_increaser::onStep() {
  if (myValue <= 0) {
    destroy();
    return;
  }
  if (ach == 0) {
    // The whole value counts for the goals at once, on the first step only
    // (or as a dialog absorbs the counter before then).
    ach = 1;
    AS_increase_values(game(), as_category::kScore, myValue);
  }
  const long long chunk = chunkFor(myValue);
  state().playerScore += chunk;
  myValue -= chunk;
  if (auto* ctl = world().first<o_controler>()) ctl->score_scale += scorePulseFor(chunk);
}

void o_score_increaser::fields(FieldVisitor& out) const {
  out.field("myValue", myValue);
  out.field("ach", ach);
}

// --- Run star counter -----------------------------------------------------

void o_star_increaser::onCreate() {
  depth = depth::kGround;
}

void o_star_increaser::onStep() {
  if (myValue <= 0) {
    destroy();
    return;
  }
  state().game_stars += 1;
  myValue -= 1;
  if (auto* ctl = world().first<o_controler>()) ctl->star_scale += kStarPulse;
}

void o_star_increaser::fields(FieldVisitor& out) const {
  out.field("myValue", myValue);
}

// --- Reward star counter -----------------------------------------------------

void o_global_star_increaser::onCreate() {
  depth = depth::kGround;
  // Under the first rules the counter paid the reward itself, and outlived
  // its screen so that a reward was never cut short.
  if (!game().rules.claimPaysAtOnce) persistent = true;
}

void o_global_star_increaser::onStep() {
  if (myValue <= 0) {
    destroy();
    return;
  }
  const long long chunk = chunkFor(myValue);
  if (!game().rules.claimPaysAtOnce) state().num_stars += chunk;
  myValue -= chunk;
  pulseMenuStars(game());

  const double targetX = chunk == 100 ? kLargeTargetX : kSmallTargetX;
  for (long long i = 0; i < chunk; ++i) {
    // The spread sets where each star starts, which is part of its state, so
    // it comes from the gameplay stream: a replayed seed gives the same stars.
    const int a = rng().irandom_range(-kSpread, kSpread);
    const int b = rng().irandom_range(-kSpread, kSpread);
    auto& star = world().create<AS_star>(x + kButtonMidX + a, y + kButtonMidY + b);
    star.destX = targetX;
    star.destY = kTargetY;
  }
}

void o_global_star_increaser::fields(FieldVisitor& out) const {
  out.field("myValue", myValue);
}

void pulseMenuStars(Game& game) {
  // Only the menu has this star total; elsewhere a reward chunk pulses nothing.
  if (auto* menu = game.world.first<StarTotalDisplay>()) menu->star_scale += 0.5;
}

long long shownStars(const Game& game) {
  if (!game.rules.claimPaysAtOnce) return game.state.num_stars;
  long long pending = 0;
  for (const auto* c : game.world.all<o_global_star_increaser>())
    if (c->myValue > 0) pending += c->myValue;
  return std::max(0LL, game.state.num_stars - pending);
}

long long addStars(long long stars, long long reward) {
  if (reward <= 0) return stars;
  return stars > kMaxStoredWhole - reward ? kMaxStoredWhole : stars + reward;
}

// --- Flying star ----------------------------------------------------------

void AS_star::onCreate() {
  sprite = &picture("NUXs_rate_button");
  depth = depth::kFlyingStars;  // in front of the achievement list
  playSound(game(), snd_star);
  if (auto* as = world().first<AS_controler>()) as->star_scale = kPulse;
}

void AS_star::onStep() {
  if (destX == 0 && destY == 0) return;  // no target yet
  x += kPull * (destX - x);
  y += kPull * (destY - y);
  if (std::abs(x - destX) <= kArrival && std::abs(y - destY) <= kArrival) {
    x = destX;
    y = destY;
    destroy();
  }
}

void AS_star::onDraw(Canvas& canvas) {
  drawSpriteShadowed(canvas, *sprite, image_index, x, y, image_xscale, image_yscale, image_angle,
                     image_blend, image_alpha);
}

void AS_star::fields(FieldVisitor& out) const {
  out.field("destX", destX);
  out.field("destY", destY);
}

// --- Absorption -------------------------------------------------------------

void absorbPendingCounters(Game& game) {
  GameState& s = game.state;
  for (auto* c : game.world.all<o_score_increaser>()) {
    // A counter made in the step the run ends has not yet reported its value
    // (a ball and a bomb slashed together, a combo settled by the game
    // over): it counts for the score goals all the same, as the final score
    // does.
    if (c->myValue > 0 && c->ach == 0 && game.rules.absorbedScoreCounts)
      AS_increase_values(game, as_category::kScore, c->myValue);
    if (c->myValue > 0) s.playerScore += c->myValue;
    c->destroy();
  }
  for (auto* c : game.world.all<o_star_increaser>()) {
    if (c->myValue > 0) s.game_stars += c->myValue;
    c->destroy();
  }
}

}  // namespace zel
