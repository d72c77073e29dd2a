#pragma once

#include <array>
#include <string>

#include "core/game_state.h"

namespace zel {

// The game's modes, one row each, in the order the game shows them (Rush
// unlocks before Kamikaze): the menu's play buttons, the leaderboard view
// and the score server's page list them so. What a mode changes in play is
// read from gameMode where it differs (the waves, the balls' fall).
//
// A mode's number is its gameMode, which replays, the player data and the
// score server keep: 0 Classic, 1 Kamikaze, 2 Rush, whatever the order on
// screen. Stored names stay as the files have them: Kamikaze's best score
// is the state's highScoreZ, its board "zelvoro_leaderboard_kamikaze".
struct ModeInfo {
  int number;
  const char* name;            // "Classic": the score server's page
  const char* heading;         // "CLASSIC": the game's leaderboard view
  const char* fileName;        // "classic": in a replay's file name
  const char* board;           // the leaderboard service's board, given the best at each game over
  long long GameState::*best;  // the player's best score in the mode
  // The best score that unlocks the mode and the score it must reach; a mode
  // without one is always open. `requirement` is shown under "LOCKED".
  long long GameState::*unlockBest;
  long long unlockAt;
  const char* requirement;
  // Its play button on the menu: where it stands, the sub-image of
  // s_game_modes that names it and how far above the button that stands.
  double buttonX;
  int titleIndex;
  double titleHeight;
};

inline constexpr std::array<ModeInfo, 3> kModes = {{
    {.number = kModeClassic,
     .name = "Classic",
     .heading = "CLASSIC",
     .fileName = "classic",
     .board = "zelvoro_leaderboard_classic",
     .best = &GameState::highScoreC,
     .unlockBest = nullptr,
     .unlockAt = 0,
     .requirement = "",
     .buttonX = 234,
     .titleIndex = 0,
     .titleHeight = 80},
    {.number = kModeRush,
     .name = "Rush",
     .heading = "RUSH",
     .fileName = "rush",
     .board = "zelvoro_leaderboard_rush",
     .best = &GameState::highScoreR,
     .unlockBest = &GameState::highScoreC,
     .unlockAt = 20000,
     .requirement = "GET 20000\nin CLASSIC",
     .buttonX = 441,
     .titleIndex = 1,
     .titleHeight = 85},
    {.number = kModeKamikaze,
     .name = "Kamikaze",
     .heading = "KAMIKAZE",
     .fileName = "kamikaze",
     .board = "zelvoro_leaderboard_kamikaze",
     .best = &GameState::highScoreZ,
     .unlockBest = &GameState::highScoreR,
     .unlockAt = 5000,
     .requirement = "GET 5000\nin RUSH",
     .buttonX = 648,
     .titleIndex = 2,
     .titleHeight = 70},
}};
inline constexpr int kModeCount = static_cast<int>(kModes.size());

// The row of mode `number`; null for a number that is no mode.
constexpr const ModeInfo* modeNumbered(int number) {
  for (const ModeInfo& m : kModes)
    if (m.number == number) return &m;
  return nullptr;
}
// The numbers are 0 .. kModeCount - 1, each the number of one row.
static_assert([] {
  for (int n = 0; n < kModeCount; ++n) {
    int rows = 0;
    for (const ModeInfo& m : kModes) rows += m.number == n ? 1 : 0;
    if (rows != 1) return false;
  }
  return true;
}());

// The player's best score in mode `m`.
inline long long& bestScoreOf(GameState& s, const ModeInfo& m) {
  return s.*m.best;
}
// Worked out from the best scores every time, never stored: a new best score
// opens a mode as soon as it is recorded.
inline bool modeUnlocked(const GameState& s, const ModeInfo& m) {
  return m.unlockBest == nullptr || s.*m.unlockBest >= m.unlockAt;
}
// "0, 1 or 2": the mode numbers, for the messages that refuse another.
std::string modeNumbersText();

}  // namespace zel
