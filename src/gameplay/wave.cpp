/*
 * Plans a wave and throws it. planWave() draws only the counts; throwWaveItems() later creates the
 * objects and gives them their depth and velocity. Both take their numbers from the Random passed
 * in, so changing the order or number of draws changes every wave that follows from the same seed.
 */
#include "gameplay/wave.h"

#include "core/depths.h"
#include "gameplay/o_bomb.h"
#include "gameplay/o_bonus.h"
#include "gameplay/o_egg.h"

namespace zel {

namespace {

enum class What { ball, bonus, bomb };

FlyingObject* spawnBonus(World& w, double x, double y) {
  return &w.create<o_bonus>(x, y);
}
FlyingObject* spawnBomb(World& w, double x, double y) {
  return &w.create<o_bomb>(x, y);
}

FlyingObject* spawn(World& w, What what, double x, double y) {
  switch (what) {
    case What::ball:
      return &w.create<o_egg>(x, y);
    case What::bonus:
      return spawnBonus(w, x, y);
    case What::bomb:
      return spawnBomb(w, x, y);
  }
  return nullptr;
}

// Thrown up from below the canvas, drifting towards the middle.
void throwFromBelow(World& w, Random& rng, What what) {
  const double x = rng.irandom_range(0, 768);
  FlyingObject* f = spawn(w, what, x, 1300);
  const double vy = -35 - rng.random(20);
  const double r = rng.random(8);
  // The sign always points to the middle: from x = 100 a draw of 5 drifts +5, from x = 600 it
  // drifts -5.
  const double vx = x > 384 ? -r : r;
  if (f) {
    f->depth = depth::kFlying;
    f->moveVectorX = vx;
    f->moveVectorY = vy;
  }
}

// Rush: dropped from above the canvas, straight down.
void dropFromAbove(World& w, Random& rng, What what) {
  const double x = what == What::bonus ? 50 + rng.irandom_range(0, 668) : rng.irandom_range(0, 768);
  FlyingObject* f = spawn(w, what, x, -100);
  const double vy = 15 + rng.random(15);
  if (f) {
    f->depth = depth::kFlying;
    f->moveVectorX = 0;
    f->moveVectorY = vy;
  }
}

}  // namespace

// Repeated entries weigh more. Kamikaze at level 20 gives {2, 3, 4, 5, 4}, so 4 has two chances in
// five; another mode at level 60 gives {1, 0, 2, 1}.
std::vector<int> bombChoices(int mode, int level) {
  if (mode == kModeKamikaze) return {2, 3, 4, 5, level / 5};
  return {1, 0, level / 25, level / 60};
}

Wave planWave(Random& rng, int mode, int level) {
  Wave w;
  w.mode = mode;
  // Integer division: the upper bound is 3 up to level 14 and 5 at level 30.
  w.items = rng.irandom_range(1, 3 + level / 15);
  w.bombs = rng.choose(bombChoices(mode, level));
  return w;
}

void throwWaveItems(Game& game, Random& rng, const Wave& wave) {
  World& w = game.world;
  for (int i = 0; i < wave.items; ++i) {
    const What what = rng.random(1) < 0.2 ? What::bonus : What::ball;
    if (wave.mode == kModeRush)
      dropFromAbove(w, rng, what);
    else
      throwFromBelow(w, rng, what);
  }
  // Bombs come from below in every mode, Rush included.
  for (int i = 0; i < wave.bombs; ++i) throwFromBelow(w, rng, What::bomb);
}

}  // namespace zel
