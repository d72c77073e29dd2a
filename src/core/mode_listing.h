#pragma once

#include <array>

#include "core/game_state.h"

namespace zel {

// The modes side by side in the order the game lists them (Rush unlocks
// before Kamikaze), on its leaderboards and on the score server's page
// alike: the name the page writes and the heading the game draws.
struct ModeListing {
  int mode;
  const char* name;
  const char* heading;
};
inline constexpr std::array<ModeListing, 3> kModesListed = {{
    {kModeClassic, "Classic", "CLASSIC"},
    {kModeRush, "Rush", "RUSH"},
    {kModeKamikaze, "Kamikaze", "KAMIKAZE"},
}};

}  // namespace zel
