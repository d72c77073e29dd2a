#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zel {

// SHA-256 and HMAC-SHA256 of our own, in plain C++: the run seeds of every
// host (the browser's too, which has no OpenSSL) come from them, and must be
// the same bits everywhere.
using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
Sha256Digest hmacSha256(std::string_view key, std::string_view message);

}  // namespace zel
