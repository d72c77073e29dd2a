#pragma once

#include <optional>
#include <string>

#include "core/game.h"

namespace zel {

// Loads the player data file (saveFileName in the data folder) into the game
// state and the rate-prompt state. A missing or unusable file, or a key that
// is missing or holds a value the game cannot use, leaves the start value of
// that key. Needs NUXo_rate_init to exist.
void NUX_load_data(Game& game);

// Writes all 21 keys of the player data file from the current values. The
// result is ignored: a failed write leaves the last good file in place.
void NUX_save_data(Game& game);
// The bytes NUX_save_data writes; none without NUXo_rate_init.
std::optional<std::string> NUX_data_bytes(Game& game);

// Whole numbers from the file above this are refused: beyond 2^53 a number
// read as a double no longer counts in ones.
inline constexpr long long kMaxStoredWhole = 1LL << 53;
// rate_count is an int that only grows by one per menu visit; the bound keeps
// it far from overflowing.
inline constexpr long long kMaxStoredRateCount = 1LL << 30;

}  // namespace zel
