// The score store on PostgreSQL, which any number of server instances
// share. This is its connection (libpq, a connection that broke dropped
// from the pool), the advisory locks its transactions take turns on, its
// words where its SQL differs from SQLite's, and its check that it takes
// writes. The store's logic is score_store_base.h's.
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/excerpt.h"
#include "server/score_pool.h"
#include "server/score_store.h"
#include "server/score_store_base.h"

namespace zel {

namespace {

using store::Arg;
using store::Rows;

const store::Dialect kPostgres = {
    .backend = store::Backend::postgres,
    .begin = "BEGIN",
    .placed = "placed",
    .placeless = "NOT placed",
    .notPlaced = "FALSE",
    .postRow = "id",
    .lockRows = " FOR UPDATE SKIP LOCKED",
    .lockRun = " FOR UPDATE OF r",
    .runExists = " ON CONFLICT DO NOTHING",
    .writersTakeTurns = false,
    .idArrays = true,
};

// The advisory lock of each store::Lock, by its number there.
const char* const kLocks[] = {
    "SELECT pg_advisory_xact_lock(1, hashtext($1))",
    "SELECT pg_advisory_xact_lock(2, hashtext($1))",
    "SELECT pg_advisory_xact_lock(3, hashtext($1))",
    "SELECT pg_advisory_xact_lock(4, hashtext($1))",
    "SELECT pg_advisory_xact_lock(5, hashtext($1))",
};
// Any number of servers start at once on one database: the first to take
// this lock migrates, the others then find nothing left to do.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7316025)";

// Owns one libpq connection. A handle whose connect failed must be finished too, so the destructor
// makes no difference between the two.
struct Conn {
  PGconn* h = nullptr;
  ~Conn() { PQfinish(h); }
};

std::string message(PGconn* c) {
  // PQconnectdb returns null only when it cannot allocate the handle, and then there is no
  // connection to ask for a message.
  std::string m = c ? PQerrorMessage(c) : "out of memory";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return lineSafe(m);
}

// A statement's rows, all of them come back at once.
class Result final : public Rows::Source {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() override { PQclear(r_); }
  bool next() override { return ++row_ < PQntuples(r_); }
  std::int64_t i64(int c) const override { return std::stoll(PQgetvalue(r_, row_, c)); }
  std::string text(int c) const override {
    return std::string(PQgetvalue(r_, row_, c), static_cast<std::size_t>(PQgetlength(r_, row_, c)));
  }
  bool isNull(int c) const override { return PQgetisnull(r_, row_, c) != 0; }
  bool flag(int c) const override { return text(c) == "t"; }

 private:
  PGresult* r_;
  int row_ = -1;
};

Rows query(PGconn* c, const std::string& sql, std::initializer_list<Arg> args, bool binaryResult) {
  // Numbers are sent as text; the replay as its bytes.
  std::vector<std::string> numbers;
  numbers.reserve(args.size());
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const Arg& a : args) {
    const std::string* v = a.text;
    if (a.kind == Arg::Kind::integer) v = &numbers.emplace_back(std::to_string(a.integer));
    values.push_back(v->data());
    lengths.push_back(static_cast<int>(v->size()));
    formats.push_back(a.kind == Arg::Kind::bytes ? 1 : 0);
  }
  PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(args.size()), nullptr, values.data(),
                             lengths.data(), formats.data(), binaryResult ? 1 : 0);
  const auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    PQclear(r);
    throw ScoreStoreError("postgresql: " + message(c));
  }
  return Rows(std::make_unique<Result>(r));
}

// Uses the simple protocol, which takes several statements separated by semicolons, as the schema
// steps need, but no parameters. The status is read before the result is cleared.
void exec(PGconn* c, const char* sql) {
  PGresult* r = PQexec(c, sql);
  const auto st = PQresultStatus(r);
  PQclear(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
    throw ScoreStoreError("postgresql: " + message(c));
}

std::unique_ptr<Conn> connect(const std::string& url) {
  auto c = std::make_unique<Conn>();
  c->h = PQconnectdb(url.c_str());
  // The handle already belongs to c, so throwing here also frees the failed connection.
  if (!c->h || PQstatus(c->h) != CONNECTION_OK)
    throw ScoreStoreError("postgresql: cannot connect: " + message(c->h));
  // Silences notices, such as the one CREATE TABLE IF NOT EXISTS gives when the table is there.
  exec(c->h, "SET client_min_messages = warning");
  return c;
}

class PostgresSql final : public store::Sql {
 public:
  explicit PostgresSql(ConnectionPool<Conn>& pool) : Sql(kPostgres), conn_(pool.borrow()) {}

  Rows query(const std::string& sql, std::initializer_list<Arg> args, bool binaryResult) override {
    return zel::query(conn_->h, sql, args, binaryResult);
  }
  void exec(const char* sql) override { zel::exec(conn_->h, sql); }
  // Whichever server runs them.
  void lock(store::Lock what, const std::string& key) override {
    if (what == store::Lock::migration) return zel::exec(conn_->h, kMigrationLock);
    zel::query(conn_->h, kLocks[static_cast<int>(what)], {key}, false);
  }
  [[noreturn]] void fail(const std::string& what) override {
    throw ScoreStoreError("postgresql: " + what);
  }
  void rollback() noexcept override { PQclear(PQexec(conn_->h, "ROLLBACK")); }
  // A connection that failed is dropped, so the next call connects afresh
  // (the database restarted, a load balancer moved it).
  void failed() noexcept override {
    if (PQstatus(conn_->h) != CONNECTION_OK) conn_.markBroken();
  }

 private:
  ConnectionPool<Conn>::Lease conn_;
};

class PostgresScoreStore final : public store::SqlScoreStore {
 public:
  explicit PostgresScoreStore(const std::string& url) : pool_([url] { return connect(url); }) {}

  // The server's disk is out of sight here: a committed write is the test.
  void probeWrite(std::int64_t /*room*/) override {
    write([](store::Sql& sql) {
      sql.exec("UPDATE probe SET at = EXTRACT(EPOCH FROM now())::BIGINT WHERE id = 1");
      return 0;
    });
  }

 protected:
  // Writers go side by side: the locks and the unique run seed keep them
  // apart.
  std::unique_ptr<store::Sql> borrow(bool) override { return std::make_unique<PostgresSql>(pool_); }

 private:
  ConnectionPool<Conn> pool_;
};

}  // namespace

std::unique_ptr<ScoreStore> openPostgresScoreStore(const std::string& url, int lastStep) {
  auto s = std::make_unique<PostgresScoreStore>(url);
  s->open(lastStep);
  return s;
}

}  // namespace zel
