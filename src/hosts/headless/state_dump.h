#pragma once

#include <nlohmann/json.hpp>

#include "core/game.h"
#include "engine/platform_record.h"

namespace zel {

// The state dump: the step counters, the game state by name, every alive
// entity with its type, position, depth and the named fields of its type,
// and "platform": the addresses opened, the last text the share sheet
// copied and the yes/no question on show (with its buttons in canvas units).
nlohmann::json dumpState(const World& world, const Game& game, const PlatformRecord& platform);

}  // namespace zel
