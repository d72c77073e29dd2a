#pragma once

// The window's keys: what each one does in the game, and while a name is
// typed.

#include <cstdint>
#include <optional>

#include "engine/input.h"
#include "engine/text_entry.h"

namespace zel {

// What a key pressed in the window does. F11 and Alt+Enter toggle
// fullscreen; Escape in fullscreen leaves it and is not Back; Escape in a
// window, Backspace and the Android back key are Back; R, M, A, space and
// the Right arrow (Forward) are game keys; F3 shows or hides the frame
// overlay; anything else does nothing.
struct KeyAction {
  enum class Kind { none, toggleFullscreen, leaveFullscreen, game, toggleOverlay };
  Kind kind = Kind::none;
  Key key = Key::R;  // for game
};
// `keycode` and `mod` are SDL's key code and modifier state.
KeyAction keyAction(std::int32_t keycode, std::uint16_t mod, bool fullscreen);

// What a key does while the game's text entry is open: Backspace erases
// (also when held down and repeating), Enter submits, Escape cancels (and
// does not leave fullscreen), F11, Alt+Enter and F3 do as always; every
// other key does nothing, since the letters arrive as typed text and R must
// not restart the game while a name is typed. Nothing when the key is none
// of these.
std::optional<TextEdit> typingEdit(std::int32_t keycode, std::uint16_t mod);

}  // namespace zel
