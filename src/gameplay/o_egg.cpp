/*
 * Flies, merges, scores and bursts the balls of a run. Size drives much of it: gravity, the merge
 * guard, the collision box and the points. onStep takes a life once a ball is out of play,
 * onOverlap joins two balls into one, and slash replaces a ball with a splash, a score counter and
 * two halves, and feeds the controller's combo.
 */
#include "gameplay/o_egg.h"

#include <cmath>

#include "achievements/AS_progress.h"
#include "core/colours.h"
#include "core/depths.h"
#include "gameplay/counters.h"
#include "gameplay/effects.h"
#include "gameplay/o_controler.h"
#include "gameplay/sounds.h"

namespace zel {

long long o_egg::valueFor(double size) {
  // Points follow the area: new balls of 1.12 to 1.44 give 19 to 32. Two of 1.4 give 30 each but
  // 61 once merged, as rounding down happens only once.
  const double k = size / 0.8;
  return static_cast<long long>(std::floor(10 * k * k));
}

Color o_egg::randomBallColor(Random& rng) {
  Color c = randomColor(rng);
  // One bright channel is enough: (20, 30, 10) may become (20, 100, 10).
  if (c.r < 50 && c.g < 50 && c.b < 50) {
    int* channels[] = {&c.r, &c.g, &c.b};
    *channels[rng.irandom_range(0, 2)] = 100;
  }
  return c;
}

void o_egg::setSize(double size) {
  mySize = size;
  image_xscale = image_yscale = size;  // the collision box follows the size
}

void o_egg::onCreate() {
  sprite = &picture("s_egg");
  image_index = state().ball_pattern;
  setSize(rng().random_range(1.12, 1.44));
  color = randomBallColor(rng());
  moveVectorX = moveVectorY = 0;
  rotation = 0;
  rotationInc = 10 - rng().random(20);
  // Needs the size set above: at 1.2 the guard is 1.44 and runs out after 44 unpaused steps.
  delay = mySize * 1.2;
  mainRot = 0;
  // Only balls merge: bonuses and bombs carry the same fields, but a bomb
  // swallowing a ball (or a ball a bonus) would change what they are.
  overlapWith<o_egg>();
}

void o_egg::loseLife() {
  AS_increase_values(game(), as_category::kBallsDropped, 1);
  destroy();
  GameState& s = state();
  // The controller ends the run below zero, so with 3 lives and no bonus the fourth dropped ball
  // ends it.
  s.playerLives -= 1;
  s.between_colors = 0;
  s.back_color1 = {255, 0, 0};
}

void o_egg::onStep() {
  const GameState& s = state();
  if (s.pause == 1) return;
  delay -= 0.033;
  x += moveVectorX;
  y += moveVectorY;
  rotation += rotationInc;
  moveVectorY += (s.gameMode == kModeRush ? 0.5 : 0.9) * mySize;
  if (outOfPlay()) loseLife();
}

void o_egg::onOverlap(Entity& other) {
  auto& partner = static_cast<o_egg&>(other);
  if (state().pause == 1) return;
  if (delay > 0 || partner.delay > 0) return;
  // On equal sizes this ball survives. Squares are added to keep the area: 1.2 and 0.9 make 1.5.
  o_egg& survivor = partner.mySize > mySize ? partner : *this;
  o_egg& absorbed = &survivor == this ? partner : *this;
  survivor.setSize(
      std::sqrt(survivor.mySize * survivor.mySize + absorbed.mySize * absorbed.mySize));
  // The survivor has already grown here: 0.9 / (1.5 + 0.9) = 0.375.
  const double t = absorbed.mySize / (survivor.mySize + absorbed.mySize);
  survivor.color = mixColor(survivor.color, absorbed.color, t);
  absorbed.destroy();
}

void o_egg::slash() {
  if (state().pause == 1) return;
  World& w = world();
  auto& splash = w.create<o_splash_egg>(x, y);
  splash.depth = depth::kGround;
  AS_increase_values(game(), as_category::kBallsSlashed, 1);
  splash.mySize = mySize;
  splash.myValue = valueFor(mySize);
  splash.myColor = color;
  // Must follow the depth and colour above, which burst() copies into the drops.
  splash.burst();
  auto& counter = w.create<o_score_increaser>(splash.x, splash.y);
  counter.depth = depth::kGround;
  counter.myValue = splash.myValue;

  if (state().sound == 1) {
    // Which splat plays is only cosmetic: it must not move the run's draws.
    const int pick = fxRng().irandom_range(0, static_cast<int>(kSlashSounds.size()) - 1);
    playSound(game(), kSlashSounds[static_cast<std::size_t>(pick)]);
  }

  if (auto* ctl = w.first<o_controler>()) {
    // Each slash restarts the combo window, about 30 steps. Three balls in one combo earn 2 * 3 *
    // 50 = 300 extra.
    ctl->comboCount += 1;
    ctl->comboDelay = 1;
  }

  auto& halves = w.create<o_half_disp>(x, y);
  halves.depth = depth::kFlying;
  halves.mainRot = mainRot - 90;
  halves.h1pos_x = halves.h2pos_x = x;
  halves.h1pos_y = halves.h2pos_y = y;
  halves.split();
  halves.h1mov_x += moveVectorX;
  halves.h2mov_x += moveVectorX;
  halves.h1mov_y += moveVectorY;
  halves.h2mov_y += moveVectorY;
  halves.mySize = mySize;
  halves.myColor = color;

  destroy();
}

void o_egg::onDraw(Canvas& canvas) {
  canvas.drawSprite(*sprite, state().ball_pattern, x, y, mySize, mySize, rotation, color, 1);
  canvas.drawSprite(picture("s_egg_hallo"), 0, x, y, mySize, mySize, 0, kWhite, 0.7);
}

void o_egg::fields(FieldVisitor& out) const {
  FlyingObject::fields(out);
  out.field("rotation", rotation);
  out.field("rotationInc", rotationInc);
}

}  // namespace zel
