#pragma once

#include <cstdint>
#include <limits>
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

// A run insertRun turns away for its player, decided in its transaction:
// the player is banned (403), or another player's name looks like the one
// posted (409). Nothing is stored.
struct ScorePostRefused : std::runtime_error {
  enum class Why { banned, nameTaken };
  ScorePostRefused(Why w, const char* what) : std::runtime_error(what), why(w) {}
  Why why;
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
  std::string replay;         // the file itself, in its written form
  std::string address;        // what the post counted against; "" none
  // What the look at how it was played found (score_flags.h): each one
  // line for a moderator. The run is stored and ranked all the same.
  std::vector<std::string> flags{};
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

// A place in a board's order: by score, higher first, then by run, the
// earlier first. Pages are read from one (after it), by the index.
struct BoardPosition {
  std::int64_t score = 0;
  std::int64_t run = 0;
};

// A player's best run in one mode, as the boards have it.
struct PlayerBest {
  int mode = 0;
  BoardEntry entry;  // its rank not filled in
};

// What the kept replays may take: in all, of one player's runs, and of the
// runs one address posted. A full share drops its oldest replays that hold
// no board place first; only where the places alone do not fit is a run
// refused. A flagged run's replay waits for a moderator: no share drops it,
// so it counts there as a place does.
struct StorageShares {
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  std::int64_t total = kNone;
  std::int64_t perPlayer = kNone;
  std::int64_t perAddress = kNone;
};

// What storing a run came to.
enum class StoreOutcome {
  created,
  existing,      // the same run was there: that one came back
  full,          // the places (and flagged replays) alone fill the storage
  playerShare,   // this player's places and flagged replays fill their share
  addressShare,  // the places and flagged replays of this address's runs fill its share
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

// Whether a player may post under a name. A name whose key (nameKey) is
// another player's is taken, unless the player's own name has that key
// already (a player keeps their name, whatever came before), it is the
// game's default name for them ("Player " and the first four digits of
// their public id, which others may share), or a moderator fixed their name
// (then the posted one is not used).
struct PlayerStanding {
  bool banned = false;
  bool nameTaken = false;
};

// --- Moderation: what zelvoro-score-admin does -----------------------------

// Who acts, why, and when (seconds since the epoch): kept in the log with
// what was done.
struct ModerationNote {
  std::string moderator;
  std::string reason;
  std::int64_t at = 0;
};

enum class ModerationOutcome {
  done,       // changed, and logged
  unchanged,  // it was so already: nothing logged
  notFound,   // no such run or player
  nameTaken,  // a rename to a name another player's looks like
};

struct ModerationEntry {
  std::int64_t at = 0;
  std::string moderator, action, target, detail, reason;
};

struct PlayerMatch {
  std::string tokenHash;
  std::string player;  // public id
  std::string name;
  bool banned = false;
};

struct FlaggedRun {
  std::int64_t run = 0;
  int mode = 0;
  std::int64_t score = 0;
  std::string player, name, date;
  std::vector<std::string> reasons;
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
  // deletes the replays of that player's runs that hold no board place, are
  // not among their kReplaysKeptPerPlayer newest and wait for no moderator
  // (flagged, not acted on yet: the rows stay). The run's flags go in with
  // it. Then the shares: where the player's kept replays, their address's or
  // all of them pass theirs, the oldest that hold no place and wait for no
  // moderator go (the new run's own last); where the rest alone pass one,
  // nothing is stored and `outcome` says which. A banned player, or a name
  // another player's looks like, throws ScorePostRefused and stores nothing.
  // When the run is already there (the same seed or bytes, posted twice or
  // to another instance at once), nothing changes and that first run comes
  // back, whoever posted it.
  virtual StoredRun insertRun(const NewRun& run, const StorageShares& shares,
                              StoreOutcome& outcome) = 0;
  // The same with no shares: `created` is false for a run already there.
  StoredRun insertRun(const NewRun& run, bool& created);

  // The run's place on its board: one place per player (their best), ordered
  // by score, the earlier run first on a tie; for a run that is not its
  // player's best, the place it alone would have.
  virtual std::int64_t rankOf(const StoredRun& run) = 0;
  virtual std::vector<BoardEntry> board(int mode, int limit, std::int64_t offset) = 0;
  // The places after `from` in the board's order, read from there in the
  // index, their ranks left 0 (placesBefore of the first gives them).
  virtual std::vector<BoardEntry> boardAfter(int mode, int limit, const BoardPosition& from) = 0;
  // The places before `from`, the nearest first, their ranks left 0.
  virtual std::vector<BoardEntry> boardBefore(int mode, int limit, const BoardPosition& from) = 0;
  // How many places come before `at` in its board: counted in the index,
  // without reading a run (the one cost that grows with the depth).
  virtual std::int64_t placesBefore(int mode, const BoardPosition& at) = 0;
  // The best run in each mode of every player with this public id (ids are
  // short: two players may share one), by mode.
  virtual std::vector<PlayerBest> bestsOf(const std::string& publicId) = 0;
  // The run's replay; nothing when there is no such run or its replay was
  // deleted (`runExists` tells which).
  virtual std::optional<std::string> replay(std::int64_t id, bool& runExists) = 0;
  virtual std::int64_t runCount() = 0;
  // The bytes of every replay kept, and of those that hold a board place.
  // Summed from counters that posts update by their run, so that no post
  // writes a row that every post writes.
  virtual std::int64_t storedBytes() = 0;
  virtual std::int64_t placedBytes() = 0;

  // Whether the player of `tokenHash` (public id `player`) may post under
  // `name` (NFC). insertRun decides it again, for good: it throws
  // ScorePostRefused, and stores the name with its key, unless a moderator
  // fixed the player's name.
  virtual PlayerStanding standing(const std::string& tokenHash, const std::string& player,
                                  const std::string& name) = 0;

  // --- Moderation. Every change is logged with its note in the same
  // transaction, and shows on the boards at once: a hidden run, or every
  // run of a banned player, holds no place (the player's best other run
  // does), and a banned player's posts are refused. Acting on a run, or
  // banning its player, takes its flags off the list of flagged runs.
  // The players whose token hash starts with `idPrefix` (a public id is
  // its first 8 digits), at most 10.
  virtual std::vector<PlayerMatch> findPlayers(const std::string& idPrefix) = 0;
  virtual ModerationOutcome setRunHidden(std::int64_t run, bool hidden,
                                         const ModerationNote& note) = 0;
  virtual ModerationOutcome setPlayerBanned(const std::string& tokenHash, bool banned,
                                            const ModerationNote& note) = 0;
  // `name` as checkPlayerName gives it; the player's posts keep it.
  virtual ModerationOutcome renamePlayer(const std::string& tokenHash, const std::string& name,
                                         const ModerationNote& note) = 0;
  // Takes the run's flags off the list: looked at, and left as it is.
  virtual ModerationOutcome clearFlags(std::int64_t run, const ModerationNote& note) = 0;
  // Flagged runs no moderator has acted on yet, oldest first.
  virtual std::vector<FlaggedRun> flaggedRuns() = 0;
  // Every moderation, oldest first.
  virtual std::vector<ModerationEntry> moderationLog() = 0;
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
