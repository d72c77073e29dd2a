#include "menus/rate.h"

namespace zel {

// The rate prompt issue replaces this with clearing rate_enabled and
// rate_count, saving and opening rate_page.
void NUX_rate_button_pressed(Game& game) {
  game.world.services().log->line("rate button: not yet available");
}

}  // namespace zel
