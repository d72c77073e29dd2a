#pragma once

#include "core/game.h"

namespace zel {

// Loads the player data file into the game state. Not yet written: the
// player data issue makes it read saveFileName from the data folder; until
// then the start values stand, as for a first launch.
inline void NUX_load_data(Game&) {}

// Saves the player data file. Not yet written: the player data issue makes
// it write every key atomically; the save moments already call it.
inline void NUX_save_data(Game&) {}

}  // namespace zel
