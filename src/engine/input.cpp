/*
 * Translates keys and text edits to names and back, through one pair of functions for each.
 * Unknown names give nullopt, and values without a name give "?".
 */
#include "engine/input.h"

namespace zel {

std::string_view keyName(Key k) {
  switch (k) {
    case Key::R:
      return "R";
    case Key::Back:
      return "Backspace";
    case Key::M:
      return "M";
    case Key::A:
      return "A";
    case Key::Space:
      return "Space";
    case Key::Forward:
      return "Right";
  }
  return "?";
}

std::optional<Key> keyFromName(std::string_view n) {
  if (n == "R") return Key::R;
  // Three names lead to Back, yet keyName() returns just "Backspace", so "Escape" does not survive
  // a round trip.
  if (n == "Backspace" || n == "Back" || n == "Escape") return Key::Back;
  if (n == "M") return Key::M;
  if (n == "A") return Key::A;
  if (n == "Space") return Key::Space;
  if (n == "Right") return Key::Forward;
  return std::nullopt;
}

std::string_view textKeyName(TextEdit e) {
  switch (e) {
    case TextEdit::erase:
      return "Backspace";
    case TextEdit::submit:
      return "Enter";
    case TextEdit::cancel:
      return "Escape";
    // An insert carries characters rather than being a key, so it has no name.
    case TextEdit::insert:
      break;
  }
  return "?";
}

std::optional<TextEdit> textKeyFromName(std::string_view n) {
  if (n == "Backspace") return TextEdit::erase;
  if (n == "Enter") return TextEdit::submit;
  if (n == "Escape") return TextEdit::cancel;
  return std::nullopt;
}

}  // namespace zel
