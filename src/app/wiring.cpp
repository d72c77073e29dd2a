/*
 * Ties screen names and start-up hooks to the entity classes behind them. The lambdas create their
 * entity, at (0, 0), only when they are called, so the wiring itself creates none.
 */
#include "app/wiring.h"

#include "achievements/AS_controler.h"
#include "core/o_init.h"
#include "gameplay/o_controler.h"
#include "menus/NUXo_rate_init.h"
#include "menus/links.h"
#include "menus/o_YRT_Splash.h"
#include "menus/o_balls_controler.h"
#include "menus/o_menu_controler.h"

namespace zel {

void wireGame(World& world, Game& game) {
  // The world gets a pointer, not a copy, so the game must stay alive as long as entities reach it
  // this way.
  world.setContext(&game);

  game.startup.prepareSharing = NUX_share_prepare;
  game.startup.signIn = NUX_leaderboard_sign_in;
  game.startup.createRatePromptState = [](Game& g) { g.world.create<NUXo_rate_init>(0, 0); };
  game.startup.createAchievementController = [](Game& g) { g.world.create<AS_controler>(0, 0); };

  // Screen order matters: the fitter and the splash each open the next one.
  world.addScreen("init", [](World& w) { w.create<o_init>(0, 0); });
  // This name and the three after it are the ones --start-screen accepts, so a renamed screen
  // needs the same change there.
  world.addScreen("yrt", [](World& w) { w.create<o_YRT_Splash>(0, 0); });
  world.addScreen("menu", [](World& w) { w.create<o_menu_controler>(0, 0); });
  world.addScreen("game", [](World& w) { w.create<o_controler>(0, 0); });
  world.addScreen("balls", [](World& w) { w.create<o_balls_controler>(0, 0); });
}

}  // namespace zel
