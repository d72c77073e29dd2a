#include "menus/menu_stubs.h"

namespace zel {

void create_HOUSE_APP(Game& game) {
  game.world.services().log->line("o_HOUSE_APP: not yet available");
}

void create_rate_checker(Game& game) {
  game.world.services().log->line("NUXo_rate_checker: not yet available");
}

}  // namespace zel
