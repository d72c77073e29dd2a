/*
 * Holds the open or closed state of a text field, and the helpers that edit and quote its text.
 * The helpers work on UTF-8 in byte strings and step by utf8Length(), where 0 marks a byte that
 * starts no valid character. quoteText() and unquoteText() are a pair: what the first writes, the
 * second reads back byte for byte.
 */
#include "engine/text_entry.h"

#include "engine/excerpt.h"

namespace zel {

// Beginning while a field is open replaces it and still raises revision_; end() raises it only
// when something was open.
void TextEntry::begin(Field field) {
  field_ = std::move(field);
  open_ = true;
  ++revision_;
}

void TextEntry::end() {
  if (!open_) return;
  open_ = false;
  ++revision_;
}

// A byte outside any valid character counts as one, so the loop always advances.
std::size_t charCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const std::size_t n = utf8Length(text, i);
    i += n == 0 ? 1 : n;
  }
  return count;
}

// Invalid bytes and control characters are dropped without using up room: "a", 0x01, "b" typed
// into an empty text with maxChars 2 gives "ab". True only when something was appended.
bool appendTyped(std::string& text, std::string_view typed, std::size_t maxChars) {
  std::size_t count = charCount(text);
  bool took = false;
  for (std::size_t i = 0; i < typed.size() && count < maxChars;) {
    const std::size_t n = utf8Length(typed, i);
    if (n == 0) {
      ++i;
      continue;
    }
    const auto lead = static_cast<unsigned char>(typed[i]);
    // C1 controls are U+0080..U+009F: 0xC2 0x80..0x9F.
    const bool control =
        lead < 0x20 || lead == 0x7F ||
        (n == 2 && lead == 0xC2 && static_cast<unsigned char>(typed[i + 1]) < 0xA0);
    if (!control) {
      text.append(typed.substr(i, n));
      ++count;
      took = true;
    }
    i += n;
  }
  return took;
}

bool eraseLast(std::string& text) {
  if (text.empty()) return false;
  // Back over continuation bytes to the start of the last character.
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
         text.size() - start < 4)
    --start;
  // If the bytes found are not exactly one character, only the last byte goes: C3 A9 is erased
  // whole, but a stray 80 after "a" leaves the "a".
  if (utf8Length(text, start) != text.size() - start) start = text.size() - 1;
  text.erase(start);
  return true;
}

std::string quoteText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = utf8Length(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (n == 0 || c < 0x20 || c == 0x7F) {
      // Two hex digits per byte keep invalid input intact: FF becomes \xff, read back as 15 * 16 +
      // 15 = 255.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    ++i;
  }
  return out + "\"";
}

// `end` is set only on success, to just past the closing quote, so a caller can go on reading
// there.
std::optional<std::string> unquoteText(std::string_view in, std::size_t& end) {
  if (in.empty() || in[0] != '"') return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 1; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '"') {
      end = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == in.size()) return std::nullopt;
    switch (in[i]) {
      case '"':
      case '\\':
        out += in[i];
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (i + 2 >= in.size()) return std::nullopt;
        const int hi = hex(in[i + 1]), lo = hex(in[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace zel
