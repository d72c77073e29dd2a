#include "core/player_identity.h"

#include <cstdint>

#include "platform/digest.h"
#include "platform/services.h"

namespace zel {

bool isPlayerToken(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string publicPlayerId(std::string_view token) {
  return sha256Hex(token).substr(0, 10);
}

bool validPlayerName(std::string_view name) {
  int chars = 0;
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    std::uint32_t cp = 0;
    int len = 0;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      cp = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F;
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp = b & 0x07;
      len = 4;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(len) > name.size()) return false;
    for (int k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(name[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode's end.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    // Control characters: C0, DEL, C1, and the line and paragraph separators.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) return false;
    i += static_cast<std::size_t>(len);
    ++chars;
  }
  return chars >= 1 && chars <= 20;
}

std::string defaultPlayerName(std::string_view publicId) {
  return "Player " + std::string(publicId.substr(0, 4));
}

std::optional<std::string> loadOrMakePlayerToken(const Storage& storage, Log* log) {
  if (auto text = storage.read(kPlayerTokenFile)) {
    std::string_view t = *text;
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
  if (!storage.write(kPlayerTokenFile, token + "\n", 0600)) {
    if (log) log->line("no player token: the data folder cannot be written");
    return std::nullopt;
  }
  return token;
}

}  // namespace zel
