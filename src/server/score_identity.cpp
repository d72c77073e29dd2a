/*
 * Decides which player tokens and display names are acceptable, and derives ids from tokens by
 * hashing. A name is walked one character at a time: its UTF-8 length is found, its bytes become a
 * code point, and that is tested against the refused ranges. The functions keep no state, so they
 * may be called in any order and from several threads.
 */
#include "server/score_identity.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "platform/excerpt.h"

namespace zel {

bool isValidToken(std::string_view token) {
  if (token.size() != 32) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Each digest byte becomes two digits, high nibble first, so 0xAF gives "af" and the 32 bytes give
// 64 characters. Throws when the digest call fails, so no partial hash is returned.
std::string sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

// Takes the hash, not the token: given the token itself, it would publish that secret's first 8
// digits.
std::string publicPlayerId(std::string_view tokenHash) {
  return std::string(tokenHash.substr(0, 8));
}

namespace {

// Checks nothing itself: n must be the length utf8Length gave for position i, or the reads may
// pass the end. The masks strip the marker bits, so E2 82 AC becomes 0x2000 | 0x80 | 0x2C =
// U+20AC.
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
  // The last two code points of each plane, such as U+1FFFE: masked with 0xFFFE it leaves 0xFFFE.
  if ((c & 0xFFFE) == 0xFFFE) return false;        // noncharacters
  if (c >= 0xE0000 && c <= 0xE007F) return false;  // tags
  return true;
}

}  // namespace

bool isValidName(std::string_view name) {
  std::size_t count = 0;
  bool visible = false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8Length(name, i);
    if (n == 0) return false;
    const char32_t c = decode(name, i, n);
    if (!printable(c)) return false;
    // Spaces and the two joiners are allowed but don't make a name visible, so one built only of
    // them is refused as blank.
    if (c != ' ' && c != 0xA0 && c != 0x3000 && !(c >= 0x2000 && c <= 0x200A) && c != 0x200C &&
        c != 0x200D)
      visible = true;
    // Counts code points, not bytes: twenty 3-byte characters pass at 60 bytes, and the 21st ends
    // the walk.
    if (++count > 20) return false;
    i += n;
  }
  return count >= 1 && visible;
}

}  // namespace zel
