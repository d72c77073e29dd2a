#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zel {

// How much of an outside text an error or log line repeats.
inline constexpr std::size_t kExcerptLength = 60;

// Outside input (a flag's value, a line of a script, a key of a file, an
// address, a path) as an error or log line may quote it: at most `maxChars`
// characters of it, a longer text shown by its start and its end around
// "...", and every character that could break the line or fool the terminal
// escaped (\n, \r, \t, \\, \xHH for other control and invalid bytes, \u{HHHH}
// for invisible controls such as text direction marks). Valid UTF-8 stays as
// it is, so a path with accents reads as written. A 10 MB line costs one pass.
std::string excerpt(std::string_view input, std::size_t maxChars = kExcerptLength);

// The length of the well-formed UTF-8 character that starts at s[i] (1 to
// 4), or 0 when the byte there starts none (a stray continuation byte, an
// overlong form, a surrogate, a cut sequence, a value past U+10FFFF).
std::size_t utf8Length(std::string_view s, std::size_t i);

// A whole message made safe for one line, with nothing cut: the escapes of
// `excerpt` for control and invalid bytes and invisible controls, backslashes
// left alone, so text already made by `excerpt` comes back unchanged.
std::string lineSafe(std::string_view text);

}  // namespace zel
