#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/color.h"

namespace zel {

inline constexpr int kPatternCount = 13;  // ball patterns 0..12
inline constexpr double kCanvasWidth = 768;
inline constexpr double kCanvasHeight = 1280;  // H, the canvas height every layout uses

// Game modes (gameMode).
inline constexpr int kModeClassic = 0;
inline constexpr int kModeKamikaze = 1;
inline constexpr int kModeRush = 2;

// An achievement record: string-keyed fields. The records and their fields
// come with the achievement store; until then AS_list stays empty.
using AS_record = nlohmann::json;

// The program-wide values every screen shares, by their names. Start-up
// (o_init) gives each its start value; the comments say who changes it.
struct GameState {
  // The current run.
  int gameMode = kModeClassic;
  long long playerScore = 0;
  int playerLives = 3;
  long long game_stars = 0;
  long long continue_cost = 0;
  int pause = 0;

  // The player (kept in the player data file).
  long long num_stars = 0;
  long long highScoreC = 0;
  long long highScoreZ = 0;
  long long highScoreR = 0;
  int ball_pattern = 0;
  std::array<int, kPatternCount> purchased_balls{1};
  int sound = 1;

  // Settings chosen at start-up.
  std::string saveFileName;
  std::string rate_page;
  std::string pub_location;
  std::string facebook_page;
  std::string twitter_page;

  // The drifting background colour.
  Color back_color1;
  Color back_color2;
  double between_colors = 0;

  // The visible area, set by the display fitting.
  double bLeftX = 0;
  double bRightX = 0;
  double bUpY = 0;
  double bDownY = 0;
  double bWidth = 0;
  double bHeight = 0;

  int house_showed = 0;
  std::vector<AS_record> AS_list;
};

nlohmann::json toJson(const GameState& s);
nlohmann::json toJson(Color c);

}  // namespace zel
