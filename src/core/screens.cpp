#include "core/game.h"
#include "core/o_init.h"
#include "menus/o_YRT_Splash.h"

namespace zel {

void addGameScreens(World& world) {
  // Screen order matters: the fitter and the splash each open the next one.
  world.addScreen("init", [](World& w) { w.create<o_init>(0, 0); });
  world.addScreen("yrt", [](World& w) { w.create<o_YRT_Splash>(0, 0); });
  // The menu, the run and the ball shop are filled by their own issues; for
  // now the menu is an empty screen over the drifting background.
  world.addScreen("menu", nullptr);
  world.addScreen("game", nullptr);
  world.addScreen("balls", nullptr);
}

}  // namespace zel
