#include "achievements/AS_store.h"

namespace zel {

void AS_save(Game&) {}

bool AS_check_is_any_completed(Game&) {
  return false;
}

void AS_show_achievements(Game& game) {
  game.world.services().log->line("achievement list: not yet available");
}

}  // namespace zel
