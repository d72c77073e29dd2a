#pragma once

#include "menus/o_button_common.h"

namespace zel {

// The buttons of the continue and game-over dialogs. Their dialog creates
// them, places them every step and removes them with itself.

// Game over: back to the menu. Saves the achievements first, even while the
// achievement list is open and the press does nothing else.
class o_button_menu : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_menu, o_button_common);
  const char* type() const override { return "o_button_menu"; }
  void onCreate() override;
  void onPress() override;
};

// Continue dialog: declines the continue. Saves the achievements first, even
// while the list is open; then slides the dialog out (anew on every press),
// after which the game-over dialog follows.
class o_button_menu2 : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_menu2, o_button_common);
  const char* type() const override { return "o_button_menu2"; }
  void onCreate() override;
  void onPress() override;
};

// Continue dialog: pays continue_cost and plays on with the same run. Shows
// the price over its faded icon.
class o_button_continue : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_continue, o_button_common);
  const char* type() const override { return "o_button_continue"; }
  void onCreate() override;
  void pressed() override;
  void onDraw(Canvas& canvas) override;
};

// Game over: a new run in the same mode (the game screen starts again).
class o_button_repeat : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_repeat, o_button_common);
  const char* type() const override { return "o_button_repeat"; }
  void onCreate() override;
  void pressed() override;
};

}  // namespace zel
