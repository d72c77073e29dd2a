/*
 * Decides whether, where and under which name runs are posted. Loading falls back to the settings
 * when the folder has no file; otherwise the text must pass parseOnlineChoice as a whole, or the
 * file is set aside and posting goes off. Saving writes the same three keys the parser requires.
 * The Game methods read the loaded choice, but a device's fixed server comes before it.
 */
#include "core/online_choice.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/game.h"
#include "core/player_identity.h"
#include "engine/services.h"

namespace zel {

bool validServerAddress(std::string_view a) {
  if (a.size() > kMaxServerChars) return false;
  std::string_view rest;
  if (a.starts_with("http://"))
    rest = a.substr(7);
  else if (a.starts_with("https://"))
    rest = a.substr(8);
  else
    return false;
  if (rest.empty() || rest[0] == '/' || rest[0] == ':') return false;
  // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
  // unsigned, they fail the second.
  for (char c : rest)
    if (c <= ' ' || c >= 0x7F || c == '"' || c == '\\' || c == '?' || c == '#' || c == '<' ||
        c == '>' || c == '`' || c == '{' || c == '}' || c == '|' || c == '^')
      return false;
  return true;
}

OnlineChoice onlineChoiceFromSettings(const Settings& s) {
  OnlineChoice c;
  c.server = s.score_server;
  c.name = s.player_name;
  c.posting = !s.score_server.empty();
  return c;
}

std::optional<OnlineChoice> parseOnlineChoice(std::string_view text) {
  // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  OnlineChoice c;
  const auto posting = j.find("posting");
  const auto name = j.find("name");
  const auto server = j.find("server");
  if (posting == j.end() || !posting->is_boolean()) return std::nullopt;
  if (name == j.end() || !name->is_string()) return std::nullopt;
  if (server == j.end() || !server->is_string()) return std::nullopt;
  c.posting = posting->get<bool>();
  c.name = name->get<std::string>();
  c.server = server->get<std::string>();
  // Empty is valid for both: it stands for the default name and for no server.
  if (!c.name.empty() && !validPlayerName(c.name)) return std::nullopt;
  if (!c.server.empty() && !validServerAddress(c.server)) return std::nullopt;
  return c;
}

std::string formatOnlineChoice(const OnlineChoice& c) {
  const nlohmann::json j = {{"posting", c.posting}, {"name", c.name}, {"server", c.server}};
  return j.dump() + "\n";
}

OnlineChoice loadOnlineChoice(const Storage& storage, const Settings& settings, Log* log) {
  const OnlineChoice fromSettings = onlineChoiceFromSettings(settings);
  if (storage.isNowhere() || !storage.exists(kOnlineChoiceFile)) return fromSettings;
  // A file of ours is a few hundred bytes; anything near this is not one.
  constexpr std::size_t kMaxBytes = 64 * 1024;
  // The size is checked before reading, so an oversized file is never loaded; a failed size query
  // or read ends in the damaged branch too.
  std::error_code ec;
  const auto size = std::filesystem::file_size(storage.path(kOnlineChoiceFile), ec);
  const std::optional<std::string> text =
      !ec && size <= kMaxBytes ? storage.read(kOnlineChoiceFile) : std::nullopt;
  if (text)
    if (std::optional<OnlineChoice> c = parseOnlineChoice(*text)) return *c;
  storage.keepDamaged(kOnlineChoiceFile, "not an online choice");
  if (log) log->line("online: online.json is damaged; runs are not posted until turned on again");
  // The settings alone would turn posting on whenever they name a server, though the unreadable
  // file may have said no.
  OnlineChoice offline = fromSettings;
  offline.posting = false;
  return offline;
}

bool saveOnlineChoice(const Storage& storage, const OnlineChoice& choice) {
  return storage.write(kOnlineChoiceFile, formatOnlineChoice(choice));
}

// The reference points into the device or into `online`, so it follows later changes there.
const std::string& Game::scoreServer() const {
  const Device* d = world.services().device;
  return d && !d->fixedScoreServer.empty() ? d->fixedScoreServer : online.server;
}

bool Game::postsRuns() const {
  return online.posting && !scoreServer().empty();
}

std::string Game::playerName() const {
  return online.name.empty() ? defaultPlayerName(publicPlayerId(playerToken)) : online.name;
}

}  // namespace zel
