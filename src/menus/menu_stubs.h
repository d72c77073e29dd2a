#pragma once

#include "core/game.h"

namespace zel {

// What the menu's creation starts in parts of the game that are not written
// yet. Each one only says so in the log until its issue replaces it.

// Creates the cross-promotion overlay o_HOUSE_APP. Not yet available: the
// cross-promotion overlay issue replaces it with the overlay entity (the
// promotion fetch, the zoom-in and the close mark).
void create_HOUSE_APP(Game& game);

// Creates the rate-prompt trigger NUXo_rate_checker, which counts this menu
// visit. Not yet available: the rate prompt issue replaces it with the entity
// that counts the visit, saves and may ask the rate question.
void create_rate_checker(Game& game);

}  // namespace zel
