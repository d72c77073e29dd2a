#pragma once

#include "core/game.h"
#include "engine/services.h"

namespace zel {

inline constexpr int kMaxLevel = 120;

// What one wave throws.
struct Wave {
  int mode = 0;
  int items = 0;  // balls and bonuses (ileKulek)
  int bombs = 0;  // ileBomb
};

// Draws the counts of a wave for the mode and level.
Wave planWave(Random& rng, int mode, int level);

// The bomb counts a wave picks from, uniformly, for the mode and level.
std::vector<int> bombChoices(int mode, int level);

// Throws the wave: `items` balls or bonuses (a bonus with chance 0.2), then
// the bombs, each at its start position with its velocity, at depth -50.
void throwWaveItems(Game& game, Random& rng, const Wave& wave);

}  // namespace zel
