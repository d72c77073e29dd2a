#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/game_state.h"
#include "core/settings.h"
#include "core/startup_hooks.h"
#include "platform/world.h"

namespace zel {

// The game's context: the game state and what start-up needs to know about
// this launch. Every entity reaches it through its world.
struct Game : Context {
  Game(World& w, Settings s) : world(w), settings(std::move(s)) {}

  World& world;
  GameState state;
  Settings settings;

  // A fixed seed (--seed) makes every start-up, restarts included, play the same.
  std::optional<std::uint64_t> seed;
  // For testers: the screen the fitter opens instead of the splash, once per launch.
  std::string startScreen;
  std::optional<int> startMode;

  // Filled in by the app (wireGame).
  StartupHooks startup;

  // Set by the display fitter once it has fitted the view (again false from
  // each start-up until then): only a fitted display is refitted.
  bool displayFitted = false;
  // A new device shape refits the display at once (refitDisplay).
  void deviceChanged() override;
};

}  // namespace zel
