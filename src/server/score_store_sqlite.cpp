#include <sqlite3.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <type_traits>

#include "engine/excerpt.h"
#include "server/score_names.h"
#include "server/score_pool.h"
#include "server/score_store.h"
#include "server/score_store_shared.h"

namespace zel {

namespace {

using store::quoted;
using store::refuseBarred;
using store::runDetail;

// The schema, one numbered step each; a step never changes once released.
const char* const kSteps[] = {
    // 1: players and their runs
    "CREATE TABLE players (token_hash TEXT PRIMARY KEY, player TEXT NOT NULL,"
    " name TEXT NOT NULL, first_seen INTEGER NOT NULL);"
    "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " replay_hash TEXT NOT NULL UNIQUE,"
    " token_hash TEXT NOT NULL REFERENCES players(token_hash),"
    " mode INTEGER NOT NULL, score INTEGER NOT NULL, final_score INTEGER NOT NULL,"
    " continues INTEGER NOT NULL, stars INTEGER NOT NULL, steps INTEGER NOT NULL,"
    " game_version TEXT NOT NULL, run_date TEXT NOT NULL, posted_at INTEGER NOT NULL,"
    " replay BLOB NOT NULL);"
    "CREATE INDEX runs_board ON runs(mode, token_hash, score DESC, id);",
    // 2: the hourly allowance of posts per token
    "CREATE TABLE posts (token_hash TEXT NOT NULL, at INTEGER NOT NULL);"
    "CREATE INDEX posts_token ON posts(token_hash, at);",
    // 3: each player's best run per mode, kept as runs arrive, so a board or
    // a rank reads an index instead of ranking every run
    "CREATE TABLE bests (mode INTEGER NOT NULL, token_hash TEXT NOT NULL,"
    " run_id INTEGER NOT NULL REFERENCES runs(id), score INTEGER NOT NULL,"
    " PRIMARY KEY (mode, token_hash));"
    "CREATE INDEX bests_board ON bests(mode, score DESC, run_id);"
    "INSERT INTO bests (mode, token_hash, run_id, score)"
    " SELECT mode, token_hash, id, score FROM (SELECT mode, token_hash, id, score,"
    " ROW_NUMBER() OVER (PARTITION BY mode, token_hash ORDER BY score DESC, id ASC) AS pr"
    " FROM runs) AS ranked WHERE pr = 1;",
    // 4: a run is its seed, whatever its bytes; replays apart from their
    // rows, so one can be deleted while its run stays; the allowances per
    // address and the storage total, for every instance to share; the
    // board's date is when the server took the run, never the file's claim
    "CREATE TABLE replays (run_id INTEGER PRIMARY KEY REFERENCES runs(id),"
    " size INTEGER NOT NULL, bytes BLOB NOT NULL);"
    "INSERT INTO replays (run_id, size, bytes)"
    " SELECT id, length(CAST(replay AS BLOB)), replay FROM runs;"
    "ALTER TABLE runs DROP COLUMN replay;"
    "ALTER TABLE runs ADD COLUMN run_seed TEXT;"
    "CREATE UNIQUE INDEX runs_seed ON runs(run_seed);"
    "CREATE INDEX runs_player ON runs(token_hash, id);"
    "UPDATE runs SET run_date = strftime('%Y-%m-%dT%H:%M:%SZ', posted_at, 'unixepoch');"
    "ALTER TABLE posts ADD COLUMN address TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX posts_address ON posts(address, at);"
    "CREATE TABLE tokens_seen (token_hash TEXT PRIMARY KEY, address TEXT NOT NULL,"
    " at INTEGER NOT NULL);"
    "CREATE INDEX tokens_seen_address ON tokens_seen(address, at);"
    "INSERT INTO tokens_seen SELECT token_hash, '', first_seen FROM players;"
    "INSERT OR IGNORE INTO tokens_seen SELECT token_hash, '', MIN(at) FROM posts"
    " GROUP BY token_hash;"
    "CREATE TABLE totals (id INTEGER PRIMARY KEY CHECK (id = 1), replay_bytes INTEGER NOT NULL);"
    "INSERT INTO totals SELECT 1, COALESCE(SUM(size), 0) FROM replays;"
    "CREATE TABLE probe (id INTEGER PRIMARY KEY CHECK (id = 1), at INTEGER NOT NULL);"
    "INSERT INTO probe VALUES (1, 0);",
    // 5: the storage shared out. Each replay knows its player, the address
    // that posted it ('' before this step) and whether it holds a board
    // place, so that a full share drops the oldest that hold none first;
    // the totals move to 64 counters that posts update by their run and
    // reads sum, so no post writes a row that every post writes; players
    // are found by their public id
    "ALTER TABLE replays ADD COLUMN token_hash TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE replays ADD COLUMN address TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE replays ADD COLUMN placed INTEGER NOT NULL DEFAULT 0;"
    "UPDATE replays SET token_hash = (SELECT token_hash FROM runs WHERE runs.id = replays.run_id);"
    "UPDATE replays SET placed = 1 WHERE run_id IN (SELECT run_id FROM bests);"
    "CREATE INDEX replays_player ON replays(token_hash, run_id);"
    "CREATE INDEX replays_address ON replays(address, run_id);"
    "CREATE INDEX replays_placeless ON replays(run_id) WHERE placed = 0;"
    "CREATE TABLE storage_shards (shard INTEGER PRIMARY KEY, replay_bytes INTEGER NOT NULL,"
    " placed_bytes INTEGER NOT NULL);"
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 63)"
    " INSERT INTO storage_shards SELECT i, 0, 0 FROM n;"
    "UPDATE storage_shards SET replay_bytes = (SELECT COALESCE(SUM(size), 0) FROM replays),"
    " placed_bytes = (SELECT COALESCE(SUM(size), 0) FROM replays WHERE placed = 1)"
    " WHERE shard = 0;"
    "DROP TABLE totals;"
    "CREATE INDEX players_player ON players(player);",
    // 6: what each player's name looks like (score_names.h), so that nobody
    // takes a name that passes for another's; the names stored before are
    // given theirs when the store opens
    "ALTER TABLE players ADD COLUMN name_key TEXT;"
    "ALTER TABLE players ADD COLUMN name_fold_key TEXT;"
    "CREATE INDEX players_name_key ON players(name_key);"
    "CREATE INDEX players_name_fold_key ON players(name_fold_key);",
    // 7: moderation: hidden runs, banned players, names a moderator fixed,
    // the log of every action, and the runs flagged for a look
    "CREATE TABLE hidden_runs (run_id INTEGER PRIMARY KEY REFERENCES runs(id),"
    " at INTEGER NOT NULL);"
    "CREATE TABLE banned_players (token_hash TEXT PRIMARY KEY REFERENCES players(token_hash),"
    " at INTEGER NOT NULL);"
    "ALTER TABLE players ADD COLUMN name_fixed INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE moderation_log (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL,"
    " moderator TEXT NOT NULL, action TEXT NOT NULL, target TEXT NOT NULL,"
    " detail TEXT NOT NULL, reason TEXT NOT NULL);"
    "CREATE TABLE run_flags (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " run_id INTEGER NOT NULL REFERENCES runs(id), reason TEXT NOT NULL,"
    " open INTEGER NOT NULL DEFAULT 1);"
    "CREATE INDEX run_flags_run ON run_flags(run_id);"
    "CREATE INDEX run_flags_open ON run_flags(open, run_id);",
};
// Posts add to the counter of their run's number.
constexpr std::int64_t kStorageShards = 64;
constexpr int kLatest = static_cast<int>(std::size(kSteps));

struct Db {
  sqlite3* h = nullptr;
  ~Db() { sqlite3_close_v2(h); }
};

[[noreturn]] void fail(sqlite3* h, const std::string& what) {
  throw ScoreStoreError("sqlite: " + what + ": " + lineSafe(h ? sqlite3_errmsg(h) : "no handle"));
}

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) fail(db, "prepare");
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bindBlob(int i, const std::string& v) {
    sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
  }
  std::int64_t i64(int c) { return sqlite3_column_int64(s_, c); }
  bool isNull(int c) { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  std::string text(int c) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, c));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, c)))
             : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw ScoreStoreError("sqlite: " + lineSafe(msg));
  }
}

// Writes take the lock at BEGIN, so two writers never deadlock upgrading.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { exec(db, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    exec(db_, "COMMIT");
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

std::unique_ptr<Db> openDb(const std::string& path) {
  auto db = std::make_unique<Db>();
  const int rc =
      sqlite3_open_v2(path.c_str(), &db->h,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) fail(db->h, "cannot open '" + excerpt(path) + "'");
  sqlite3_busy_timeout(db->h, 10000);
  exec(db->h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
  return db;
}

void migrate(sqlite3* db, int lastStep) {
  Transaction t(db);
  exec(db,
       "CREATE TABLE IF NOT EXISTS schema_steps (step INTEGER PRIMARY KEY,"
       " applied_at INTEGER NOT NULL)");
  int have = 0;
  {
    Stmt s(db, "SELECT COALESCE(MAX(step), 0) FROM schema_steps");
    if (s.step()) have = static_cast<int>(s.i64(0));
  }
  if (have > kLatest)
    throw ScoreStoreError("the database has schema step " + std::to_string(have) +
                          ", newer than this server's " + std::to_string(kLatest));
  for (int step = have + 1; step <= (lastStep > 0 ? lastStep : kLatest); ++step) {
    exec(db, kSteps[step - 1]);
    Stmt(db, "INSERT INTO schema_steps (step, applied_at) VALUES (?1, strftime('%s','now'))")
        .bind(1, step)
        .step();
  }
  t.commit();
}

class SqliteScoreStore final : public ScoreStore {
 public:
  SqliteScoreStore(const std::string& path, int lastStep)
      : path_(path), pool_([path] { return openDb(path); }) {
    auto db = pool_.borrow();
    migrate(db->h, lastStep);
    if (lastStep == 0 || lastStep >= 6) giveNamesTheirKeys(db->h);
  }

  int schemaVersion() override {
    return run([](sqlite3* db) {
      Stmt s(db, "SELECT COALESCE(MAX(step), 0) FROM schema_steps");
      s.step();
      return static_cast<int>(s.i64(0));
    });
  }

  void ping() override {
    run([](sqlite3* db) {
      Stmt(db, "SELECT 1").step();
      return 0;
    });
  }

  void probeWrite(std::int64_t room) override {
    write([](sqlite3* db) {
      Transaction t(db);
      Stmt(db, "UPDATE probe SET at = strftime('%s','now') WHERE id = 1").step();
      t.commit();
      return 0;
    });
    // A small write may still fit in the log's pages on a full disk; a
    // replay would not.
    struct statvfs fs {};
    if (::statvfs(path_.c_str(), &fs) != 0) throw ScoreStoreError("sqlite: cannot see its disk");
    const auto free =
        static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
    if (free < room)
      throw ScoreStoreError("sqlite: " + std::to_string(free) + " bytes free on its disk");
  }

  PostAllowance takePost(const std::string& tokenHash, const std::string& address, std::int64_t now,
                         const PostLimits& limits) override {
    return write([&](sqlite3* db) {
      Transaction t(db);
      Stmt(db, "DELETE FROM posts WHERE at <= ?1 AND (token_hash = ?2 OR address = ?3)")
          .bind(1, now - limits.window)
          .bind(2, tokenHash)
          .bind(3, address)
          .step();
      PostAllowance a;
      // The count in the window and when its oldest leaves it.
      auto full = [&](const char* sql, const std::string& key, std::int64_t since, int limit,
                      std::int64_t window) {
        Stmt s(db, sql);
        s.bind(1, key).bind(2, since).step();
        if (s.i64(0) < limit) return false;
        a.retryAfter = std::max<std::int64_t>(1, s.i64(1) + window - now);
        return true;
      };
      using R = PostAllowance::Refusal;
      const std::int64_t since = now - limits.window;
      if (full("SELECT COUNT(*), MIN(at) FROM posts WHERE token_hash = ?1 AND at > ?2", tokenHash,
               since, limits.perToken, limits.window)) {
        a.refusal = R::token;
        return a;
      }
      if (full("SELECT COUNT(*), MIN(at) FROM posts WHERE address = ?1 AND at > ?2", address, since,
               limits.perAddress, limits.window)) {
        a.refusal = R::address;
        return a;
      }
      Stmt seen(db, "SELECT 1 FROM tokens_seen WHERE token_hash = ?1");
      seen.bind(1, tokenHash);
      a.newPlayer = !seen.step();
      if (a.newPlayer) {
        if (full("SELECT COUNT(*), MIN(at) FROM tokens_seen WHERE address = ?1 AND at > ?2",
                 address, now - limits.newPlayerWindow, limits.newPlayersPerAddress,
                 limits.newPlayerWindow)) {
          a.refusal = R::newPlayers;
          a.newPlayer = false;
          return a;
        }
        Stmt(db, "INSERT INTO tokens_seen (token_hash, address, at) VALUES (?1, ?2, ?3)")
            .bind(1, tokenHash)
            .bind(2, address)
            .bind(3, now)
            .step();
      }
      Stmt(db, "INSERT INTO posts (token_hash, address, at) VALUES (?1, ?2, ?3)")
          .bind(1, tokenHash)
          .bind(2, address)
          .bind(3, now)
          .step();
      t.commit();
      return a;
    });
  }

  void refundPost(const std::string& tokenHash, const std::string& address, std::int64_t at,
                  bool newPlayer) override {
    write([&](sqlite3* db) {
      Transaction t(db);
      Stmt(db,
           "DELETE FROM posts WHERE rowid = (SELECT rowid FROM posts WHERE token_hash = ?1"
           " AND address = ?2 AND at = ?3 LIMIT 1)")
          .bind(1, tokenHash)
          .bind(2, address)
          .bind(3, at)
          .step();
      if (newPlayer)
        Stmt(db, "DELETE FROM tokens_seen WHERE token_hash = ?1 AND at = ?2")
            .bind(1, tokenHash)
            .bind(2, at)
            .step();
      t.commit();
      return 0;
    });
  }

  std::optional<StoredRun> findRun(const std::string& runSeed,
                                   const std::string& replayHash) override {
    return run([&](sqlite3* db) { return find(db, runSeed, replayHash); });
  }

  StoredRun insertRun(const NewRun& r, const StorageShares& shares,
                      StoreOutcome& outcome) override {
    return write([&](sqlite3* db) -> StoredRun {
      Transaction t(db);
      const NameKeys keys = nameKeys(r.name);
      refuseBarred(standingIn(db, r.tokenHash, r.player, keys));
      if (auto existing = find(db, r.runSeed, r.replayHash)) {
        outcome = StoreOutcome::existing;
        return *existing;
      }
      Stmt(db,
           "INSERT INTO players (token_hash, player, name, first_seen, name_key, name_fold_key)"
           " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(token_hash) DO UPDATE SET"
           " name = excluded.name, name_key = excluded.name_key,"
           " name_fold_key = excluded.name_fold_key WHERE players.name_fixed = 0")
          .bind(1, r.tokenHash)
          .bind(2, r.player)
          .bind(3, r.name)
          .bind(4, r.postedAt)
          .bind(5, keys.shape)
          .bind(6, keys.folded)
          .step();
      Stmt ins(db,
               "INSERT INTO runs (run_seed, replay_hash, token_hash, mode, score, final_score,"
               " continues, stars, steps, game_version, run_date, posted_at)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) RETURNING id");
      ins.bind(1, r.runSeed)
          .bind(2, r.replayHash)
          .bind(3, r.tokenHash)
          .bind(4, r.mode)
          .bind(5, r.score)
          .bind(6, r.finalScore)
          .bind(7, r.continues)
          .bind(8, r.stars)
          .bind(9, r.steps)
          .bind(10, r.gameVersion)
          .bind(11, r.date)
          .bind(12, r.postedAt);
      if (!ins.step()) fail(db, "insert returned no id");
      StoredRun s{ins.i64(0), r.mode, r.score, r.finalScore, r.tokenHash};
      while (ins.step()) {
      }
      const auto size = static_cast<std::int64_t>(r.replay.size());
      Stmt(db,
           "INSERT INTO replays (run_id, size, bytes, token_hash, address, placed)"
           " VALUES (?1, ?2, ?3, ?4, ?5, 0)")
          .bind(1, s.id)
          .bind(2, size)
          .bindBlob(3, r.replay)
          .bind(4, r.tokenHash)
          .bind(5, r.address)
          .step();
      for (const std::string& flag : r.flags)
        Stmt(db, "INSERT INTO run_flags (run_id, reason) VALUES (?1, ?2)")
            .bind(1, s.id)
            .bind(2, flag)
            .step();
      const std::int64_t placedBefore = sum(db, "token_hash = ?1 AND placed = 1", r.tokenHash);
      // A tie keeps the earlier run.
      Stmt(db,
           "INSERT INTO bests (mode, token_hash, run_id, score) VALUES (?1, ?2, ?3, ?4)"
           " ON CONFLICT(mode, token_hash) DO UPDATE SET run_id = excluded.run_id,"
           " score = excluded.score WHERE excluded.score > bests.score")
          .bind(1, r.mode)
          .bind(2, r.tokenHash)
          .bind(3, s.id)
          .bind(4, r.score)
          .step();
      Stmt(db,
           "UPDATE replays SET placed = (run_id IN (SELECT run_id FROM bests"
           " WHERE token_hash = ?1)) WHERE token_hash = ?1")
          .bind(1, r.tokenHash)
          .step();
      const std::int64_t placedDelta =
          sum(db, "token_hash = ?1 AND placed = 1", r.tokenHash) - placedBefore;
      Stmt pruned(db, (std::string("DELETE FROM replays WHERE token_hash = ?1 AND ") + kDroppable +
                       " AND run_id NOT IN (SELECT id FROM runs WHERE token_hash = ?1"
                       " ORDER BY id DESC LIMIT ?2) RETURNING size")
                          .c_str());
      pruned.bind(1, r.tokenHash).bind(2, kReplaysKeptPerPlayer);
      std::int64_t delta = size;
      while (pruned.step()) delta -= pruned.i64(0);

      // The shares, the player's first: their oldest replays without a
      // place go before anyone else's; a flagged run's stays for a moderator.
      auto trim = [&](const char* owner, const std::string& key, std::int64_t share) {
        const std::string where = std::string(owner) + " = ?1";
        const std::int64_t over = sum(db, where.c_str(), key) - share;
        if (over <= 0) return true;
        const std::int64_t freed = dropPlaceless(db, where + " AND " + kDroppable, &key, over);
        delta -= freed;
        return freed >= over;
      };
      if (!trim("token_hash", r.tokenHash, shares.perPlayer)) {
        outcome = StoreOutcome::playerShare;
        return s;
      }
      if (!r.address.empty() && !trim("address", r.address, shares.perAddress)) {
        outcome = StoreOutcome::addressShare;
        return s;
      }
      if (shares.total != StorageShares::kNone) {
        const std::int64_t over = totals(db).first + delta - shares.total;
        if (over > 0) {
          const std::int64_t freed = dropPlaceless(db, kDroppable, nullptr, over);
          delta -= freed;
          if (freed < over) {
            outcome = StoreOutcome::full;
            return s;
          }
        }
      }
      Stmt(db,
           "UPDATE storage_shards SET replay_bytes = replay_bytes + ?1,"
           " placed_bytes = placed_bytes + ?2 WHERE shard = ?3")
          .bind(1, delta)
          .bind(2, placedDelta)
          .bind(3, s.id % kStorageShards)
          .step();
      t.commit();
      outcome = StoreOutcome::created;
      return s;
    });
  }

  std::int64_t rankOf(const StoredRun& r) override {
    return run([&](sqlite3* db) {
      std::int64_t before = countBefore(db, r.mode, {r.score, r.id});
      // A lesser run of a player is ranked as if alone: their best, if
      // ahead of it, is not counted.
      Stmt own(db, "SELECT score, run_id FROM bests WHERE mode = ?1 AND token_hash = ?2");
      own.bind(1, r.mode).bind(2, r.tokenHash);
      if (own.step() && ahead({own.i64(0), own.i64(1)}, {r.score, r.id})) --before;
      return before + 1;
    });
  }

  std::vector<BoardEntry> board(int mode, int limit, std::int64_t offset) override {
    return run([&](sqlite3* db) {
      Stmt s(db,
             "SELECT r.id, p.name, p.player, r.score, r.final_score, r.continues, r.run_date"
             " FROM bests b JOIN runs r ON r.id = b.run_id"
             " JOIN players p ON p.token_hash = b.token_hash WHERE b.mode = ?1"
             " ORDER BY b.score DESC, b.run_id ASC LIMIT ?2 OFFSET ?3");
      s.bind(1, mode).bind(2, limit).bind(3, offset);
      return entries(s, offset + 1, 1);
    });
  }

  std::vector<BoardEntry> boardAfter(int mode, int limit, const BoardPosition& from) override {
    return run([&](sqlite3* db) {
      Stmt s(db,
             "SELECT r.id, p.name, p.player, r.score, r.final_score, r.continues, r.run_date"
             " FROM bests b JOIN runs r ON r.id = b.run_id"
             " JOIN players p ON p.token_hash = b.token_hash WHERE b.mode = ?1"
             " AND b.score <= ?2 AND (b.score < ?2 OR b.run_id > ?3)"
             " ORDER BY b.score DESC, b.run_id ASC LIMIT ?4");
      s.bind(1, mode).bind(2, from.score).bind(3, from.run).bind(4, limit);
      return entries(s, 0, 0);
    });
  }

  std::vector<BoardEntry> boardBefore(int mode, int limit, const BoardPosition& from) override {
    return run([&](sqlite3* db) {
      Stmt s(db,
             "SELECT r.id, p.name, p.player, r.score, r.final_score, r.continues, r.run_date"
             " FROM bests b JOIN runs r ON r.id = b.run_id"
             " JOIN players p ON p.token_hash = b.token_hash WHERE b.mode = ?1"
             " AND b.score >= ?2 AND (b.score > ?2 OR b.run_id < ?3)"
             " ORDER BY b.score ASC, b.run_id DESC LIMIT ?4");
      s.bind(1, mode).bind(2, from.score).bind(3, from.run).bind(4, limit);
      return entries(s, 0, 0);
    });
  }

  std::int64_t placesBefore(int mode, const BoardPosition& at) override {
    return run([&](sqlite3* db) { return countBefore(db, mode, at); });
  }

  std::vector<PlayerBest> bestsOf(const std::string& publicId) override {
    return run([&](sqlite3* db) {
      Stmt s(db,
             "SELECT b.mode, r.id, p.name, p.player, r.score, r.final_score, r.continues,"
             " r.run_date FROM players p JOIN bests b ON b.token_hash = p.token_hash"
             " JOIN runs r ON r.id = b.run_id WHERE p.player = ?1 ORDER BY b.mode, r.id");
      s.bind(1, publicId);
      std::vector<PlayerBest> out;
      while (s.step()) {
        PlayerBest b;
        b.mode = static_cast<int>(s.i64(0));
        b.entry.run = s.i64(1);
        b.entry.name = s.text(2);
        b.entry.player = s.text(3);
        b.entry.score = s.i64(4);
        b.entry.finalScore = s.i64(5);
        b.entry.continues = static_cast<int>(s.i64(6));
        b.entry.date = s.text(7);
        out.push_back(std::move(b));
      }
      return out;
    });
  }

  std::optional<std::string> replay(std::int64_t id, bool& runExists) override {
    return run([&](sqlite3* db) -> std::optional<std::string> {
      Stmt s(db,
             "SELECT p.bytes FROM runs r LEFT JOIN replays p ON p.run_id = r.id WHERE r.id = ?1");
      s.bind(1, id);
      runExists = s.step();
      if (!runExists || s.isNull(0)) return std::nullopt;
      return s.text(0);
    });
  }

  std::int64_t runCount() override {
    return run([](sqlite3* db) {
      Stmt s(db, "SELECT COUNT(*) FROM runs");
      s.step();
      return s.i64(0);
    });
  }

  std::int64_t storedBytes() override {
    return run([](sqlite3* db) { return totals(db).first; });
  }

  std::int64_t placedBytes() override {
    return run([](sqlite3* db) { return totals(db).second; });
  }

  PlayerStanding standing(const std::string& tokenHash, const std::string& player,
                          const std::string& name) override {
    const NameKeys keys = nameKeys(name);
    return run([&](sqlite3* db) { return standingIn(db, tokenHash, player, keys); });
  }

  // --- Moderation ----------------------------------------------------------

  std::vector<PlayerMatch> findPlayers(const std::string& idPrefix) override {
    return run([&](sqlite3* db) {
      Stmt s(db,
             "SELECT p.token_hash, p.player, p.name, b.token_hash IS NOT NULL FROM players p"
             " LEFT JOIN banned_players b ON b.token_hash = p.token_hash"
             " WHERE substr(p.token_hash, 1, ?2) = ?1 ORDER BY p.token_hash LIMIT 10");
      s.bind(1, idPrefix).bind(2, static_cast<std::int64_t>(idPrefix.size()));
      std::vector<PlayerMatch> out;
      while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.i64(3) != 0});
      return out;
    });
  }

  ModerationOutcome setRunHidden(std::int64_t id, bool hidden,
                                 const ModerationNote& note) override {
    return write([&](sqlite3* db) {
      Transaction t(db);
      std::string token, detail;
      bool was = false;
      {
        Stmt q(db,
               "SELECT r.token_hash, r.mode, r.score, p.player, p.name, h.run_id IS NOT NULL"
               " FROM runs r JOIN players p ON p.token_hash = r.token_hash"
               " LEFT JOIN hidden_runs h ON h.run_id = r.id WHERE r.id = ?1");
        q.bind(1, id);
        if (!q.step()) return ModerationOutcome::notFound;
        token = q.text(0);
        detail = runDetail(q.text(3), q.text(4), static_cast<int>(q.i64(1)), q.i64(2));
        was = q.i64(5) != 0;
      }
      if (was == hidden) return ModerationOutcome::unchanged;
      if (hidden)
        Stmt(db, "INSERT INTO hidden_runs (run_id, at) VALUES (?1, ?2)")
            .bind(1, id)
            .bind(2, note.at)
            .step();
      else
        Stmt(db, "DELETE FROM hidden_runs WHERE run_id = ?1").bind(1, id).step();
      rebuildBests(db, token);
      Stmt(db, "UPDATE run_flags SET open = 0 WHERE run_id = ?1").bind(1, id).step();
      logAction(db, note, hidden ? "hide-run" : "unhide-run", "run " + std::to_string(id), detail);
      t.commit();
      return ModerationOutcome::done;
    });
  }

  ModerationOutcome setPlayerBanned(const std::string& tokenHash, bool banned,
                                    const ModerationNote& note) override {
    return write([&](sqlite3* db) {
      Transaction t(db);
      std::string player, name;
      bool was = false;
      {
        Stmt q(db,
               "SELECT p.player, p.name, b.token_hash IS NOT NULL FROM players p"
               " LEFT JOIN banned_players b ON b.token_hash = p.token_hash"
               " WHERE p.token_hash = ?1");
        q.bind(1, tokenHash);
        if (!q.step()) return ModerationOutcome::notFound;
        player = q.text(0);
        name = q.text(1);
        was = q.i64(2) != 0;
      }
      if (was == banned) return ModerationOutcome::unchanged;
      if (banned) {
        Stmt(db, "INSERT INTO banned_players (token_hash, at) VALUES (?1, ?2)")
            .bind(1, tokenHash)
            .bind(2, note.at)
            .step();
        Stmt(db,
             "UPDATE run_flags SET open = 0 WHERE run_id IN"
             " (SELECT id FROM runs WHERE token_hash = ?1)")
            .bind(1, tokenHash)
            .step();
      } else {
        Stmt(db, "DELETE FROM banned_players WHERE token_hash = ?1").bind(1, tokenHash).step();
      }
      rebuildBests(db, tokenHash);
      logAction(db, note, banned ? "ban-player" : "unban-player", "player " + player, quoted(name));
      t.commit();
      return ModerationOutcome::done;
    });
  }

  ModerationOutcome renamePlayer(const std::string& tokenHash, const std::string& name,
                                 const ModerationNote& note) override {
    const NameKeys keys = nameKeys(name);
    return write([&](sqlite3* db) {
      Transaction t(db);
      std::string player, old;
      bool fixed = false;
      {
        Stmt q(db, "SELECT player, name, name_fixed FROM players WHERE token_hash = ?1");
        q.bind(1, tokenHash);
        if (!q.step()) return ModerationOutcome::notFound;
        player = q.text(0);
        old = q.text(1);
        fixed = q.i64(2) != 0;
      }
      if (fixed && old == name) return ModerationOutcome::unchanged;
      {
        Stmt taken(db,
                   "SELECT 1 FROM players WHERE (name_key = ?1 OR name_fold_key = ?2)"
                   " AND token_hash <> ?3 LIMIT 1");
        taken.bind(1, keys.shape).bind(2, keys.folded).bind(3, tokenHash);
        if (taken.step()) return ModerationOutcome::nameTaken;
      }
      Stmt(db,
           "UPDATE players SET name = ?1, name_key = ?2, name_fold_key = ?3, name_fixed = 1"
           " WHERE token_hash = ?4")
          .bind(1, name)
          .bind(2, keys.shape)
          .bind(3, keys.folded)
          .bind(4, tokenHash)
          .step();
      logAction(db, note, "rename-player", "player " + player, quoted(old) + " to " + quoted(name));
      t.commit();
      return ModerationOutcome::done;
    });
  }

  ModerationOutcome clearFlags(std::int64_t id, const ModerationNote& note) override {
    return write([&](sqlite3* db) {
      Transaction t(db);
      std::string detail;
      std::int64_t open = 0;
      {
        Stmt q(db,
               "SELECT p.player, p.name, r.mode, r.score,"
               " (SELECT COUNT(*) FROM run_flags f WHERE f.run_id = r.id AND f.open = 1)"
               " FROM runs r JOIN players p ON p.token_hash = r.token_hash WHERE r.id = ?1");
        q.bind(1, id);
        if (!q.step()) return ModerationOutcome::notFound;
        detail = runDetail(q.text(0), q.text(1), static_cast<int>(q.i64(2)), q.i64(3));
        open = q.i64(4);
      }
      if (open == 0) return ModerationOutcome::unchanged;
      Stmt(db, "UPDATE run_flags SET open = 0 WHERE run_id = ?1").bind(1, id).step();
      logAction(db, note, "clear-flags", "run " + std::to_string(id), detail);
      t.commit();
      return ModerationOutcome::done;
    });
  }

  std::vector<FlaggedRun> flaggedRuns() override {
    return run([](sqlite3* db) {
      Stmt s(db,
             "SELECT r.id, r.mode, r.score, p.player, p.name, r.run_date, f.reason"
             " FROM run_flags f JOIN runs r ON r.id = f.run_id"
             " JOIN players p ON p.token_hash = r.token_hash WHERE f.open = 1"
             " ORDER BY r.id, f.id");
      std::vector<FlaggedRun> out;
      while (s.step()) {
        if (out.empty() || out.back().run != s.i64(0))
          out.push_back({s.i64(0),
                         static_cast<int>(s.i64(1)),
                         s.i64(2),
                         s.text(3),
                         s.text(4),
                         s.text(5),
                         {}});
        out.back().reasons.push_back(s.text(6));
      }
      return out;
    });
  }

  std::vector<ModerationEntry> moderationLog() override {
    return run([](sqlite3* db) {
      Stmt s(db,
             "SELECT at, moderator, action, target, detail, reason FROM moderation_log"
             " ORDER BY id");
      std::vector<ModerationEntry> out;
      while (s.step())
        out.push_back({s.i64(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)});
      return out;
    });
  }

 private:
  // What a share may drop of the replays: those that hold no place and
  // wait for no moderator (a flagged run not acted on yet keeps its
  // replay, so a moderator can watch it).
  static constexpr const char* kDroppable =
      "placed = 0 AND NOT EXISTS (SELECT 1 FROM run_flags f"
      " WHERE f.run_id = replays.run_id AND f.open = 1)";

  // All the replays' bytes, and those of the ones that hold a place.
  static std::pair<std::int64_t, std::int64_t> totals(sqlite3* db) {
    Stmt s(db,
           "SELECT COALESCE(SUM(replay_bytes), 0), COALESCE(SUM(placed_bytes), 0)"
           " FROM storage_shards");
    if (!s.step()) fail(db, "no storage total");
    return {s.i64(0), s.i64(1)};
  }

  // The bytes of the replays `where` picks (?1 bound to `key`).
  static std::int64_t sum(sqlite3* db, const char* where, const std::string& key) {
    Stmt s(db, (std::string("SELECT COALESCE(SUM(size), 0) FROM replays WHERE ") + where).c_str());
    s.bind(1, key).step();
    return s.i64(0);
  }

  // Deletes the oldest replays `where` picks until `bytes` are freed (or
  // there are none left); gives the bytes freed.
  static std::int64_t dropPlaceless(sqlite3* db, const std::string& where, const std::string* key,
                                    std::int64_t bytes) {
    std::int64_t freed = 0;
    while (freed < bytes) {
      std::vector<std::int64_t> ids;
      {
        Stmt s(db, (std::string("SELECT run_id, size FROM replays WHERE ") + where +
                    " ORDER BY run_id LIMIT 256")
                       .c_str());
        if (key) s.bind(1, *key);
        while (s.step() && freed < bytes) {
          ids.push_back(s.i64(0));
          freed += s.i64(1);
        }
      }
      if (ids.empty()) break;
      for (std::int64_t id : ids)
        Stmt(db, "DELETE FROM replays WHERE run_id = ?1").bind(1, id).step();
    }
    return freed;
  }

  // Whether `a` comes before `b` on a board.
  static bool ahead(const BoardPosition& a, const BoardPosition& b) {
    return a.score > b.score || (a.score == b.score && a.run < b.run);
  }

  // The places before `at`: two ranges of the board's index, counted
  // there without reading a run.
  static std::int64_t countBefore(sqlite3* db, int mode, const BoardPosition& at) {
    Stmt above(db, "SELECT COUNT(*) FROM bests WHERE mode = ?1 AND score > ?2");
    above.bind(1, mode).bind(2, at.score).step();
    Stmt tied(db, "SELECT COUNT(*) FROM bests WHERE mode = ?1 AND score = ?2 AND run_id < ?3");
    tied.bind(1, mode).bind(2, at.score).bind(3, at.run).step();
    return above.i64(0) + tied.i64(0);
  }

  // Board rows as read by the queries above, ranked from `first` by `step`.
  static std::vector<BoardEntry> entries(Stmt& s, std::int64_t first, int step) {
    std::vector<BoardEntry> out;
    while (s.step()) {
      BoardEntry e;
      e.rank = first + step * static_cast<std::int64_t>(out.size());
      e.run = s.i64(0);
      e.name = s.text(1);
      e.player = s.text(2);
      e.score = s.i64(3);
      e.finalScore = s.i64(4);
      e.continues = static_cast<int>(s.i64(5));
      e.date = s.text(6);
      out.push_back(std::move(e));
    }
    return out;
  }

  // What the name rule says of the player's post (PlayerStanding).
  static PlayerStanding standingIn(sqlite3* db, const std::string& tokenHash,
                                   const std::string& player, const NameKeys& keys) {
    PlayerStanding st;
    bool fixed = false, own = false;
    {
      Stmt me(db,
              "SELECT p.name_key, p.name_fold_key, p.name_fixed, b.token_hash IS NOT NULL"
              " FROM players p LEFT JOIN banned_players b ON b.token_hash = p.token_hash"
              " WHERE p.token_hash = ?1");
      me.bind(1, tokenHash);
      if (me.step()) {
        own = me.text(0) == keys.shape || me.text(1) == keys.folded;
        fixed = me.i64(2) != 0;
        st.banned = me.i64(3) != 0;
      }
    }
    if (fixed || own || defaultNameKeys(keys, player)) return st;
    Stmt other(db,
               "SELECT 1 FROM players WHERE (name_key = ?1 OR name_fold_key = ?2)"
               " AND token_hash <> ?3 LIMIT 1");
    other.bind(1, keys.shape).bind(2, keys.folded).bind(3, tokenHash);
    st.nameTaken = other.step();
    return st;
  }

  // The names stored before they had keys get theirs (at each start; once
  // all have them, this finds none).
  static void giveNamesTheirKeys(sqlite3* db) {
    for (;;) {
      std::vector<std::pair<std::string, std::string>> batch;
      {
        Stmt s(db, "SELECT token_hash, name FROM players WHERE name_key IS NULL LIMIT 500");
        while (s.step()) batch.emplace_back(s.text(0), s.text(1));
      }
      if (batch.empty()) return;
      Transaction t(db);
      for (const auto& [token, name] : batch) {
        const NameKeys keys = nameKeys(name);
        Stmt(db, "UPDATE players SET name_key = ?1, name_fold_key = ?2 WHERE token_hash = ?3")
            .bind(1, keys.shape)
            .bind(2, keys.folded)
            .bind(3, token)
            .step();
      }
      t.commit();
    }
  }

  // The player's places again: in each mode their best run that is not
  // hidden, none at all while they are banned. Their replays are marked
  // again with them, and the bytes that gained or lost a place move in the
  // storage counters, so that a squeeze drops what holds no place now.
  static void rebuildBests(sqlite3* db, const std::string& tokenHash) {
    const std::int64_t placedBefore = sum(db, "token_hash = ?1 AND placed = 1", tokenHash);
    Stmt(db, "DELETE FROM bests WHERE token_hash = ?1").bind(1, tokenHash).step();
    Stmt(db,
         "INSERT INTO bests (mode, token_hash, run_id, score)"
         " SELECT mode, token_hash, id, score FROM (SELECT mode, token_hash, id, score,"
         " ROW_NUMBER() OVER (PARTITION BY mode ORDER BY score DESC, id ASC) AS pr"
         " FROM runs WHERE token_hash = ?1 AND id NOT IN (SELECT run_id FROM hidden_runs))"
         " AS ranked WHERE pr = 1"
         " AND NOT EXISTS (SELECT 1 FROM banned_players WHERE token_hash = ?1)")
        .bind(1, tokenHash)
        .step();
    Stmt(db,
         "UPDATE replays SET placed = (run_id IN (SELECT run_id FROM bests"
         " WHERE token_hash = ?1)) WHERE token_hash = ?1")
        .bind(1, tokenHash)
        .step();
    const std::int64_t moved = sum(db, "token_hash = ?1 AND placed = 1", tokenHash) - placedBefore;
    // Any counter will do, as reads sum them all: moderators act seldom.
    if (moved != 0)
      Stmt(db, "UPDATE storage_shards SET placed_bytes = placed_bytes + ?1 WHERE shard = 0")
          .bind(1, moved)
          .step();
  }

  static void logAction(sqlite3* db, const ModerationNote& note, const std::string& action,
                        const std::string& target, const std::string& detail) {
    Stmt(db,
         "INSERT INTO moderation_log (at, moderator, action, target, detail, reason)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, note.at)
        .bind(2, note.moderator)
        .bind(3, action)
        .bind(4, target)
        .bind(5, detail)
        .bind(6, note.reason)
        .step();
  }

  static std::optional<StoredRun> find(sqlite3* db, const std::string& runSeed,
                                       const std::string& replayHash) {
    Stmt s(db,
           "SELECT id, mode, score, final_score, token_hash FROM runs"
           " WHERE run_seed = ?1 OR replay_hash = ?2 ORDER BY id LIMIT 1");
    s.bind(1, runSeed).bind(2, replayHash);
    if (!s.step()) return std::nullopt;
    return StoredRun{s.i64(0), static_cast<int>(s.i64(1)), s.i64(2), s.i64(3), s.text(4)};
  }

  template <class F>
  std::invoke_result_t<F&, sqlite3*> run(F&& f) {
    auto db = pool_.borrow();
    return f(db->h);
  }

  // SQLite lets one writer in at a time; taking turns here spares this
  // process's writers the busy handler's sleeps (other processes still
  // wait on the file lock).
  template <class F>
  std::invoke_result_t<F&, sqlite3*> write(F&& f) {
    std::lock_guard lock(writeMutex_);
    return run(f);
  }

  std::string path_;
  ConnectionPool<Db> pool_;
  std::mutex writeMutex_;
};

}  // namespace

std::unique_ptr<ScoreStore> openSqliteScoreStore(const std::string& path, int lastStep) {
  return std::make_unique<SqliteScoreStore>(path, lastStep);
}

}  // namespace zel
