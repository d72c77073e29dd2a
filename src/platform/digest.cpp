#include "platform/digest.h"

#include <unistd.h>

#include <cerrno>

#include "platform/hmac.h"

namespace zel {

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
