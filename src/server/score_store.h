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
  std::string runSeed;     // 16 hex digits: one run, whatever its bytes
  std::string replayHash;  // SHA-256 of the file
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
  std::string date;           // shown on the board: when the server took it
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

// The allowances a post is counted against, over sliding windows.
struct PostLimits {
  int perToken = 60;
  int perAddress = 60;
  std::int64_t window = 3600;  // seconds
  int newPlayersPerAddress = 20;
  std::int64_t newPlayerWindow = 86400;
};

// What counting a post found.
struct PostAllowance {
  enum class Refusal { none, token, address, newPlayers };
  Refusal refusal = Refusal::none;
  std::int64_t retryAfter = 0;  // seconds until the allowance has room again
  bool newPlayer = false;       // the token was first seen with this post
};

// How many of a player's newest runs keep their replay even without a
// board place.
inline constexpr int kReplaysKeptPerPlayer = 10;

// Where the runs live. The server keeps no state of its own: everything a
// second instance must see (runs, names, the allowances, the storage total)
// is in here. Every method may be called from many threads at once; each
// throws ScoreStoreError when the database fails.
class ScoreStore {
 public:
  virtual ~ScoreStore() = default;

  // The highest schema step applied.
  virtual int schemaVersion() = 0;
  // Throws when the database cannot be reached.
  virtual void ping() = 0;
  // Commits a write, and throws when that fails or, where the store can see
  // its disk (SQLite), when fewer than `room` bytes are free there.
  virtual void probeWrite(std::int64_t room) = 0;

  // Counts one post of `tokenHash` from `address` at `now`, unless the
  // token or the address used up an allowance: then nothing is counted.
  // A token never seen before is a new player of that address.
  virtual PostAllowance takePost(const std::string& tokenHash, const std::string& address,
                                 std::int64_t now, const PostLimits& limits) = 0;
  // Gives back a post counted at `at` that was never handled (a full
  // queue), the new player with it.
  virtual void refundPost(const std::string& tokenHash, const std::string& address, std::int64_t at,
                          bool newPlayer) = 0;

  // The run with this seed, or, for runs stored before seeds were kept,
  // these bytes.
  virtual std::optional<StoredRun> findRun(const std::string& runSeed,
                                           const std::string& replayHash) = 0;
  // Stores the run and the player's current name in one transaction, then
  // deletes the replays of that player's runs that hold no board place and
  // are not among their kReplaysKeptPerPlayer newest (the rows stay). When
  // the run is already there (the same seed or bytes, posted twice or to
  // another instance at once), nothing changes and that first run comes
  // back, whoever posted it.
  virtual StoredRun insertRun(const NewRun& run, bool& created) = 0;

  // The run's place on its board: one place per player (their best), ordered
  // by score, the earlier run first on a tie; for a run that is not its
  // player's best, the place it alone would have.
  virtual std::int64_t rankOf(const StoredRun& run) = 0;
  virtual std::vector<BoardEntry> board(int mode, int limit, std::int64_t offset) = 0;
  // The run's replay; nothing when there is no such run or its replay was
  // deleted (`runExists` tells which).
  virtual std::optional<std::string> replay(std::int64_t id, bool& runExists) = 0;
  virtual std::int64_t runCount() = 0;
  // The bytes of every replay kept.
  virtual std::int64_t storedBytes() = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."). Creates or
// migrates the schema before it returns. Throws ScoreStoreError.
std::unique_ptr<ScoreStore> openScoreStore(const std::string& url);

// `lastStep` stops the migration there (0: the latest), for tests that need
// a database as an older server left it.
std::unique_ptr<ScoreStore> openScoreStore(const std::string& url, int lastStep);
std::unique_ptr<ScoreStore> openSqliteScoreStore(const std::string& path, int lastStep = 0);
std::unique_ptr<ScoreStore> openPostgresScoreStore(const std::string& url, int lastStep = 0);

}  // namespace zel
