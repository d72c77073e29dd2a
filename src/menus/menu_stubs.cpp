/*
 * Logs that the promotion overlay is unavailable and creates nothing.
 */
#include "menus/menu_stubs.h"

namespace zel {

void create_HOUSE_APP(Game& game) {
  game.world.services().log->line("o_HOUSE_APP: not yet available");
}

}  // namespace zel
