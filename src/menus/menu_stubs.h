#pragma once

#include "core/game.h"

namespace zel {

// What the menu's creation starts in parts of the game that are not written
// yet. Each one only says so in the log until its issue replaces it.

// Creates the cross-promotion overlay o_HOUSE_APP. Not yet available: the
// cross-promotion overlay issue replaces it with the overlay entity (the
// promotion fetch, the zoom-in and the close mark).
void create_HOUSE_APP(Game& game);

}  // namespace zel
