#include "core/game.h"
#include "core/o_init.h"
#include "gameplay/o_controler.h"
#include "menus/o_YRT_Splash.h"
#include "menus/o_balls_controler.h"
#include "menus/o_menu_controler.h"

namespace zel {

void addGameScreens(World& world) {
  // Screen order matters: the fitter and the splash each open the next one.
  world.addScreen("init", [](World& w) { w.create<o_init>(0, 0); });
  world.addScreen("yrt", [](World& w) { w.create<o_YRT_Splash>(0, 0); });
  world.addScreen("menu", [](World& w) { w.create<o_menu_controler>(0, 0); });
  world.addScreen("game", [](World& w) { w.create<o_controler>(0, 0); });
  world.addScreen("balls", [](World& w) { w.create<o_balls_controler>(0, 0); });
}

}  // namespace zel
