#pragma once

#include <string>

#include "core/modes.h"
#include "menus/o_button_common.h"

namespace zel {

// A play button: the common look, then the mode's title and either its best
// score or what unlocks it. A press on an open mode starts a run in it.
class ModeButton : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(ModeButton, o_button_common);
  void onCreate() override;
  void onPress() override;
  void pressed() override;
  void onDraw(Canvas& canvas) override;

  virtual const ModeInfo& mode() const = 0;
  bool unlocked() const { return modeUnlocked(state(), mode()); }

  // Where the texts stand below the button's centre.
  static constexpr double kFirstLine = 70;
  static constexpr double kSecondLine = 115;
  static constexpr double kIconScale = 1.5;
};

class o_button_play : public ModeButton {
 public:
  ZEL_ENTITY_TYPE(o_button_play, ModeButton);
  const char* type() const override { return "o_button_play"; }
  const ModeInfo& mode() const override { return kModes[0]; }
};

class o_button_play2 : public ModeButton {
 public:
  ZEL_ENTITY_TYPE(o_button_play2, ModeButton);
  const char* type() const override { return "o_button_play2"; }
  const ModeInfo& mode() const override { return kModes[1]; }
};

class o_button_play3 : public ModeButton {
 public:
  ZEL_ENTITY_TYPE(o_button_play3, ModeButton);
  const char* type() const override { return "o_button_play3"; }
  const ModeInfo& mode() const override { return kModes[2]; }
};

// The play button of each mode, in the table's order: the menu makes them.
// The buttons keep their names (o_button_play, o_button_play2, ...) by their
// place on the menu, not by the mode they start.
ModeButton& makeModeButton(World& world, std::size_t place, double x, double y);

}  // namespace zel
