#pragma once

// The score store's logic, written once for both databases over the
// connection of score_store_sql.h. Its parts live apart by what they do:
//   score_store_schema.cpp      the numbered schema steps and how they apply
//   score_store_posts.cpp       the allowances a post is counted against
//   score_store_runs.cpp        a run stored, with its player's name checked
//   score_store_storage.cpp     what the kept replays take, and the shares
//   score_store_boards.cpp      the boards, ranks and replays read back
//   score_store_moderation.cpp  what zelvoro-score-admin does
// A backend (score_store_sqlite.cpp, score_store_postgres.cpp) lends it
// connections, says how its SQL differs (Dialect) and checks that it takes
// writes (probeWrite).

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "server/score_names.h"
#include "server/score_store.h"
#include "server/score_store_sql.h"

namespace zel::store {

// Posts add to the counter of their run's number.
inline constexpr std::int64_t kStorageShards = 64;

// Throws ScorePostRefused when the standing says the post may not go in.
void refuseBarred(const PlayerStanding& standing);
// A name as the log writes it: in double quotes, made safe for one line.
std::string quoted(const std::string& name);
// A run as the log describes it: player 1a2b3c4d "Ann", Classic, score 4810.
std::string runDetail(const std::string& player, const std::string& name, int mode,
                      std::int64_t score);

class SqlScoreStore : public ScoreStore {
 public:
  // Creates the schema, or migrates it up to `lastStep` (0: the latest),
  // then gives the names stored before names had keys theirs.
  void open(int lastStep);

  int schemaVersion() override;
  void ping() override;

  PostAllowance takePost(const std::string& tokenHash, const std::string& address, std::int64_t now,
                         const PostLimits& limits) override;
  void refundPost(const std::string& tokenHash, const std::string& address, std::int64_t at,
                  bool newPlayer) override;

  std::optional<StoredRun> findRun(const std::string& runSeed,
                                   const std::string& replayHash) override;
  StoredRun insertRun(const NewRun& r, const StorageShares& shares, StoreOutcome& outcome) override;

  std::int64_t rankOf(const StoredRun& r) override;
  std::vector<BoardEntry> board(int mode, int limit, std::int64_t offset) override;
  std::vector<BoardEntry> boardAfter(int mode, int limit, const BoardPosition& from) override;
  std::vector<BoardEntry> boardBefore(int mode, int limit, const BoardPosition& from) override;
  std::int64_t placesBefore(int mode, const BoardPosition& at) override;
  std::vector<PlayerBest> bestsOf(const std::string& publicId) override;
  std::optional<std::string> replay(std::int64_t id, bool& runExists) override;
  std::int64_t runCount() override;
  std::int64_t storedBytes() override;
  std::int64_t placedBytes() override;

  PlayerStanding standing(const std::string& tokenHash, const std::string& player,
                          const std::string& name) override;

  // --- Moderation ----------------------------------------------------------

  std::vector<PlayerMatch> findPlayers(const std::string& idPrefix) override;
  ModerationOutcome setRunHidden(std::int64_t id, bool hidden, const ModerationNote& note) override;
  ModerationOutcome setPlayerBanned(const std::string& tokenHash, bool banned,
                                    const ModerationNote& note) override;
  ModerationOutcome renamePlayer(const std::string& tokenHash, const std::string& name,
                                 const ModerationNote& note) override;
  ModerationOutcome clearFlags(std::int64_t id, const ModerationNote& note) override;
  std::vector<FlaggedRun> flaggedRuns() override;
  std::vector<ModerationEntry> moderationLog() override;

 protected:
  // A connection of the backend's for one call; `write` when the call
  // changes the database.
  virtual std::unique_ptr<Sql> borrow(bool write) = 0;

  template <class F>
  std::invoke_result_t<F&, Sql&> read(F&& f) {
    return use(false, f);
  }
  template <class F>
  std::invoke_result_t<F&, Sql&> write(F&& f) {
    return use(true, f);
  }

 private:
  template <class F>
  std::invoke_result_t<F&, Sql&> use(bool writes, F& f) {
    const std::unique_ptr<Sql> sql = borrow(writes);
    try {
      return f(*sql);
    } catch (...) {
      sql->failed();
      throw;
    }
  }

  // --- The schema (score_store_schema.cpp) ---------------------------------
  static void migrate(Sql& sql, int lastStep);
  static void giveNamesTheirKeys(Sql& sql);

  // --- Runs and names (score_store_runs.cpp) -------------------------------
  static std::optional<StoredRun> find(Sql& sql, const std::string& runSeed,
                                       const std::string& replayHash);
  static void lockName(Sql& sql, const NameKeys& keys);
  static PlayerStanding standingIn(Sql& sql, const std::string& tokenHash,
                                   const std::string& player, const NameKeys& keys);

  // --- Storage (score_store_storage.cpp) -----------------------------------
  static std::string droppable(const Dialect& d);
  static std::pair<std::int64_t, std::int64_t> totals(Sql& sql);
  static std::int64_t sum(Sql& sql, const std::string& where, const std::string& key);
  static std::int64_t placedOf(Sql& sql, const std::string& tokenHash);
  static std::int64_t dropPlaceless(Sql& sql, const std::string& where, const std::string* key,
                                    std::int64_t bytes);
  static std::int64_t prune(Sql& sql, const std::string& tokenHash);
  static StoreOutcome fitShares(Sql& sql, const NewRun& r, const StorageShares& shares,
                                std::int64_t& delta);
  static void count(Sql& sql, std::int64_t run, std::int64_t bytes, std::int64_t placed);

  // --- Boards (score_store_boards.cpp) -------------------------------------
  static std::int64_t countBefore(Sql& sql, int mode, const BoardPosition& at);
  static std::vector<BoardEntry> entries(Rows& rows, std::int64_t first, int step);

  // --- Moderation (score_store_moderation.cpp) -----------------------------
  static void rebuildBests(Sql& sql, const std::string& tokenHash);
  static void logAction(Sql& sql, const ModerationNote& note, const std::string& action,
                        const std::string& target, const std::string& detail);
};

}  // namespace zel::store
