#pragma once

#include <string>

#include "core/game_state.h"
#include "menus/o_button_common.h"

namespace zel {

// What sets the three game modes apart on the menu. The mode number does not
// follow the button: the second button starts Rush (2), the third Kamikaze (1).
struct GameModeInfo {
  int gameMode;
  int titleIndex;              // sub-image of s_game_modes
  double titleHeight;          // how far above the button's centre the title stands
  long long GameState::*best;  // the best score shown
  // The best score that unlocks the mode and the score it must reach; a mode
  // without one is always open.
  long long GameState::*unlockBest;
  long long unlockAt;
  const char* requirement;  // shown under "LOCKED"
};

inline constexpr GameModeInfo kClassicInfo{.gameMode = kModeClassic,
                                           .titleIndex = 0,
                                           .titleHeight = 80,
                                           .best = &GameState::highScoreC,
                                           .unlockBest = nullptr,
                                           .unlockAt = 0,
                                           .requirement = ""};
inline constexpr GameModeInfo kRushInfo{.gameMode = kModeRush,
                                        .titleIndex = 1,
                                        .titleHeight = 85,
                                        .best = &GameState::highScoreR,
                                        .unlockBest = &GameState::highScoreC,
                                        .unlockAt = 20000,
                                        .requirement = "GET 20000\nin CLASSIC"};
inline constexpr GameModeInfo kKamikazeInfo{.gameMode = kModeKamikaze,
                                            .titleIndex = 2,
                                            .titleHeight = 70,
                                            .best = &GameState::highScoreZ,
                                            .unlockBest = &GameState::highScoreR,
                                            .unlockAt = 5000,
                                            .requirement = "GET 5000\nin RUSH"};

// Worked out from the best scores every time, never stored: a new best score
// opens a mode as soon as it is recorded.
bool modeUnlocked(const GameState& s, const GameModeInfo& mode);

// A play button: the common look, then the mode's title and either its best
// score or what unlocks it. A press on an open mode starts a run in it.
class ModeButton : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(ModeButton, o_button_common);
  void onCreate() override;
  void onPress() override;
  void pressed() override;
  void onDraw(Canvas& canvas) override;

  virtual const GameModeInfo& mode() const = 0;
  bool unlocked() const { return modeUnlocked(state(), mode()); }

  // Where the texts stand below the button's centre.
  static constexpr double kFirstLine = 70;
  static constexpr double kSecondLine = 115;
  static constexpr double kIconScale = 1.5;
};

class o_button_play : public ModeButton {
 public:
  ZEL_ENTITY_TYPE(o_button_play, ModeButton);
  const char* type() const override { return "o_button_play"; }
  const GameModeInfo& mode() const override { return kClassicInfo; }
};

class o_button_play2 : public ModeButton {
 public:
  ZEL_ENTITY_TYPE(o_button_play2, ModeButton);
  const char* type() const override { return "o_button_play2"; }
  const GameModeInfo& mode() const override { return kRushInfo; }
};

class o_button_play3 : public ModeButton {
 public:
  ZEL_ENTITY_TYPE(o_button_play3, ModeButton);
  const char* type() const override { return "o_button_play3"; }
  const GameModeInfo& mode() const override { return kKamikazeInfo; }
};

}  // namespace zel
