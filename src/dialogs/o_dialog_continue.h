#pragma once

#include <cstdint>

#include "dialogs/o_dialog_window.h"

namespace zel {

// Offered at the end of a run while the star total covers continue_cost: pay
// and play on (o_button_continue), or decline (o_button_menu2), after which
// the dialog slides out to the right and the game-over dialog follows.
// Created at (40, 358), depth -100; it slides in from the left over 10 steps.
// On creation it takes over the pending score and run star counters and saves.
class o_dialog_continue : public o_dialog_window {
 public:
  ZEL_ENTITY_TYPE(o_dialog_continue, o_dialog_window);
  const char* type() const override { return "o_dialog_continue"; }
  void onCreate() override;
  // Phase 4, also while paused: the slide and the buttons' places.
  void onStep() override;
  // The slide-out is over: the game-over dialog takes the place.
  void onTimer(int k) override;
  void onDraw(Canvas& canvas) override;
  // Removing the dialog removes its buttons.
  void onDestroy() override;

  // Starts (or starts anew) the 10-step slide-out.
  void slideOut() { timer[kSlideOutTimer] = kSlideSteps; }

  static constexpr int kSlideInTimer = 0;
  static constexpr int kSlideOutTimer = 1;
  static constexpr double kStartX = -900;
  static constexpr double kMenuDX = 160;
  static constexpr double kContinueDX = 570;

 private:
  void placeButtons();

  std::uint64_t menu2_ = 0;
  std::uint64_t continue_ = 0;
};

}  // namespace zel
