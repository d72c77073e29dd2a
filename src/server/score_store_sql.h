#pragma once

// The little of a database the score store's logic needs: statements with
// numbered arguments, their rows, transactions and the locks a shared
// database takes turns on. SQLite (score_store_sqlite.cpp) and PostgreSQL
// (score_store_postgres.cpp) each give it; every step of the store is then
// written once (score_store_base.h), and what the two write differently is
// named in their Dialect.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace zel::store {

// One argument of a statement, bound to its $N. Text and bytes are read
// where they are, while the statement is run: pass what lives that long.
struct Arg {
  enum class Kind { integer, text, bytes };
  // Not explicit: a statement's arguments read as a list of values.
  Arg(std::int64_t v) : kind(Kind::integer), integer(v) {}
  Arg(int v) : Arg(static_cast<std::int64_t>(v)) {}
  Arg(const std::string& v) : kind(Kind::text), text(&v) {}
  // The replay's bytes, sent and kept as they are.
  static Arg bytes(const std::string& v) {
    Arg a(v);
    a.kind = Kind::bytes;
    return a;
  }

  Kind kind;
  std::int64_t integer = 0;
  const std::string* text = nullptr;
};

// The rows a statement gave, read one at a time. By the time the statement
// comes back it has run (SQLite up to its first row): a write is done even
// when its rows are never read.
class Rows {
 public:
  // What each database gives them from.
  class Source {
   public:
    virtual ~Source() = default;
    virtual bool next() = 0;
    virtual std::int64_t i64(int c) const = 0;
    virtual std::string text(int c) const = 0;
    virtual bool isNull(int c) const = 0;
    // A truth the statement computed (`x IS NOT NULL`): 1 in SQLite, t in
    // PostgreSQL.
    virtual bool flag(int c) const = 0;
  };

  explicit Rows(std::unique_ptr<Source> s) : s_(std::move(s)) {}

  // Onto the next row, the first one included; false when none is left.
  bool next() { return s_->next(); }
  std::int64_t i64(int c) const { return s_->i64(c); }
  std::string text(int c) const { return s_->text(c); }
  bool isNull(int c) const { return s_->isNull(c); }
  bool flag(int c) const { return s_->flag(c); }

 private:
  std::unique_ptr<Source> s_;
};

enum class Backend { sqlite, postgres };

// Where the two databases' SQL differs, each one's words for it. The rest
// of every statement is the same for both, its arguments written $1, $2 ...
struct Dialect {
  Backend backend;
  const char* begin;  // how a transaction that writes starts
  // A replay that holds a board place, one that holds none, and the value
  // a new one is stored with.
  const char* placed;
  const char* placeless;
  const char* notPlaced;
  const char* postRow;    // the column that tells one row of posts from another
  const char* lockRows;   // after a SELECT of replays to delete: skip those others delete
  const char* lockRun;    // after the SELECT of a run a moderator acts on
  const char* runExists;  // after the VALUES of a new run: what a run already there does
  // Writers go one at a time (SQLite): a run already there is found before
  // anything is written, and a new run always gets its row.
  bool writersTakeTurns;
  // Many rows are deleted by one statement with an array of their ids.
  bool idArrays;
};

// What transactions take turns on where many servers share one database
// (PostgreSQL; SQLite's writers take turns on its write lock already), for
// the length of the transaction.
enum class Lock {
  tokenPosts,    // one token's posts are counted one at a time,
  addressPosts,  // and one address's; always the token first
  player,        // one player's runs, and a moderator's action on that player,
  nameShape,     // then, for a name taken, its two keys; always in this order,
  nameFolded,    // so that no two transactions wait for each other
  migration,     // the first server to start migrates; the others then find nothing to do
};

// A connection borrowed for one call of the store, given back when it goes.
class Sql {
 public:
  explicit Sql(const Dialect& d) : dialect_(d) {}
  virtual ~Sql() = default;
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;

  const Dialect& dialect() const { return dialect_; }

  // Runs one statement with its arguments; `binaryResult` when its columns
  // are bytes to be read as they are.
  virtual Rows query(const std::string& sql, std::initializer_list<Arg> args = {},
                     bool binaryResult = false) = 0;
  // Runs statements that take no arguments, any number of them.
  virtual void exec(const char* sql) = 0;
  virtual void lock(Lock what, const std::string& key = {}) = 0;
  // Throws ScoreStoreError: `what` failed, in this database's words.
  [[noreturn]] virtual void fail(const std::string& what) = 0;
  // Undoes the transaction under way, whatever else failed.
  virtual void rollback() noexcept = 0;
  // The call threw: a connection that broke is not given back.
  virtual void failed() noexcept {}

 private:
  const Dialect& dialect_;
};

// A transaction undone unless committed.
class Transaction {
 public:
  explicit Transaction(Sql& sql) : sql_(sql) { sql.exec(sql.dialect().begin); }
  ~Transaction() {
    if (!done_) sql_.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    sql_.exec("COMMIT");
    done_ = true;
  }

 private:
  Sql& sql_;
  bool done_ = false;
};

}  // namespace zel::store
