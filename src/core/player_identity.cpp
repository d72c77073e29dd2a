#include "core/player_identity.h"

#include <cstdint>

#include "engine/digest.h"
#include "engine/excerpt.h"
#include "engine/hmac.h"
#include "engine/services.h"

namespace zel {

bool isPlayerToken(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string publicIdOfTokenHash(std::string_view tokenHash) {
  return std::string(tokenHash.substr(0, 8));
}

std::uint64_t runSeedFor(std::string_view token, std::uint64_t nonce) {
  std::string message(kRunSeedDomain);
  // The shift fixes the byte order whatever the machine's own: nonce 258 gives six zero bytes,
  // then 1 and 2.
  for (int i = 7; i >= 0; --i) message += static_cast<char>((nonce >> (8 * i)) & 0xff);
  const Sha256Digest mac = hmacSha256(token, message);
  std::uint64_t seed = 0;
  for (int i = 0; i < 8; ++i) seed = seed << 8 | mac[static_cast<std::size_t>(i)];
  return seed;
}

std::string publicPlayerId(std::string_view token) {
  return publicIdOfTokenHash(sha256Hex(token));
}

namespace {

// Needs an n that utf8Length gave for this i, as neither the bounds nor the lead byte are checked
// here. The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
char32_t decode(std::string_view s, std::size_t i, std::size_t n) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (n) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;  // C0, DEL, C1
  // Soft hyphen, zero-width space and direction marks; the joiners U+200C
  // and U+200D stay, as some scripts and emoji sequences need them.
  if (c == 0xAD || c == 0x200B || c == 0x200E || c == 0x200F) return false;
  if (c >= 0x2028 && c <= 0x202E) return false;                   // separators, embeddings
  if ((c >= 0x2060 && c <= 0x206F) || c == 0xFEFF) return false;  // invisible operators, isolates
  if ((c >= 0xFFF0 && c <= 0xFFFF) || (c >= 0xFDD0 && c <= 0xFDEF)) return false;
  if ((c & 0xFFFE) == 0xFFFE) return false;        // noncharacters
  if (c >= 0xE0000 && c <= 0xE007F) return false;  // tags
  // The other characters that show nothing (fillers, invisible marks and
  // operators, unassigned default-ignorables), which the score server refuses
  // too. Variation selectors stay: after an emoji or a Han character they
  // choose its look.
  if (c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
      c == 0x3164 || c == 0xFFA0)
    return false;
  if ((c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A)) return false;
  if ((c >= 0xE0080 && c <= 0xE00FF) || (c >= 0xE01F0 && c <= 0xE0FFF)) return false;
  return true;
}

// A combining mark of the blocks that hold only such marks.
bool combiningMark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// Characters that, alone, make a name look blank or say nothing: spaces,
// the joiners, the blank Braille pattern and ASCII's punctuation.
bool blank(char32_t c) {
  if (c == ' ' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A) || c == 0x200C ||
      c == 0x200D || c == 0x2800)
    return true;
  return c < 0x80 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

}  // namespace

bool validPlayerName(std::string_view name) {
  std::size_t count = 0;
  bool visible = false;
  int marks = 0;  // combining marks in a row
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8Length(name, i);
    if (n == 0) return false;
    const char32_t c = decode(name, i, n);
    if (!printable(c)) return false;
    // At most two marks on a letter, and none on nothing: a stack of them
    // spills over the names around it.
    marks = combiningMark(c) ? marks + 1 : 0;
    if (marks > 2 || (marks > 0 && count == 0)) return false;
    if (!blank(c) && marks == 0) visible = true;
    if (++count > 20) return false;
    i += n;
  }
  return count >= 1 && visible;
}

std::string playerNameHeader(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool atEnd = i == 0 || i + 1 == name.size();
    if (c == '%' || c < 0x20 || c >= 0x7F || (c == ' ' && atEnd)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string playerNameOfHeader(std::string_view value) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) return std::string(value);  // raw UTF-8: no escapes make that
    if (c != '%') {
      decoded += static_cast<char>(c);
      continue;
    }
    const int high = i + 2 < value.size() ? hex(value[i + 1]) : -1;
    const int low = high >= 0 ? hex(value[i + 2]) : -1;
    if (low < 0) return std::string(value);  // a "%" of the name itself
    decoded += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return validPlayerName(decoded) ? decoded : std::string(value);
}

std::string defaultPlayerName(std::string_view publicId) {
  return "Player " + std::string(publicId.substr(0, 4));
}

std::optional<std::string> loadOrMakePlayerToken(const Storage& storage, Log* log) {
  if (auto text = storage.read(kPlayerTokenFile)) {
    std::string_view t = *text;
    // Takes off the one newline that the write below adds; further white space makes the length
    // wrong and the token is refused.
    if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
    if (isPlayerToken(t)) return std::string(t);
    storage.keepDamaged(kPlayerTokenFile, "not a player token");
  }
  unsigned char raw[16];
  if (!secureRandomBytes(raw, sizeof raw)) {
    if (log) log->line("no player token: the system gave no random bytes");
    return std::nullopt;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : raw) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  // A token that cannot be saved is not handed out, since the next launch would make another and
  // the player's public id would change.
  if (!storage.write(kPlayerTokenFile, token + "\n", 0600)) {
    if (log) log->line("no player token: the data folder cannot be written");
    return std::nullopt;
  }
  return token;
}

}  // namespace zel
