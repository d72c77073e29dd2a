#pragma once

#include "core/game.h"

namespace zel {

// The achievement file and list. Not yet written: the achievement issue
// makes AS_save write AS_zelvoro.dat, AS_check_is_any_completed look at the
// active goals and AS_show_achievements open the list. The calls are in
// place at every moment the game makes them.
void AS_save(Game& game);
bool AS_check_is_any_completed(Game& game);
void AS_show_achievements(Game& game);

}  // namespace zel
