/*
 * Paints the shared dialog panel, working out its tint at each draw; sprite must be set before the
 * first call.
 */
#include "dialogs/o_dialog_window.h"

#include "core/colours.h"

namespace zel {

namespace {
constexpr double kPanelDarken = 0.3;
}  // namespace

void o_dialog_window::drawPanel(Canvas& canvas) const {
  const Color tint = NUX_darken_color(get_background_col(world()), kPanelDarken);
  canvas.drawSprite(*sprite, image_index, x, y, kPanelScale, kPanelScale, 0, tint, image_alpha);
}

}  // namespace zel
