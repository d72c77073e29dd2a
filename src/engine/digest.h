#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// CRC-32 (IEEE 802.3, the zlib one): crc32("123456789") == 0xCBF43926.
std::uint32_t crc32(std::string_view data);

// SHA-256 of the bytes, as 64 lowercase hex digits.
std::string sha256Hex(std::string_view bytes);

// Fills `out` from the system's secure source (getentropy). False when the
// system could not give the bytes; `out` is then not to be used.
bool secureRandomBytes(void* out, std::size_t size);

}  // namespace zel
