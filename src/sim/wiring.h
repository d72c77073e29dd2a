#pragma once

#include "core/game.h"
#include "engine/world.h"

namespace zel {

// Puts the game together in a world: makes `game` the world's context, fills
// in the start-up hooks with the subsystems' entities and services, and adds
// the screens (init, yrt, menu, game, balls) with the entities placed on them.
// The score server's poster is not part of it: it keeps replays, so it lives
// above (wireOnlineScores), and a run re-simulated to be checked posts nothing.
void wireGame(World& world, Game& game);

}  // namespace zel
