#include "dialogs/o_menu_button.h"

#include "core/depths.h"
#include "dialogs/o_dialog_over.h"

namespace zel {

void o_menu_button::onCreate() {
  sprite = &picture("s_menu_button");
  depth = depth::kOverlay;
}

void o_menu_button::onPress() {
  if (world().exists<o_dialog_over>()) return;
  // The run is simply left: its stars and score count for nothing.
  world().goToScreen("menu");
}

void o_menu_button::onDraw(Canvas& canvas) {
  drawSpriteShadowed(canvas, *sprite, image_index, x, y, image_xscale, image_yscale, image_angle,
                     kWhite, image_alpha);
}

}  // namespace zel
