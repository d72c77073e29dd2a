#pragma once

#include <string_view>

#include "engine/input.h"

namespace zel {

// What a key pressed in the page does, by the KeyboardEvent's `key`. F toggles
// fullscreen (F11 stays the browser's own); Escape in fullscreen leaves it and
// is not Back; Escape otherwise and Backspace are Back; R, M, A, space and the
// Right arrow (Forward) are game keys; F3 shows or hides the frame overlay.
// With Ctrl, Alt or Meta held the key is the browser's (Ctrl+R reloads), and
// anything else does nothing. Only keys that do something are kept from the
// browser.
struct WebKeyAction {
  enum class Kind { none, toggleFullscreen, leaveFullscreen, game, toggleOverlay };
  Kind kind = Kind::none;
  Key key = Key::R;  // for game
};

inline WebKeyAction webKeyAction(std::string_view key, bool commandHeld, bool fullscreen) {
  using K = WebKeyAction::Kind;
  if (commandHeld) return {};
  if (key == "Escape")
    return fullscreen ? WebKeyAction{K::leaveFullscreen} : WebKeyAction{K::game, Key::Back};
  if (key == "Backspace") return {K::game, Key::Back};
  if (key == "F3") return {K::toggleOverlay};
  if (key == "ArrowRight") return {K::game, Key::Forward};
  if (key == " " || key == "Spacebar") return {K::game, Key::Space};
  if (key.size() != 1) return {};
  switch (key[0]) {
    case 'r':
    case 'R':
      return {K::game, Key::R};
    case 'm':
    case 'M':
      return {K::game, Key::M};
    case 'a':
    case 'A':
      return {K::game, Key::A};
    case 'f':
    case 'F':
      return {K::toggleFullscreen};
    default:
      return {};
  }
}

}  // namespace zel
