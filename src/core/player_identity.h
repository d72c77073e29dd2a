#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

class Storage;
class Log;

// Who posts runs to the score server: a random token the game makes once and
// keeps in the data folder (readable by the player only), sent to the
// configured server and nowhere else. The server keeps only its SHA-256.
inline constexpr std::string_view kPlayerTokenFile = "player_token";

// 32 lowercase hex digits: the only form a token has.
bool isPlayerToken(std::string_view text);
// The short public id of a player: the first 8 hex digits of the SHA-256 of
// the token's text. The server shows it on the boards, the game in the
// default name, so both compute it here. The server has only the hash.
std::string publicPlayerId(std::string_view token);
std::string publicIdOfTokenHash(std::string_view tokenHash);
// A display name: 1 to 20 characters of well-formed UTF-8, none of them a
// control character, a line or paragraph separator or an invisible format
// character (text direction marks, zero-width characters, fillers), at most
// two combining marks on a character and none first, and not blank (spaces,
// ASCII punctuation and the blank Braille pattern alone are). The game and
// the score server both apply it; the server adds the rules that need
// Unicode's tables (normal form, look-alikes of other players' names).
bool validPlayerName(std::string_view name);
// The score server's refusal of a name that looks like another player's
// (409, {"error": kNameTakenError}): the player can choose another.
inline constexpr std::string_view kNameTakenError = "this name is taken";
// The name as a post's X-Player-Name header carries it, so that every name
// reaches the server as the same UTF-8 whatever the client's HTTP does with
// other bytes (a browser sends a header's text as Latin-1 and refuses
// anything above U+00FF; servers drop spaces at a value's ends): "%" and
// every byte that is not printable ASCII are written as "%XX", and so is a
// space at either end. A plain ASCII name goes as it is.
std::string playerNameHeader(std::string_view name);
// The name a header value carries, for validPlayerName to judge: the "%XX"
// escapes decoded when they make a valid name. A value of another form is
// one that only games from before the escapes sent (the name's raw UTF-8:
// bytes above 0x7F, or a "%" that begins no escape, or escapes that make
// no valid name): it is taken as it is.
std::string playerNameOfHeader(std::string_view value);
// "Player " and the first four characters of the public id.
std::string defaultPlayerName(std::string_view publicId);

// A run's seed, bound to the player who played it: the first 64 bits (big
// endian) of HMAC-SHA256 keyed with the token's text over kRunSeedDomain and
// the nonce's 8 bytes (big endian). The nonce is in the replay; the server,
// which gets the token with the post, tells a run played under another
// token, and a copy re-seeded to fit it plays another game.
inline constexpr std::string_view kRunSeedDomain = "zelvoro run seed 1";
std::uint64_t runSeedFor(std::string_view token, std::uint64_t nonce);

// The token in the folder, made (from the system's secure source) and saved
// on first use. A file that does not hold a token is kept as damaged and
// replaced; the log says so. Nothing when no token can be made or saved.
std::optional<std::string> loadOrMakePlayerToken(const Storage& storage, Log* log);

}  // namespace zel
