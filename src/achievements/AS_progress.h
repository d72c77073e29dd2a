#pragma once

#include "achievements/AS_record.h"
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

// The rules that move records through their lives; each walks AS_list from
// first to last and skips a record that lacks a field it reads.
//
//   waiting (active 0, completed 0) --activation--> in play (1, 0)
//   in play --completion check--> reached, not yet claimed (1, 1)
//   reached --claim--> finished (0, 1)

// Adds `amount` to the progress of every goal in play of the category. The
// progress may pass max; the goal is marked at the next completion check.
void AS_increase_values(Game& game, int category, long long amount);
// A new run: marks the goals in play already reached (the completion check),
// then sets the progress of every one-run goal still in play to 0.
void AS_reset_locals(Game& game);
// The completion check: each goal in play whose progress reached max is
// marked completed, announced by a notification with its name and saved;
// then its script, if it names one, runs on it.
void AS_update_system(Game& game);
// Puts in play the waiting goal with the strictly smallest difficulty below
// 1000000 (the earliest among equals) and returns it; none when no waiting
// goal is left.
AS_record* AS_activate_easiest_achievement(Game& game);
// True when an active goal is reached and waits to be claimed.
bool AS_check_is_any_completed(Game& game);

}  // namespace zel
