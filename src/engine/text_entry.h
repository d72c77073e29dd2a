#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

// Typing a line of text (a player's name, an address). The game opens an
// entry with begin() while one of its fields takes typing and closes it with
// end(); while it is open the host turns what the player types into input
// events of kind `text` (input.h), queued with every other event, so a step
// sees them in order and a script can type too:
//   insert  characters typed (UTF-8, one or more);
//   erase   Backspace: the last character goes;
//   submit  Enter: the field takes what it holds;
//   cancel  Escape: the field keeps what it held before.
// The field itself keeps the text and edits it (appendTyped, eraseLast), so
// a host only reports; it reads begin's field for where and what to show.
//
// How each host does it:
//  - the desktop window: begin starts SDL's text input (its IME window at the
//    field), SDL_TEXTINPUT is insert, Backspace erase, Enter submit, Escape
//    cancel; while it is open, no other key is a game key (typing R must not
//    restart), and end stops it;
//  - headless runs: the input script's `text "..."` and `text-key` events;
//  - the browser page: begin shows the page's own <input> over the canvas at
//    the field, holding its text, focused; on each of its `input` events the
//    host sends one erase for each character after the part the old and the
//    new value share at their start, then the rest of the new value as one
//    insert; Enter is submit, Escape cancel; end hides it again.
// The host notices a begin or an end by revision(), between its frames.
class TextEntry {
 public:
  struct Field {
    std::string text;           // what the field holds as typing starts
    std::size_t maxChars = 20;  // characters, not bytes
    // Where it stands, in canvas units, for the host's own input to cover.
    double left = 0, top = 0, right = 0, bottom = 0;
    // What the field is, in words, for a host's own input to be named by
    // (a screen reader reads it): "Player name".
    std::string label;
  };

  void begin(Field field);
  void end();
  bool open() const { return open_; }
  const Field& field() const { return field_; }
  // Changes with every begin and end.
  std::uint64_t revision() const { return revision_; }

 private:
  Field field_;
  bool open_ = false;
  std::uint64_t revision_ = 0;
};

// The characters of well-formed UTF-8 text (an ill-formed byte counts as one).
std::size_t charCount(std::string_view text);
// Appends the characters of `typed` that are well-formed UTF-8 and no control
// character (C0, DEL, C1: a paste may bring tabs and line breaks), while
// `text` holds fewer than `maxChars`; the rest is dropped. True when any was taken.
bool appendTyped(std::string& text, std::string_view typed, std::size_t maxChars);
// Removes the last character (all its bytes); false when there was none.
bool eraseLast(std::string& text);

// Typed text as scripts and replays write it: in double quotes, with \" and
// \\, \n, \t, and \xHH for the other control and invalid bytes; UTF-8 as
// it is.
std::string quoteText(std::string_view text);
// The text of such a literal at the start of `in`; `end` is set past its
// closing quote. Nothing for a literal that is not closed or has an unknown
// escape.
std::optional<std::string> unquoteText(std::string_view in, std::size_t& end);

}  // namespace zel
