#include "dialogs/o_pause_button.h"

#include "core/depths.h"
#include "dialogs/o_dialog_continue.h"
#include "dialogs/o_dialog_over.h"
#include "dialogs/o_menu_button.h"
#include "gameplay/o_controler.h"

namespace zel {

void o_pause_button::onCreate() {
  sprite = &picture("s_pause_button");
  depth = depth::kOverlay;
}

void o_pause_button::pauseHere() {
  state().pause = 1;
  x += kShift;
  jumped();  // the button moves aside at once, it does not slide
  world().create<o_menu_button>(x - kMenuOffset, y).depth = depth::kOverlay;
}

void o_pause_button::onPress() {
  // The end of a run keeps the game paused until its dialog lets it go.
  World& w = world();
  if (w.exists<o_dialog_continue>() || w.exists<o_dialog_over>()) return;
  GameState& s = state();
  if (s.pause == 0) {
    pauseHere();
  } else {
    s.pause = 0;
    x -= kShift;
    jumped();
    for (auto* m : w.all<o_menu_button>()) m->destroy();
  }
}

void o_pause_button::onStep() {
  if (world().exists<o_dialog_over>()) return;
  // A pause already in place (by the player or a dialog) stays as it is.
  if (device().backgroundThisStep() && state().pause == 0) {
    pauseHere();
    if (auto* ctl = world().first<o_controler>()) ctl->dropTrail();
  }
}

void o_pause_button::onDraw(Canvas& canvas) {
  if (state().pause == 0) {
    drawSpriteShadowed(canvas, *sprite, image_index, x, y, image_xscale, image_yscale, image_angle,
                       kWhite, image_alpha);
    return;
  }
  // The dialogs say what is going on themselves.
  if (world().exists<o_dialog_window>()) return;
  drawSpriteShadowed(canvas, picture("NUXs_play"), 0, x, y, image_xscale, image_yscale, image_angle,
                     kWhite, image_alpha);
  TextStyle text;
  text.font = Font::font2;
  text.halign = HAlign::center;
  drawTextShadowed(canvas, kCanvasWidth / 2, kTextY, "PAUSE", text);
}

}  // namespace zel
