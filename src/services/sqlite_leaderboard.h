#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/leaderboard_service.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zel {

class Log;

// The desktop service: a SQLite database `leaderboards.db` in the data
// folder. Sign-in opens or creates it (WAL, a short busy timeout) and
// registers the player under the system's user name. Every post is a row
// (board, player, score, time); a board lists each score of a player once,
// with the time it was first reached, since the game posts the unchanged
// best at every game over. Failures are written to the log (when given) and
// otherwise swallowed.
class SqliteLeaderboard : public LeaderboardService {
 public:
  static constexpr const char* kFileName = "leaderboards.db";

  // `playerName` empty: the system's user name (getpwuid, else $USER, else "Player").
  explicit SqliteLeaderboard(std::string dataDir, Log* log = nullptr, std::string playerName = {});
  ~SqliteLeaderboard() override;
  SqliteLeaderboard(const SqliteLeaderboard&) = delete;
  SqliteLeaderboard& operator=(const SqliteLeaderboard&) = delete;

  void signIn() override;
  void post(std::string_view board, long long score) override;
  void attachReplay(std::string_view board, long long score, std::string_view replay) override;
  std::optional<std::vector<LeaderboardScore>> top(std::string_view board, int count) override;

  bool signedIn() const { return db_ != nullptr; }
  const std::string& player() const { return player_; }

  // The name the system gives the current user, or "Player".
  static std::string systemUserName();

 private:
  bool open();
  void fail(std::string_view what);
  void close();

  std::string dir_;
  Log* log_;
  std::string player_;
  sqlite3* db_ = nullptr;
  std::int64_t playerId_ = 0;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

}  // namespace zel
