#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/services.h"
#include "replay/replay_file.h"

namespace zel {

// The replays of a data folder, in its "replays" folder: one file a run,
// "<yyyymmdd>-<hhmmss>-<mode>-<score>.replay" (a "-2", "-3"… before the
// extension for the second, third… replay written in that second), each
// written by the atomic replace. After every write the shelf keeps the 50
// newest and the best of each mode and removes the rest; files of other
// names are never touched.
class ReplayShelf {
 public:
  static constexpr const char* kFolder = "replays";
  static constexpr std::size_t kKeepNewest = 50;

  explicit ReplayShelf(const Storage& data, Log* log = nullptr);

  // Writes the replay and tidies the folder; the file's name, or nullopt
  // when it could not be written (logged).
  std::optional<std::string> keep(const Replay& replay);
  // The kept replays, oldest first (in the order they were written).
  std::vector<std::string> names() const;
  std::optional<std::string> read(const std::string& name) const { return files_.read(name); }
  bool has(const std::string& name) const { return files_.exists(name); }
  std::string path(const std::string& name) const { return files_.path(name); }
  void rotate();

  // What a replay's name says: its time ("yyyymmdd-hhmmss"), a number for
  // the same second, its mode and its score; nullopt for other names.
  struct Entry {
    std::string name;
    std::string when;
    int seq = 1;
    int mode = 0;
    long long score = 0;
  };
  static std::optional<Entry> parseName(const std::string& name);
  // Whether `a` was written before `b`: by their second, then their number
  // within it; the name breaks a tie, left only by files named before the
  // number counted the second.
  static bool writtenBefore(const Entry& a, const Entry& b);
  static std::string modeName(int mode);

 private:
  Storage files_;
  Log* log_;
};

}  // namespace zel
