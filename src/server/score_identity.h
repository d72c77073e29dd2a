#pragma once

#include <string>
#include <string_view>

namespace zel {

// A player's token: 32 lowercase hex digits (128 random bits), nothing else.
bool isValidToken(std::string_view token);

// Lowercase hex SHA-256. The server keeps only this of a token, so a leaked
// database posts nothing in anyone's name.
std::string sha256Hex(std::string_view bytes);

// The short public id shown beside a name: the first 8 hex digits of the
// token's SHA-256. The game can work it out from its own token.
std::string publicPlayerId(std::string_view tokenHash);

// A display name: 1 to 20 characters of well-formed UTF-8, none of them a
// control character, a line or paragraph separator or an invisible format
// character (text direction marks, zero-width characters), and not blank.
bool isValidName(std::string_view name);

}  // namespace zel
