#include "sim/wiring.h"

#include "achievements/AS_controler.h"
#include "core/o_init.h"
#include "core/player_identity.h"
#include "gameplay/o_controler.h"
#include "menus/NUXo_rate_init.h"
#include "menus/links.h"
#include "menus/o_YRT_Splash.h"
#include "menus/o_balls_controler.h"
#include "menus/o_menu_controler.h"

namespace zel {

namespace {

// Every entry to the game screen is a new run with a seed of its own, drawn
// from the program's seed stream: the run then depends only on that seed,
// the state it starts from and its input, which is what a replay keeps.
void beginRun(Game& game) {
  if (game.runObserver) game.runObserver->runStarting(game);
  // The stream gives the nonce; the player's token makes it the seed, so a
  // run belongs to who played it.
  game.runNonce = game.runSeeds.next();
  const std::uint64_t made = runSeedFor(game.playerToken, game.runNonce);
  game.runSeed = game.runSeedOverride.value_or(made);
  game.runSeedOverride.reset();
  game.world.services().rng->seed_(game.runSeed);
  if (game.runObserver) game.runObserver->runStarted(game, game.runSeed);
}

// The observer hears of every screen entry before its entities are made.
template <class Populate>
std::function<void(World&)> announced(Game& game, const char* name, Populate populate) {
  return [&game, name, populate](World& w) {
    if (game.runObserver) game.runObserver->screenEntering(game, name);
    populate(w);
  };
}

}  // namespace

void wireGame(World& world, Game& game) {
  world.setContext(&game);

  game.startup.prepareSharing = NUX_share_prepare;
  game.startup.signIn = NUX_leaderboard_sign_in;
  game.startup.createRatePromptState = [](Game& g) { g.world.create<NUXo_rate_init>(0, 0); };
  game.startup.createAchievementController = [](Game& g) { g.world.create<AS_controler>(0, 0); };

  // Screen order matters: the fitter and the splash each open the next one.
  world.addScreen("init", announced(game, "init", [](World& w) { w.create<o_init>(0, 0); }));
  world.addScreen("yrt", announced(game, "yrt", [](World& w) { w.create<o_YRT_Splash>(0, 0); }));
  world.addScreen("menu",
                  announced(game, "menu", [](World& w) { w.create<o_menu_controler>(0, 0); }));
  world.addScreen("game", announced(game, "game", [&game](World& w) {
                    beginRun(game);
                    w.create<o_controler>(0, 0);
                  }));
  world.addScreen("balls",
                  announced(game, "balls", [](World& w) { w.create<o_balls_controler>(0, 0); }));
}

}  // namespace zel
