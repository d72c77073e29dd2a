#pragma once

#include "core/game.h"

namespace zel {

// Achievement categories that play reports.
namespace as_category {
inline constexpr int kBallsSlashed = 1;
inline constexpr int kLifeBonuses = 2;
inline constexpr int kScoreBonuses = 3;
inline constexpr int kBallsDropped = 4;
inline constexpr int kStarBonuses = 5;
inline constexpr int kBombsSlashed = 7;
inline constexpr int kScore = 8;
}  // namespace as_category

// Adds `amount` to the progress of every active, unfinished record of the
// category in AS_list.
void AS_increase_values(Game& game, int category, long long amount);
// Sets the progress of every active, unfinished per-run record to 0.
void AS_reset_locals(Game& game);

}  // namespace zel
