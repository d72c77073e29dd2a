#pragma once

#include <string>
#include <string_view>

namespace zel {

// What a name looks like, for telling look-alikes apart (a name of another
// player with either key equal is taken):
//   shape  its confusable skeleton (Unicode TS #39, ICU's): "Victim" and
//          "Vіctim" (a Cyrillic і), "Alice" and "AIice" (a capital i);
//   folded the skeleton of its case-folded form: "Victim" and "VICTIM".
// Both leave out the characters that show nothing and make every run of
// blank space one space, none at the ends ("Ann Lee", " Ann  Lee").
struct NameKeys {
  std::string shape;
  std::string folded;
  bool operator==(const NameKeys&) const = default;
};
// Any text has them, also a name stored before the rules below (bad UTF-8
// is read with U+FFFD in its place).
NameKeys nameKeys(std::string_view name);

// A display name as the score server takes it. The game's rule
// (validPlayerName: 1 to 20 characters, no controls) holds for the NFC form,
// and beyond it, so that no name can pass for another's:
//   - no invisible character: nothing Unicode calls default-ignorable (zero
//     width spaces and joiners, fillers, variation selectors, the combining
//     grapheme joiner), except a joiner between two visible characters (the
//     scripts and emoji sequences that need one) and one variation selector
//     after a visible character (an emoji's presentation);
//   - no character Unicode has not assigned (it may be given a look, or
//     another normal form, later);
//   - a letter or a digit to show: a name of blanks, dots or fillers is none;
//   - at most two combining marks (nonspacing or enclosing) in a row, and
//     none first: no mark stacks far above the row or onto what precedes it.
// The stored and shown form is the NFC one.
struct CheckedName {
  std::string error;  // not empty: refused (400), one line saying why
  std::string name;   // the NFC form
  NameKeys keys;
};
CheckedName checkPlayerName(std::string_view raw);

// Whether `keys` are those of the game's default name for the player of
// public id `player` ("Player " and its first four digits): theirs, though
// other players' ids may begin with the same four.
bool defaultNameKeys(const NameKeys& keys, std::string_view player);

}  // namespace zel
