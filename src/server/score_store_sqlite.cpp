// The score store on SQLite: a file next to the server, for one machine.
// This is its connection (statements, rows, the write lock its writers take
// turns on), its words where its SQL differs from PostgreSQL's, and its
// check that it takes writes. The store's logic is score_store_base.h's.
#include <sqlite3.h>
#include <sys/statvfs.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <string>

#include "engine/excerpt.h"
#include "server/score_pool.h"
#include "server/score_store.h"
#include "server/score_store_base.h"

namespace zel {

namespace {

using store::Arg;
using store::Rows;

const store::Dialect kSqlite = {
    .backend = store::Backend::sqlite,
    // Writes take the lock at BEGIN, so two writers never deadlock upgrading.
    .begin = "BEGIN IMMEDIATE",
    .placed = "placed = 1",
    .placeless = "placed = 0",
    .notPlaced = "0",
    .postRow = "rowid",
    .lockRows = "",
    .lockRun = "",
    .runExists = "",
    .writersTakeTurns = true,
    .idArrays = false,
};

// Owns one connection. sqlite3_close_v2 accepts a null handle, so a Db whose open never got that
// far can still be destroyed.
struct Db {
  sqlite3* h = nullptr;
  ~Db() { sqlite3_close_v2(h); }
};

// The message belongs to the connection's latest call, so this must run before anything else uses
// the handle. SQLite may give no handle at all when it cannot allocate one.
[[noreturn]] void fail(sqlite3* h, const std::string& what) {
  throw ScoreStoreError("sqlite: " + what + ": " + lineSafe(h ? sqlite3_errmsg(h) : "no handle"));
}

// The shared statements number their arguments as PostgreSQL does ($1);
// SQLite's own words for the same are ?1.
std::string numbered(const std::string& sql) {
  std::string s = sql;
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '$' && std::isdigit(static_cast<unsigned char>(s[i + 1]))) s[i] = '?';
  return s;
}

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) fail(db, "prepare");
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  void bind(int i, const Arg& a) {
    switch (a.kind) {
      case Arg::Kind::integer:
        sqlite3_bind_int64(s_, i, a.integer);
        break;
      case Arg::Kind::text:
        sqlite3_bind_text(s_, i, a.text->data(), static_cast<int>(a.text->size()),
                          SQLITE_TRANSIENT);
        break;
      case Arg::Kind::bytes:
        sqlite3_bind_blob(s_, i, a.text->data(), static_cast<int>(a.text->size()),
                          SQLITE_TRANSIENT);
        break;
    }
  }
  // True while there is a row.
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
  }
  std::int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
  bool isNull(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  std::string text(int c) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, c));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, c)))
             : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

// A statement stepped to its first row when it is run, then on as its rows
// are read; never stepped past its end, where SQLite would run it again.
class StmtRows final : public Rows::Source {
 public:
  StmtRows(sqlite3* db, const std::string& sql) : s_(db, numbered(sql).c_str()) {}
  Stmt& stmt() { return s_; }
  void start() { row_ = s_.step(); }
  bool next() override {
    if (first_) {
      first_ = false;
      return row_;
    }
    return row_ && (row_ = s_.step());
  }
  std::int64_t i64(int c) const override { return s_.i64(c); }
  std::string text(int c) const override { return s_.text(c); }
  bool isNull(int c) const override { return s_.isNull(c); }
  bool flag(int c) const override { return s_.i64(c) != 0; }

 private:
  Stmt s_;
  bool first_ = true, row_ = false;
};

// Runs every statement in the text and stops at the first that fails. Those before it stay in
// effect unless a Transaction around the call undoes them.
void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // SQLite allocated the message, so it is copied before being freed, and freed before the
    // throw.
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw ScoreStoreError("sqlite: " + lineSafe(msg));
  }
}

std::unique_ptr<Db> openDb(const std::string& path) {
  auto db = std::make_unique<Db>();
  // NOMUTEX leaves out the connection's own lock, so one connection must not be used by two
  // threads at once.
  const int rc =
      sqlite3_open_v2(path.c_str(), &db->h,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // A failed open can still leave a handle: fail() reads its message, then the unique_ptr closes
  // it as the exception leaves.
  if (rc != SQLITE_OK) fail(db->h, "cannot open '" + excerpt(path) + "'");
  sqlite3_busy_timeout(db->h, 10000);
  // WAL lets readers carry on while a writer works. Foreign keys and the synchronous level are
  // settings of the connection, not of the file, so each new connection has to set them again.
  exec(db->h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
  return db;
}

// A connection of the pool, and for a write the turn of this process's
// writers (taken first, given back last).
class SqliteSql final : public store::Sql {
 public:
  SqliteSql(ConnectionPool<Db>& pool, std::mutex* writers)
      : Sql(kSqlite),
        turn_(writers ? std::unique_lock(*writers) : std::unique_lock<std::mutex>()),
        db_(pool.borrow()) {}

  Rows query(const std::string& sql, std::initializer_list<Arg> args, bool) override {
    auto rows = std::make_unique<StmtRows>(db_->h, sql);
    int i = 0;
    for (const Arg& a : args) rows->stmt().bind(++i, a);
    rows->start();
    return Rows(std::move(rows));
  }
  void exec(const char* sql) override { zel::exec(db_->h, sql); }
  // Its writers take turns on the database's write lock already.
  void lock(store::Lock, const std::string&) override {}
  [[noreturn]] void fail(const std::string& what) override { zel::fail(db_->h, what); }
  void rollback() noexcept override { sqlite3_exec(db_->h, "ROLLBACK", nullptr, nullptr, nullptr); }

 private:
  std::unique_lock<std::mutex> turn_;
  ConnectionPool<Db>::Lease db_;
};

class SqliteScoreStore final : public store::SqlScoreStore {
 public:
  explicit SqliteScoreStore(const std::string& path)
      : path_(path), pool_([path] { return openDb(path); }) {}

  void probeWrite(std::int64_t room) override {
    write([](store::Sql& sql) {
      store::Transaction t(sql);
      sql.query("UPDATE probe SET at = strftime('%s','now') WHERE id = 1");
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

 protected:
  // SQLite lets one writer in at a time; taking turns here spares this
  // process's writers the busy handler's sleeps (other processes still
  // wait on the file lock).
  std::unique_ptr<store::Sql> borrow(bool write) override {
    return std::make_unique<SqliteSql>(pool_, write ? &writeMutex_ : nullptr);
  }

 private:
  std::string path_;
  ConnectionPool<Db> pool_;
  std::mutex writeMutex_;
};

}  // namespace

std::unique_ptr<ScoreStore> openSqliteScoreStore(const std::string& path, int lastStep) {
  auto s = std::make_unique<SqliteScoreStore>(path);
  s->open(lastStep);
  return s;
}

}  // namespace zel
