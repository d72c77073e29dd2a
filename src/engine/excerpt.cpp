#include "engine/excerpt.h"

#include <cstdio>
#include <vector>

namespace zel {

namespace {

// One character of the input: a well-formed UTF-8 sequence, or a single byte
// that starts none.
struct Unit {
  std::size_t length = 1;
  bool valid = false;
  char32_t code = 0;
};

Unit unitAt(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return {1, true, b};
  std::size_t n = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, code = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, code = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, code = b & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (i + n > s.size()) return {};
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
  return {n, true, code};
}

// Code points that show nothing but change how the rest of the line shows:
// C1 controls, line and paragraph separators, direction marks and overrides,
// the byte order mark.
bool invisibleControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

void appendHex(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

void appendUnit(std::string& out, std::string_view s, std::size_t i, const Unit& u,
                bool escapeBackslash) {
  if (!u.valid) return appendHex(out, "\\x%02x", static_cast<unsigned char>(s[i]));
  const char32_t c = u.code;
  if (c == '\n') {
    out += "\\n";
  } else if (c == '\r') {
    out += "\\r";
  } else if (c == '\t') {
    out += "\\t";
  } else if (c == '\\' && escapeBackslash) {
    out += "\\\\";
  } else if (c < 0x20 || c == 0x7F) {
    appendHex(out, "\\x%02x", static_cast<unsigned>(c));
  } else if (invisibleControl(c)) {
    appendHex(out, "\\u{%04x}", static_cast<unsigned>(c));
  } else {
    out.append(s.substr(i, u.length));
  }
}

void appendEscaped(std::string& out, std::string_view s, bool escapeBackslash) {
  for (std::size_t i = 0; i < s.size();) {
    const Unit u = unitAt(s, i);
    appendUnit(out, s, i, u, escapeBackslash);
    i += u.length;
  }
}

}  // namespace

std::size_t utf8Length(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const Unit u = unitAt(s, i);
  return u.valid ? u.length : 0;
}

std::string excerpt(std::string_view input, std::size_t maxChars) {
  // A long text is shown by its start (where a script line or a value goes
  // wrong) and its end (a path's file name), half the room each.
  const std::size_t tailChars = maxChars / 2;
  const std::size_t headChars = maxChars - tailChars;
  std::size_t count = 0;
  std::size_t headEnd = 0;
  std::vector<std::size_t> tailStarts(tailChars);  // ring of the last units' offsets
  for (std::size_t i = 0; i < input.size();) {
    if (tailChars) tailStarts[count % tailChars] = i;
    i += unitAt(input, i).length;
    if (++count == headChars) headEnd = i;
  }
  std::string out;
  if (count <= maxChars) {
    appendEscaped(out, input, true);
    return out;
  }
  appendEscaped(out, input.substr(0, headEnd), true);
  out += "...";
  if (tailChars)
    appendEscaped(out, input.substr(tailStarts[(count - tailChars) % tailChars]), true);
  return out;
}

std::string lineSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text, false);
  return out;
}

}  // namespace zel
