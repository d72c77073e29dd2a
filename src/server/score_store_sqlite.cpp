#include <sqlite3.h>

#include <mutex>
#include <string>
#include <type_traits>

#include "platform/excerpt.h"
#include "server/score_pool.h"
#include "server/score_store.h"

namespace zel {

namespace {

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
};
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

void migrate(sqlite3* db) {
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
  for (int step = have + 1; step <= kLatest; ++step) {
    exec(db, kSteps[step - 1]);
    Stmt(db, "INSERT INTO schema_steps (step, applied_at) VALUES (?1, strftime('%s','now'))")
        .bind(1, step)
        .step();
  }
  t.commit();
}

class SqliteScoreStore final : public ScoreStore {
 public:
  explicit SqliteScoreStore(const std::string& path) : pool_([path] { return openDb(path); }) {
    auto db = pool_.borrow();
    migrate(db->h);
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

  bool takePost(const std::string& tokenHash, std::int64_t now, int limit,
                std::int64_t window) override {
    return write([&](sqlite3* db) {
      Transaction t(db);
      Stmt(db, "DELETE FROM posts WHERE token_hash = ?1 AND at <= ?2")
          .bind(1, tokenHash)
          .bind(2, now - window)
          .step();
      Stmt count(db, "SELECT COUNT(*) FROM posts WHERE token_hash = ?1");
      count.bind(1, tokenHash).step();
      if (count.i64(0) >= limit) return false;
      Stmt(db, "INSERT INTO posts (token_hash, at) VALUES (?1, ?2)")
          .bind(1, tokenHash)
          .bind(2, now)
          .step();
      t.commit();
      return true;
    });
  }

  void refundPost(const std::string& tokenHash, std::int64_t at) override {
    write([&](sqlite3* db) {
      Stmt(db,
           "DELETE FROM posts WHERE rowid = (SELECT rowid FROM posts WHERE token_hash = ?1"
           " AND at = ?2 LIMIT 1)")
          .bind(1, tokenHash)
          .bind(2, at)
          .step();
      return 0;
    });
  }

  std::optional<StoredRun> findRun(const std::string& replayHash) override {
    return run([&](sqlite3* db) { return find(db, replayHash); });
  }

  StoredRun insertRun(const NewRun& r, bool& created) override {
    return write([&](sqlite3* db) {
      Transaction t(db);
      if (auto existing = find(db, r.replayHash)) {
        created = false;
        return *existing;
      }
      Stmt(db,
           "INSERT INTO players (token_hash, player, name, first_seen) VALUES (?1, ?2, ?3, ?4)"
           " ON CONFLICT(token_hash) DO UPDATE SET name = excluded.name")
          .bind(1, r.tokenHash)
          .bind(2, r.player)
          .bind(3, r.name)
          .bind(4, r.postedAt)
          .step();
      Stmt ins(db,
               "INSERT INTO runs (replay_hash, token_hash, mode, score, final_score, continues,"
               " stars, steps, game_version, run_date, posted_at, replay)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) RETURNING id");
      ins.bind(1, r.replayHash)
          .bind(2, r.tokenHash)
          .bind(3, r.mode)
          .bind(4, r.score)
          .bind(5, r.finalScore)
          .bind(6, r.continues)
          .bind(7, r.stars)
          .bind(8, r.steps)
          .bind(9, r.gameVersion)
          .bind(10, r.date)
          .bind(11, r.postedAt)
          .bindBlob(12, r.replay);
      if (!ins.step()) fail(db, "insert returned no id");
      StoredRun s{ins.i64(0), r.mode, r.score, r.finalScore, r.tokenHash};
      while (ins.step()) {
      }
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
      t.commit();
      created = true;
      return s;
    });
  }

  std::int64_t rankOf(const StoredRun& r) override {
    return run([&](sqlite3* db) {
      Stmt s(db,
             "SELECT COUNT(*) + 1 FROM bests WHERE mode = ?1 AND token_hash <> ?2"
             " AND (score > ?3 OR (score = ?3 AND run_id < ?4))");
      s.bind(1, r.mode).bind(2, r.tokenHash).bind(3, r.score).bind(4, r.id).step();
      return s.i64(0);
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
      std::vector<BoardEntry> out;
      while (s.step()) {
        BoardEntry e;
        e.rank = offset + static_cast<std::int64_t>(out.size()) + 1;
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
    });
  }

  std::optional<std::string> replay(std::int64_t id) override {
    return run([&](sqlite3* db) -> std::optional<std::string> {
      Stmt s(db, "SELECT replay FROM runs WHERE id = ?1");
      s.bind(1, id);
      if (!s.step()) return std::nullopt;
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

 private:
  static std::optional<StoredRun> find(sqlite3* db, const std::string& replayHash) {
    Stmt s(db, "SELECT id, mode, score, final_score, token_hash FROM runs WHERE replay_hash = ?1");
    s.bind(1, replayHash);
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

  ConnectionPool<Db> pool_;
  std::mutex writeMutex_;
};

}  // namespace

std::unique_ptr<ScoreStore> openSqliteScoreStore(const std::string& path) {
  return std::make_unique<SqliteScoreStore>(path);
}

}  // namespace zel
