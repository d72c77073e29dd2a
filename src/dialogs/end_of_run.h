#pragma once

#include "core/game.h"

namespace zel {

// Ends a run: the continue dialog when the star total covers the continue
// cost, the game-over dialog otherwise, at (40, 358), depth -100; then pause.
void openEndOfRunDialog(Game& game);

}  // namespace zel
