#pragma once

#include "core/game_entity.h"

namespace zel {

// The way out of a paused run, beside the pause button while the game is
// paused by it. A press leaves for the menu at once without saving anything,
// except while a game-over dialog shows (that dialog's own menu button is the
// way out then).
class o_menu_button : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_menu_button, GameEntity);
  const char* type() const override { return "o_menu_button"; }
  void onCreate() override;
  // Phase 3: a touch went down on the button.
  void onPress() override;
  void onDraw(Canvas& canvas) override;
};

}  // namespace zel
