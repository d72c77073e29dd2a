#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace zel {

class Storage;
class Log;

// What the player chose about going online, in the online panel: whether
// runs are posted, under which name, to which score server. Kept in the data
// folder as `online.json` ({"posting": true, "name": "Ann", "server":
// "http://..."}), written whole or not at all. Until the panel first saves
// it, the settings file decides: a server set there posts, under its name.
struct OnlineChoice {
  bool posting = false;
  std::string name;    // empty: defaultPlayerName of the public id
  std::string server;  // as the player typed it; empty: none

  bool operator==(const OnlineChoice&) const = default;
};

inline constexpr std::string_view kOnlineChoiceFile = "online.json";
// Long enough for any address of a server of ours, short enough to show.
inline constexpr std::size_t kMaxServerChars = 200;

// An address runs can be posted to: http:// or https://, a host, then only
// printable ASCII without spaces, quotes, '?' or '#' (paths are appended to
// it), at most kMaxServerChars long.
bool validServerAddress(std::string_view address);

// The choice as the settings give it, for a folder without the file.
OnlineChoice onlineChoiceFromSettings(const Settings& settings);
// The file's text, or nothing when it is not a choice of ours (not a JSON
// object, a value of the wrong type, a name or an address the panel would
// not take). Keys it does not know are left alone.
std::optional<OnlineChoice> parseOnlineChoice(std::string_view text);
std::string formatOnlineChoice(const OnlineChoice& choice);

// The choice in the folder; the settings' without the file. A file that
// cannot be read as one is kept as damaged (the log says so) and the game
// goes offline: posting off, the name and address of the settings.
OnlineChoice loadOnlineChoice(const Storage& storage, const Settings& settings, Log* log);
bool saveOnlineChoice(const Storage& storage, const OnlineChoice& choice);

}  // namespace zel
