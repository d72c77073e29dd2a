#include <libpq-fe.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/excerpt.h"
#include "server/score_pool.h"
#include "server/score_store.h"

namespace zel {

namespace {

// The schema, one numbered step each; a step never changes once released.
const char* const kSteps[] = {
    // 1: players and their runs
    "CREATE TABLE players (token_hash TEXT PRIMARY KEY, player TEXT NOT NULL,"
    " name TEXT NOT NULL, first_seen BIGINT NOT NULL);"
    "CREATE TABLE runs (id BIGSERIAL PRIMARY KEY,"
    " replay_hash TEXT NOT NULL UNIQUE,"
    " token_hash TEXT NOT NULL REFERENCES players(token_hash),"
    " mode INTEGER NOT NULL, score BIGINT NOT NULL, final_score BIGINT NOT NULL,"
    " continues INTEGER NOT NULL, stars BIGINT NOT NULL, steps BIGINT NOT NULL,"
    " game_version TEXT NOT NULL, run_date TEXT NOT NULL, posted_at BIGINT NOT NULL,"
    " replay BYTEA NOT NULL);"
    "CREATE INDEX runs_board ON runs(mode, token_hash, score DESC, id);",
    // 2: the hourly allowance of posts per token
    "CREATE TABLE posts (id BIGSERIAL PRIMARY KEY, token_hash TEXT NOT NULL, at BIGINT NOT NULL);"
    "CREATE INDEX posts_token ON posts(token_hash, at);",
    // 3: each player's best run per mode, kept as runs arrive, so a board or
    // a rank reads an index instead of ranking every run
    "CREATE TABLE bests (mode INTEGER NOT NULL, token_hash TEXT NOT NULL,"
    " run_id BIGINT NOT NULL REFERENCES runs(id), score BIGINT NOT NULL,"
    " PRIMARY KEY (mode, token_hash));"
    "CREATE INDEX bests_board ON bests(mode, score DESC, run_id);"
    "INSERT INTO bests (mode, token_hash, run_id, score)"
    " SELECT mode, token_hash, id, score FROM (SELECT mode, token_hash, id, score,"
    " ROW_NUMBER() OVER (PARTITION BY mode, token_hash ORDER BY score DESC, id ASC) AS pr"
    " FROM runs) AS ranked WHERE pr = 1;",
};
constexpr int kLatest = static_cast<int>(std::size(kSteps));

// Any number of servers start at once on one database: the first to take
// this lock migrates, the others then find nothing left to do.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7316025)";

struct Conn {
  PGconn* h = nullptr;
  ~Conn() { PQfinish(h); }
};

std::string message(PGconn* c) {
  std::string m = c ? PQerrorMessage(c) : "out of memory";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return lineSafe(m);
}

class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  Result(const Result&) = delete;
  ~Result() { PQclear(r_); }
  int rows() const { return PQntuples(r_); }
  std::int64_t i64(int row, int c) const { return std::stoll(PQgetvalue(r_, row, c)); }
  std::string text(int row, int c) const {
    return std::string(PQgetvalue(r_, row, c), static_cast<std::size_t>(PQgetlength(r_, row, c)));
  }

 private:
  PGresult* r_;
};

// One parameter as text, or as raw bytes for the replay.
struct Param {
  std::string value;
  bool binary = false;
};
Param p(std::int64_t v) {
  return {std::to_string(v)};
}
Param p(const std::string& v) {
  return {v};
}

Result query(PGconn* c, const std::string& sql, const std::vector<Param>& params = {},
             bool binaryResult = false) {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const auto& x : params) {
    values.push_back(x.value.data());
    lengths.push_back(static_cast<int>(x.value.size()));
    formats.push_back(x.binary ? 1 : 0);
  }
  PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(params.size()), nullptr,
                             values.data(), lengths.data(), formats.data(), binaryResult ? 1 : 0);
  const auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    PQclear(r);
    throw ScoreStoreError("postgresql: " + message(c));
  }
  return Result(r);
}

void exec(PGconn* c, const char* sql) {
  PGresult* r = PQexec(c, sql);
  const auto st = PQresultStatus(r);
  PQclear(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
    throw ScoreStoreError("postgresql: " + message(c));
}

class Transaction {
 public:
  explicit Transaction(PGconn* c) : c_(c) { exec(c, "BEGIN"); }
  ~Transaction() {
    if (!done_) PQclear(PQexec(c_, "ROLLBACK"));
  }
  void commit() {
    exec(c_, "COMMIT");
    done_ = true;
  }

 private:
  PGconn* c_;
  bool done_ = false;
};

std::unique_ptr<Conn> connect(const std::string& url) {
  auto c = std::make_unique<Conn>();
  c->h = PQconnectdb(url.c_str());
  if (!c->h || PQstatus(c->h) != CONNECTION_OK)
    throw ScoreStoreError("postgresql: cannot connect: " + message(c->h));
  exec(c->h, "SET client_min_messages = warning");
  return c;
}

void migrate(PGconn* c) {
  Transaction t(c);
  exec(c, kMigrationLock);
  exec(c,
       "CREATE TABLE IF NOT EXISTS schema_steps (step INTEGER PRIMARY KEY,"
       " applied_at BIGINT NOT NULL)");
  const int have =
      static_cast<int>(query(c, "SELECT COALESCE(MAX(step), 0) FROM schema_steps").i64(0, 0));
  if (have > kLatest)
    throw ScoreStoreError("the database has schema step " + std::to_string(have) +
                          ", newer than this server's " + std::to_string(kLatest));
  for (int step = have + 1; step <= kLatest; ++step) {
    exec(c, kSteps[step - 1]);
    query(c,
          "INSERT INTO schema_steps (step, applied_at) VALUES ($1,"
          " EXTRACT(EPOCH FROM now())::BIGINT)",
          {p(step)});
  }
  t.commit();
}

class PostgresScoreStore final : public ScoreStore {
 public:
  explicit PostgresScoreStore(const std::string& url) : pool_([url] { return connect(url); }) {
    run([](PGconn* c) {
      migrate(c);
      return 0;
    });
  }

  int schemaVersion() override {
    return run([](PGconn* c) {
      return static_cast<int>(
          query(c, "SELECT COALESCE(MAX(step), 0) FROM schema_steps").i64(0, 0));
    });
  }

  void ping() override {
    run([](PGconn* c) {
      exec(c, "SELECT 1");
      return 0;
    });
  }

  bool takePost(const std::string& tokenHash, std::int64_t now, int limit,
                std::int64_t window) override {
    return run([&](PGconn* c) {
      Transaction t(c);
      // One token's posts are counted one at a time, whichever server takes them.
      query(c, "SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {p(tokenHash)});
      query(c, "DELETE FROM posts WHERE token_hash = $1 AND at <= $2",
            {p(tokenHash), p(now - window)});
      if (query(c, "SELECT COUNT(*) FROM posts WHERE token_hash = $1", {p(tokenHash)}).i64(0, 0) >=
          limit)
        return false;
      query(c, "INSERT INTO posts (token_hash, at) VALUES ($1, $2)", {p(tokenHash), p(now)});
      t.commit();
      return true;
    });
  }

  void refundPost(const std::string& tokenHash, std::int64_t at) override {
    run([&](PGconn* c) {
      query(c,
            "DELETE FROM posts WHERE id = (SELECT id FROM posts WHERE token_hash = $1"
            " AND at = $2 LIMIT 1)",
            {p(tokenHash), p(at)});
      return 0;
    });
  }

  std::optional<StoredRun> findRun(const std::string& replayHash) override {
    return run([&](PGconn* c) { return find(c, replayHash); });
  }

  StoredRun insertRun(const NewRun& r, bool& created) override {
    return run([&](PGconn* c) {
      Transaction t(c);
      query(c,
            "INSERT INTO players (token_hash, player, name, first_seen) VALUES ($1, $2, $3, $4)"
            " ON CONFLICT (token_hash) DO UPDATE SET name = excluded.name",
            {p(r.tokenHash), p(r.player), p(r.name), p(r.postedAt)});
      // Two servers may insert the same replay at once: the unique hash lets
      // one in, and the other reads that run back.
      Result ins =
          query(c,
                "INSERT INTO runs (replay_hash, token_hash, mode, score, final_score, continues,"
                " stars, steps, game_version, run_date, posted_at, replay)"
                " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
                " ON CONFLICT (replay_hash) DO NOTHING RETURNING id",
                {p(r.replayHash), p(r.tokenHash), p(r.mode), p(r.score), p(r.finalScore),
                 p(r.continues), p(r.stars), p(r.steps), p(r.gameVersion), p(r.date), p(r.postedAt),
                 Param{r.replay, true}});
      if (ins.rows() == 1) {
        StoredRun s{ins.i64(0, 0), r.mode, r.score, r.finalScore, r.tokenHash};
        // A tie keeps the earlier run; the row lock orders a player's runs.
        query(c,
              "INSERT INTO bests (mode, token_hash, run_id, score) VALUES ($1, $2, $3, $4)"
              " ON CONFLICT (mode, token_hash) DO UPDATE SET run_id = excluded.run_id,"
              " score = excluded.score WHERE excluded.score > bests.score",
              {p(r.mode), p(r.tokenHash), p(s.id), p(r.score)});
        t.commit();
        created = true;
        return s;
      }
      t.commit();  // keeps the name; the run is the one already there
      auto existing = find(c, r.replayHash);
      if (!existing) throw ScoreStoreError("postgresql: a run vanished while it was stored");
      created = false;
      return *existing;
    });
  }

  std::int64_t rankOf(const StoredRun& r) override {
    return run([&](PGconn* c) {
      return query(c,
                   "SELECT COUNT(*) + 1 FROM bests WHERE mode = $1 AND token_hash <> $2"
                   " AND (score > $3 OR (score = $3 AND run_id < $4))",
                   {p(r.mode), p(r.tokenHash), p(r.score), p(r.id)})
          .i64(0, 0);
    });
  }

  std::vector<BoardEntry> board(int mode, int limit, std::int64_t offset) override {
    return run([&](PGconn* c) {
      Result res =
          query(c,
                "SELECT r.id, p.name, p.player, r.score, r.final_score, r.continues, r.run_date"
                " FROM bests b JOIN runs r ON r.id = b.run_id"
                " JOIN players p ON p.token_hash = b.token_hash WHERE b.mode = $1"
                " ORDER BY b.score DESC, b.run_id ASC LIMIT $2 OFFSET $3",
                {p(mode), p(limit), p(offset)});
      std::vector<BoardEntry> out;
      for (int i = 0; i < res.rows(); ++i) {
        BoardEntry e;
        e.rank = offset + i + 1;
        e.run = res.i64(i, 0);
        e.name = res.text(i, 1);
        e.player = res.text(i, 2);
        e.score = res.i64(i, 3);
        e.finalScore = res.i64(i, 4);
        e.continues = static_cast<int>(res.i64(i, 5));
        e.date = res.text(i, 6);
        out.push_back(std::move(e));
      }
      return out;
    });
  }

  std::optional<std::string> replay(std::int64_t id) override {
    return run([&](PGconn* c) -> std::optional<std::string> {
      Result res = query(c, "SELECT replay FROM runs WHERE id = $1", {p(id)}, true);
      if (res.rows() == 0) return std::nullopt;
      return res.text(0, 0);
    });
  }

  std::int64_t runCount() override {
    return run([](PGconn* c) { return query(c, "SELECT COUNT(*) FROM runs").i64(0, 0); });
  }

 private:
  static std::optional<StoredRun> find(PGconn* c, const std::string& replayHash) {
    Result res =
        query(c, "SELECT id, mode, score, final_score, token_hash FROM runs WHERE replay_hash = $1",
              {p(replayHash)});
    if (res.rows() == 0) return std::nullopt;
    return StoredRun{res.i64(0, 0), static_cast<int>(res.i64(0, 1)), res.i64(0, 2), res.i64(0, 3),
                     res.text(0, 4)};
  }

  // A connection that failed is dropped, so the next call connects afresh
  // (the database restarted, a load balancer moved it).
  template <class F>
  std::invoke_result_t<F&, PGconn*> run(F&& f) {
    auto lease = pool_.borrow();
    try {
      return f(lease->h);
    } catch (...) {
      if (PQstatus(lease->h) != CONNECTION_OK) lease.markBroken();
      throw;
    }
  }

  ConnectionPool<Conn> pool_;
};

}  // namespace

std::unique_ptr<ScoreStore> openPostgresScoreStore(const std::string& url) {
  return std::make_unique<PostgresScoreStore>(url);
}

}  // namespace zel
