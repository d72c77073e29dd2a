#pragma once

#include "core/game_entity.h"

namespace zel {

// The menu screen's stand-in until the main menu is built: a press anywhere
// starts a run in Classic, Back ends the program. The menu issue replaces it
// with o_menu_controler and the mode buttons.
class o_menu_start : public GameEntity {
 public:
  const char* type() const override { return "o_menu_start"; }
  void onGlobalPress() override {
    state().gameMode = kModeClassic;
    world().goToScreen("game");
  }
  void onKey(Key k) override {
    if (k == Key::Back) world().endProgram();
  }
};

}  // namespace zel
