#pragma once

#include "core/game.h"
#include "core/game_entity.h"

namespace zel {

// The rate prompt: every fifth visit to the menu asks the player to rate the
// game; a yes, or the rate button, opens the game's store page and ends the
// asking for good. The count and the switch live in NUXo_rate_init and in
// the player data file, so the count runs on across launches.

// The question, asked as it stands, and the words on its two buttons.
inline constexpr const char* kRateQuestion =
    "If you like this app please rate us with 5 stars. Thanks!";
inline constexpr const char* kRateYes = "Rate now";
inline constexpr const char* kRateNo = "Not now";
// The visit that brings the count this high asks.
inline constexpr int kRateEvery = 5;

// Counts one menu visit in its creation (saving it at once) and asks the
// question on the fifth; then stays, inert, until the menu ends.
class NUXo_rate_checker : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(NUXo_rate_checker, GameEntity);
  const char* type() const override { return "NUXo_rate_checker"; }
  void onCreate() override;
};

// A press on the rate button: stops the rate prompt for good, saves, then
// opens the game's store page, whatever the prompt was doing.
void NUX_rate_button_pressed(Game& game);

}  // namespace zel
