#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel {

// The keys the game reacts to. Back is the phone's back key; the desktop
// delivers Backspace and Escape as Back.
enum class Key { R, Back, M, A, Space };

std::string_view keyName(Key k);                     // "R", "Backspace", "M", "A", "Space"
std::optional<Key> keyFromName(std::string_view n);  // also accepts "Back" and "Escape"

// One input event, in canvas units. Events are queued on the world and
// applied at the start of the next step.
struct InputEvent {
  enum class Kind { down, move, up, key, background, foreground };
  Kind kind = Kind::down;
  double x = 0;
  double y = 0;
  Key key = Key::R;
};

}  // namespace zel
