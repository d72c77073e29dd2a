#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services.h"

namespace zel {

// The replays still to be posted to the score server, in the data folder's
// "outbox" folder under their shelf names, so the oldest sorts first. A
// replay stays until the server has taken or refused it for good.
class ScoreOutbox {
 public:
  static constexpr const char* kFolder = "outbox";
  // Beyond this the oldest go: a player offline for months still keeps
  // their newest runs, and the folder does not grow without end.
  static constexpr std::size_t kMaxFiles = 200;

  explicit ScoreOutbox(const Storage& data, Log* log = nullptr);

  // Keeps the replay under `name` (a shelf name); false when it could not.
  bool add(const std::string& name, std::string_view bytes);
  // The waiting replays, oldest first; files of other names are left alone.
  std::vector<std::string> names() const;
  std::optional<std::string> read(const std::string& name) const { return files_.read(name); }
  bool remove(const std::string& name) const { return files_.remove(name); }
  bool usable() const { return !files_.isNowhere(); }

 private:
  Storage files_;
  Log* log_;
};

}  // namespace zel
