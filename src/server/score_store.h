#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zel {

// The database cannot be reached or refused a statement. Posts answer 503,
// so the game keeps the run and tries again later.
struct ScoreStoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A run the server verified, as it goes into the store. Every figure is the
// re-simulation's own.
struct NewRun {
  std::string replayHash;  // SHA-256 of the file: the same file is one run
  std::string tokenHash;
  std::string player;  // public id
  std::string name;
  int mode = 0;
  std::int64_t score = 0;       // when the run first ended, before any continue: ranks it
  std::int64_t finalScore = 0;  // at the very end, continues included
  int continues = 0;
  std::int64_t stars = 0;
  std::int64_t steps = 0;
  std::string gameVersion;
  std::string date;
  std::int64_t postedAt = 0;  // seconds since the epoch
  std::string replay;         // the file itself
};

struct StoredRun {
  std::int64_t id = 0;
  int mode = 0;
  std::int64_t score = 0;
  std::int64_t finalScore = 0;
  std::string tokenHash;
};

struct BoardEntry {
  std::int64_t rank = 0;
  std::string name;
  std::string player;
  std::int64_t score = 0;
  std::int64_t finalScore = 0;
  int continues = 0;
  std::string date;
  std::int64_t run = 0;
};

// Where the runs live. The server keeps no state of its own: everything a
// second instance must see (runs, names, the hourly allowance) is in here.
// Every method may be called from many threads at once; each throws
// ScoreStoreError when the database fails.
class ScoreStore {
 public:
  virtual ~ScoreStore() = default;

  // The highest schema step applied.
  virtual int schemaVersion() = 0;
  // Throws when the database cannot be reached.
  virtual void ping() = 0;

  // Counts one post of `tokenHash` at `now` unless it already posted `limit`
  // times in the `window` seconds before; false (and nothing counted) then.
  virtual bool takePost(const std::string& tokenHash, std::int64_t now, int limit,
                        std::int64_t window) = 0;
  // Gives back a post counted at `at` that was never handled (a full queue).
  virtual void refundPost(const std::string& tokenHash, std::int64_t at) = 0;

  virtual std::optional<StoredRun> findRun(const std::string& replayHash) = 0;
  // Stores the run and the player's current name in one transaction. When
  // the same replay is already there (posted twice, or to another instance
  // at once), nothing changes and that first run comes back.
  virtual StoredRun insertRun(const NewRun& run, bool& created) = 0;

  // The run's place on its board: one place per player (their best), ordered
  // by score, the earlier run first on a tie; for a run that is not its
  // player's best, the place it alone would have.
  virtual std::int64_t rankOf(const StoredRun& run) = 0;
  virtual std::vector<BoardEntry> board(int mode, int limit, std::int64_t offset) = 0;
  virtual std::optional<std::string> replay(std::int64_t id) = 0;
  virtual std::int64_t runCount() = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Creates or
// migrates the schema before it returns. Throws ScoreStoreError.
std::unique_ptr<ScoreStore> openScoreStore(const std::string& url);

std::unique_ptr<ScoreStore> openSqliteScoreStore(const std::string& path);
std::unique_ptr<ScoreStore> openPostgresScoreStore(const std::string& url);

}  // namespace zel
