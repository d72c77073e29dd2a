/*
 * Gives the menu buttons their shared look and press rule. The common onCreate resets the icon
 * fields, a derived button then fills them through setIcon, and onDraw stacks the base, the icon
 * and the halo from them. onPress hands a press on to pressed() unless the achievement list is
 * open.
 */
#include "menus/o_button_common.h"

#include "achievements/AS_list.h"
#include "core/colours.h"
#include "core/game_state.h"

namespace zel {

void o_button_common::onCreate() {
  sprite = &picture("s_button");
  image_xscale = image_yscale = 1;
  mySprite = nullptr;
  myIndex = 0;
  mySpriteXOFF = mySpriteYOFF = 0;
  mySprite_xscale = mySprite_yscale = 1;
  myColor = kWhite;
  myAlpha = 1;
}

void o_button_common::setIcon(const std::string& name, double scale, int index) {
  // Only the address is kept, so the picture must outlive its use here.
  mySprite = &picture(name);
  mySprite_xscale = mySprite_yscale = scale;
  myIndex = index;
}

bool o_button_common::achievementListOpen() const {
  return AS_list_is_open(world());
}

void o_button_common::anchorToBottom() {
  // Replaces whatever y the button was created with: a bottom edge at 1280 gives 1180.
  y = state().bDownY - 100;
  anchor = Anchor::bottom;  // and stays there when the display is refitted
}

void o_button_common::onPress() {
  if (achievementListOpen()) return;
  pressed();
}

void o_button_common::onDraw(Canvas& canvas) {
  // The tint follows the drifting background every frame.
  const Color tint = NUX_darken_color(get_background_col(world()), 0.5);
  canvas.drawSprite(*sprite, image_index, x, y, image_xscale, image_yscale, image_angle, tint,
                    image_alpha);
  // The icon has its own scale and opacity, so changing image_alpha or image_xscale alters the
  // base and halo but not the icon.
  if (mySprite)
    canvas.drawSprite(*mySprite, myIndex, x + mySpriteXOFF, y + mySpriteYOFF, mySprite_xscale,
                      mySprite_yscale, image_angle, myColor, myAlpha);
  canvas.drawSprite(picture("s_egg_hallo"), 0, x, y, image_xscale * 1.5, image_yscale * 1.5,
                    image_angle, kWhite, image_alpha);
}

void o_button_common::fields(FieldVisitor& out) const {
  if (mySprite)
    out.field("mySprite", mySprite->name);
  else
    out.field("mySprite", -1);
  out.field("myIndex", myIndex);
  out.field("mySpriteXOFF", mySpriteXOFF);
  out.field("mySpriteYOFF", mySpriteYOFF);
  out.field("mySprite_xscale", mySprite_xscale);
  out.field("mySprite_yscale", mySprite_yscale);
  out.field("myColor", myColor);
  out.field("myAlpha", myAlpha);
}

}  // namespace zel
