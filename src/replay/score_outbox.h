#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services.h"

namespace zel {

class ReplayShelf;

// The replays still to be posted to the score server, in the data folder's
// "outbox" folder under their shelf names, so the oldest sorts first. A
// replay stays until the server has taken or refused it for good.
//
// Beside them the file "taken" names the newest run the outbox has taken (a
// shelf name, in the shelf's write order). Every run the shelf kept up to
// it went into the outbox, so one that is no longer there was posted or
// refused for good; a run kept after it, while a server was set, was cut
// off by a kill before it got in, and the next start puts it in.
class ScoreOutbox {
 public:
  static constexpr const char* kFolder = "outbox";
  static constexpr const char* kTakenFile = "taken";
  // Beyond this the oldest go: a player offline for months still keeps
  // their newest runs, and the folder does not grow without end.
  static constexpr std::size_t kMaxFiles = 200;

  explicit ScoreOutbox(const Storage& data, Log* log = nullptr);

  // Keeps the replay under `name` (a shelf name), then notes it as taken;
  // false when it could not be kept.
  bool add(const std::string& name, std::string_view bytes);
  // The waiting replays, oldest first; files of other names are left alone.
  std::vector<std::string> names() const;
  std::optional<std::string> read(const std::string& name) const { return files_.read(name); }
  bool remove(const std::string& name) const { return files_.remove(name); }
  bool usable() const { return !files_.isNowhere(); }
  // The newest run taken: nothing when there is no note (no server was set
  // at the last start) or it is unreadable; an empty name when the shelf
  // was empty when a server was first set.
  std::optional<std::string> taken() const;

  // Start-up, while this launch holds the data folder and before any run is
  // kept. With a note there (a server was set at the last start), each run
  // of `shelf` kept after it and missing here was cut off on its way in and
  // goes in now, copied from the shelf. Then, with `serverSet`, the note
  // moves to the shelf's newest run, so only runs kept from now on are due;
  // without, the note goes, so runs kept while no server is set are never
  // sent later.
  void recover(const ReplayShelf& shelf, bool serverSet);

 private:
  void noteTaken(const std::string& name);

  Storage files_;
  Log* log_;
};

// Start-up of the data folder's run folders, while the launch holds the
// folder: removes the temporary files of writes a kill cut off in
// "replays" and "outbox" (nothing of ours can be writing there now), then
// lets the outbox recover what a kill left half done.
void settleRunFolders(const Storage& data, bool serverSet, Log* log);

}  // namespace zel
