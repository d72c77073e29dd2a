#pragma once

#include <cstdint>

#include "core/game_entity.h"

namespace zel {

// What the continue and game-over dialogs share: the panel, tinted after the
// background, and the slide along the row y = 358. Its existence is what
// hides the play icon and "PAUSE" of the pause button.
class o_dialog_window : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_dialog_window, GameEntity);
  const char* type() const override { return "o_dialog_window"; }

  static constexpr double kX = 40;  // where the end of a run creates a dialog
  static constexpr double kY = 358;
  static constexpr double kRestX = 18;  // x once the slide is over
  static constexpr int kSlideSteps = 10;

  // x while sliding in with r of the slide's steps left (r > 0): from the
  // left, one canvas width away at the start.
  static double slideInX(int r) { return kRestX - kCanvasWidth * r / kSlideSteps; }
  // x while sliding out with r steps left (r > 0): away to the right.
  static double slideOutX(int r) {
    return kRestX + kCanvasWidth * (1 - static_cast<double>(r) / kSlideSteps);
  }

  // Buttons sit this far below the dialog.
  static constexpr double kButtonDY = 380;
  static constexpr double kPanelScale = 1.7;

  // The middle of the panel as drawn, on which its texts are centred. The
  // panel is sized so that this is also the middle of its row of buttons.
  double panelMidX() const { return x + (sprite->width / 2.0 - sprite->originX) * kPanelScale; }

 protected:
  // The dialog's own picture at (x, y), scale 1.7, in the background colour
  // darkened by 0.3.
  void drawPanel(Canvas& canvas) const;
  // The entity created as `id` if it is still there (a handle that stays safe
  // once its entity has been freed).
  template <class T>
  T* alive(std::uint64_t id) const {
    return world().find<T>(id);
  }
};

}  // namespace zel
