#pragma once

#include <functional>

namespace zel {

struct Game;

// What start-up makes and calls in the subsystems that sit above core. The
// composition (sim/wiring) fills these in, so start-up keeps its
// order without core including the menus or the achievements. An empty hook
// is skipped (tests of core alone).
struct StartupHooks {
  std::function<void(Game&)> prepareSharing;  // before the sign-in
  std::function<void(Game&)> signIn;          // the leaderboards; start-up does not wait
  // The rate prompt's state: before the player data loads, since the file holds it.
  std::function<void(Game&)> createRatePromptState;
  // After the player data is loaded.
  std::function<void(Game&)> createAchievementController;
  // The score server's poster, after the sign-in; without a server it makes
  // none. First it tidies the run folders that kills may have left half
  // written (the data folder is this launch's by then).
  std::function<void(Game&)> createOnlineScores;
};

}  // namespace zel
