#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel {

// The keys the game reacts to. Back is the phone's back key; the desktop
// delivers Backspace as Back, and Escape too unless it is leaving fullscreen.
// Forward (the Right arrow) speeds up a replay being watched; the game
// itself does nothing with it.
enum class Key { R, Back, M, A, Space, Forward };

std::string_view keyName(Key k);                     // "R", "Backspace", "M", "A", "Space", "Right"
std::optional<Key> keyFromName(std::string_view n);  // also accepts "Back" and "Escape"

// One input event, in canvas units. Events are queued on the world and
// applied at the start of the next step.
//
// `text` is typing into the open text field (see text_entry.h): `edit` says
// what was typed, `text` the characters (UTF-8) of an insert.
//
// `resize` says that the surface the game is shown on has a new size in
// pixels (`width` x `height`): the window was resized, or went fullscreen or
// back. The world writes it into the device facts (window and display alike)
// and tells the game, which fits its view to the new shape.
enum class TextEdit { insert, erase, submit, cancel };

struct InputEvent {
  enum class Kind { down, move, up, key, background, foreground, resize, text };
  Kind kind = Kind::down;
  double x = 0;
  double y = 0;
  Key key = Key::R;
  int width = 0;  // resize only
  int height = 0;
  TextEdit edit = TextEdit::insert;  // text only
  std::string text{};
};

// The names of the edits that are keys, as scripts write them: "Backspace"
// (erase), "Enter" (submit), "Escape" (cancel).
std::string_view textKeyName(TextEdit e);
std::optional<TextEdit> textKeyFromName(std::string_view n);

}  // namespace zel
