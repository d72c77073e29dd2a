#pragma once

#include "core/game.h"

namespace zel {

// A press on the rate button: stops the rate prompt for good, saves and opens
// the game's store page. Not yet available: the rate prompt issue writes it.
void NUX_rate_button_pressed(Game& game);

}  // namespace zel
