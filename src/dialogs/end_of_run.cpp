#include "dialogs/end_of_run.h"

#include "core/depths.h"
#include "dialogs/o_dialog_continue.h"
#include "dialogs/o_dialog_over.h"
#include "gameplay/o_controler.h"

namespace zel {

void openEndOfRunDialog(Game& game) {
  World& w = game.world;
  GameState& s = game.state;
  // A run ends once: a bomb and the lost lives of the same step, or a second
  // bomb, must not open a second dialog (a second game over would add the
  // run's stars twice).
  if (!w.exists<o_dialog_window>()) {
    if (s.continue_cost <= s.num_stars)
      w.create<o_dialog_continue>(o_dialog_window::kX, o_dialog_window::kY).depth = depth::kOverlay;
    else
      w.create<o_dialog_over>(o_dialog_window::kX, o_dialog_window::kY).depth = depth::kOverlay;
  }
  s.pause = 1;
  // The stroke ends with the run: no blade frozen over the dialog, and a
  // continue starts from a new press.
  if (auto* ctl = w.first<o_controler>(); ctl && game.rules.dialogEndsTrail) ctl->dropTrail();
}

}  // namespace zel
