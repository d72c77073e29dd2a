#pragma once

#include <nlohmann/json.hpp>

#include "core/game.h"

namespace zel {

// The state dump: the step counters, the game state by name and every alive
// entity with its type, position, depth and the named fields of its type.
nlohmann::json dumpState(const World& world, const Game& game);

}  // namespace zel
