#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/leaderboard_service.h"

namespace zel {

class Log;
class Storage;

// The local boards kept as one JSON file, `leaderboards.json`, in the data
// folder: for a host without SQLite (the browser). It behaves as the desktop's
// SQLite boards do: sign-in reads the file (a missing one is an empty board,
// a damaged one is kept aside and the boards start again, one written by a
// newer game is left alone and the service stays signed out); a board lists
// each score of a player once, dated when first reached, best first and the
// earlier first among equals; the first run to reach a score gives it its
// replay. Every change is saved at once through Storage, so the file is always
// whole: the old one or the new one. Failures go to the log and are otherwise
// swallowed.
class FileLeaderboard : public LeaderboardService {
 public:
  static constexpr const char* kFileName = "leaderboards.json";
  static constexpr int kVersion = 1;
  // Each board keeps this many of its best rows; a post below them all on a
  // full board is dropped, so the file cannot grow without bound.
  static constexpr std::size_t kMaxRowsPerBoard = 500;
  static constexpr std::size_t kMaxNameBytes = 64;

  // `clock` gives the time of a post (seconds since 1970); the system's when empty.
  FileLeaderboard(const Storage& storage, std::string playerName, Log* log = nullptr,
                  std::function<std::int64_t()> clock = {});

  void signIn() override;
  void post(std::string_view board, long long score) override;
  void attachReplay(std::string_view board, long long score, std::string_view replay) override;
  std::optional<std::vector<LeaderboardScore>> top(std::string_view board, int count) override;

  bool signedIn() const { return signedIn_; }
  const std::string& player() const { return player_; }

 private:
  struct Row {
    std::string board;
    std::string player;
    long long score = 0;
    std::int64_t time = 0;
    std::string replay;
  };
  bool load();
  void save();
  void fail(const std::string& what);

  const Storage& storage_;
  std::string player_;
  Log* log_;
  std::function<std::int64_t()> clock_;
  bool signedIn_ = false;
  std::vector<Row> rows_;
};

}  // namespace zel
