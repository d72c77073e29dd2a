#include "engine/digest.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "engine/hmac.h"

namespace zel {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr auto kCrcTable = makeCrcTable();

}  // namespace

std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Our own SHA-256 serves every host, the browser's included, which has no
// system library for it.
std::string sha256Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const Sha256Digest md = sha256(bytes);
  std::string out;
  out.reserve(md.size() * 2);
  for (const std::uint8_t b : md) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// getentropy is the kernel's getrandom on Linux and crypto.getRandomValues
// in the browser and in node; it gives at most 256 bytes a call.
bool secureRandomBytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    const std::size_t n = size < 256 ? size : 256;
    if (::getentropy(p, n) != 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= n;
  }
  return true;
}

}  // namespace zel
