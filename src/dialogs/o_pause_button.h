#pragma once

#include "core/game_entity.h"

namespace zel {

// The pause button the controller places in the top right corner. A press
// flips the pause flag; while paused by it the button stands 60 units further
// right, shows the play icon and "PAUSE", and a menu button stands beside it.
// The game also pauses by itself when the app goes to the background, and
// never resumes by itself. Not a common button: no achievement-list rule.
class o_pause_button : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_pause_button, GameEntity);
  const char* type() const override { return "o_pause_button"; }
  void onCreate() override;
  // Phase 3: a touch went down on the button.
  void onPress() override;
  // Phase 4, whether paused or not: the background pause, which also drops
  // the controller's swipe in progress.
  void onStep() override;
  void onDraw(Canvas& canvas) override;

  static constexpr double kShift = 60;        // how far the button moves while paused
  static constexpr double kMenuOffset = 140;  // the menu button stands this far to its left
  static constexpr double kTextY = 590;       // top of "PAUSE"

 private:
  // Sets the pause and puts the menu button beside the moved button.
  void pauseHere();
};

}  // namespace zel
