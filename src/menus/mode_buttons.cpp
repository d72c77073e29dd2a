/*
 * Builds the menu's play buttons and gives them one shared behaviour. A place on the menu selects
 * a factory, and the button made reads its row of kModes through mode(). A press must pass the
 * lock check before the common button handles it; pressed() then records the mode and asks for the
 * game screen.
 */
#include "menus/mode_buttons.h"

#include <iterator>

#include "menus/buttons.h"

namespace zel {

namespace {

template <class Button>
ModeButton& make(World& world, double x, double y) {
  return world.create<Button>(x, y);
}

// Entries follow the order of kModes: place 1 makes o_button_play2, whose mode() is kModes[1]. The
// assert below checks the count, not this order.
constexpr ModeButton& (*kMake[])(World&, double, double) = {
    make<o_button_play>, make<o_button_play2>, make<o_button_play3>};
static_assert(std::size(kMake) == kModes.size(), "a play button for every mode");

}  // namespace

ModeButton& makeModeButton(World& world, std::size_t place, double x, double y) {
  // The index is not checked, so place must be below kModes.size().
  return kMake[place](world, x, y);
}

void ModeButton::onCreate() {
  o_button_common::onCreate();
  setIcon(icon::kPlay, kIconScale);
}

void ModeButton::onPress() {
  // The lock comes before the achievement-list rule: a locked mode ignores
  // every press, list or no list.
  if (!unlocked()) return;
  o_button_common::onPress();
}

void ModeButton::pressed() {
  // Set before the screen change, so the chosen mode is already in the state when the game screen
  // starts.
  state().gameMode = mode().number;
  world().goToScreen("game");
}

void ModeButton::onDraw(Canvas& canvas) {
  o_button_common::onDraw(canvas);
  const ModeInfo& m = mode();
  drawSpriteShadowed(canvas, picture("s_game_modes"), m.titleIndex, x, y - m.titleHeight, 1, 1, 0,
                     kWhite, 1);
  TextStyle text;
  text.halign = HAlign::center;
  if (unlocked()) {
    text.font = Font::font1;
    drawTextShadowed(canvas, x, y + kFirstLine, "BEST", text);
    // best is a pointer to a member of the state, so the score is read afresh on each draw.
    drawTextShadowed(canvas, x, y + kSecondLine, std::to_string(state().*m.best), text);
  } else {
    text.font = Font::font3;
    drawTextShadowed(canvas, x, y + kFirstLine, "LOCKED", text);
    drawTextShadowed(canvas, x, y + kSecondLine, m.requirement, text);
  }
}

}  // namespace zel
