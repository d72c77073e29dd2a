#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/game_state.h"
#include "core/online_choice.h"
#include "core/rules.h"
#include "core/run_observer.h"
#include "core/settings.h"
#include "core/startup_hooks.h"
#include "engine/world.h"

namespace zel {

// The game's context: the game state and what start-up needs to know about
// this launch. Every entity reaches it through its world.
struct Game : Context {
  Game(World& w, Settings s) : world(w), settings(std::move(s)) {}

  World& world;
  GameState state;
  Settings settings;
  // The rules this launch plays by: this build's own, but where a replay
  // recorded under older ones is played again.
  Rules rules = currentRules();

  // A fixed seed (--seed) makes every start-up, restarts included, play the same.
  std::optional<std::uint64_t> seed;
  // The program's seed stream: each run draws its own seed from it, so a
  // run depends only on that seed and its input, not on the menu before it.
  Random runSeeds;
  // The player's token (made at the first launch, kept in the data folder),
  // which every run seed is made with; empty where there is no data folder.
  std::string playerToken;
  // The seed of the current run (runSeedFor(playerToken, runNonce)), and one
  // an observer fixed for the next.
  std::uint64_t runSeed = 0;
  std::uint64_t runNonce = 0;
  std::optional<std::uint64_t> runSeedOverride;
  // Hears about runs (the replay recorder); none when null.
  RunObserver* runObserver = nullptr;
  // Opens a kept replay (by its file name) to watch, where the host can show
  // one; false when it cannot (logged). Null where nothing can be watched.
  std::function<bool(const std::string&)> watchReplay;
  // For testers: the screen the fitter opens instead of the splash, once per launch.
  std::string startScreen;
  std::optional<int> startMode;

  // The player's choice about the score server, loaded at start-up and
  // changed by the online panel.
  OnlineChoice online;
  // The server the boards come from and runs go to: the one the platform
  // fixes, else the player's choice; empty for none.
  const std::string& scoreServer() const;
  // Runs are posted: the player turned it on, a server is known and the
  // player has a token.
  bool postsRuns() const;
  // The name runs are posted under.
  std::string playerName() const;

  // Filled in by wireGame (and wireOnlineScores, for the poster).
  StartupHooks startup;

  // Set by the display fitter once it has fitted the view (again false from
  // each start-up until then): only a fitted display is refitted.
  bool displayFitted = false;
  // A new device shape refits the display at once (refitDisplay).
  void deviceChanged() override;
};

}  // namespace zel
