#pragma once

#include "core/game_entity.h"

namespace zel {

// The common button: a base picture tinted after the background, an icon and
// a halo. A derived button sets its icon in onCreate (after calling this
// one's) and acts in pressed(), which runs when a touch begins on the base
// picture and the achievement list is closed. Buttons with work to do before
// that check (saving, a lock) override onPress instead.
class o_button_common : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_button_common, GameEntity);
  const char* type() const override { return "o_button_common"; }
  void onCreate() override;
  void onPress() override;
  void onDraw(Canvas& canvas) override;
  void fields(FieldVisitor& out) const override;

  // What a press does once the achievement-list rule let it through.
  virtual void pressed() {}

  // True while the achievement list is open (an achievement bar or the
  // list's close button exists).
  bool achievementListOpen() const;

  // Anchored buttons stand 100 units above the bottom edge of the visible
  // area, also after the display is refitted to a new device shape.
  void anchorToBottom();

  const Sprite* mySprite = nullptr;  // the icon; none is the "-1" of no icon
  int myIndex = 0;
  double mySpriteXOFF = 0;
  double mySpriteYOFF = 0;
  double mySprite_xscale = 1;
  double mySprite_yscale = 1;
  Color myColor = kWhite;
  double myAlpha = 1;

 protected:
  // Sets the icon and its (uniform) scale, as every derived creation does.
  void setIcon(const std::string& picture, double scale, int index = 0);
};

}  // namespace zel
