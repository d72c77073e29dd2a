#pragma once

#include "core/game.h"

namespace zel {

// Start-up's calls to the share service and the leaderboard service. Not yet
// written: the links and leaderboards issue makes them prepare the desktop
// share sheet and open the local leaderboard database. Both are
// fire-and-forget, so start-up's order is kept by calling them now.
inline void NUX_share_prepare(Game&) {}
inline void NUX_leaderboard_sign_in(Game&) {}

}  // namespace zel
