#include <libpq-fe.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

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

// What one player's runs and a moderator's action on that player take turns
// on, whichever server runs them; then, for a name taken, its two keys.
// Always in this order, so that no two transactions wait for each other.
constexpr const char* kPlayerLock = "SELECT pg_advisory_xact_lock(3, hashtext($1))";
constexpr const char* kShapeLock = "SELECT pg_advisory_xact_lock(4, hashtext($1))";
constexpr const char* kFoldedLock = "SELECT pg_advisory_xact_lock(5, hashtext($1))";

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
    // 4: a run is its seed, whatever its bytes; replays apart from their
    // rows, so one can be deleted while its run stays; the allowances per
    // address and the storage total, for every instance to share; the
    // board's date is when the server took the run, never the file's claim
    "CREATE TABLE replays (run_id BIGINT PRIMARY KEY REFERENCES runs(id),"
    " size BIGINT NOT NULL, bytes BYTEA NOT NULL);"
    "INSERT INTO replays (run_id, size, bytes) SELECT id, octet_length(replay), replay FROM runs;"
    "ALTER TABLE runs DROP COLUMN replay;"
    "ALTER TABLE runs ADD COLUMN run_seed TEXT UNIQUE;"
    "CREATE INDEX runs_player ON runs(token_hash, id);"
    "UPDATE runs SET run_date ="
    " to_char(to_timestamp(posted_at) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"');"
    "ALTER TABLE posts ADD COLUMN address TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX posts_address ON posts(address, at);"
    "CREATE TABLE tokens_seen (token_hash TEXT PRIMARY KEY, address TEXT NOT NULL,"
    " at BIGINT NOT NULL);"
    "CREATE INDEX tokens_seen_address ON tokens_seen(address, at);"
    "INSERT INTO tokens_seen SELECT token_hash, '', first_seen FROM players;"
    "INSERT INTO tokens_seen SELECT token_hash, '', MIN(at) FROM posts GROUP BY token_hash"
    " ON CONFLICT DO NOTHING;"
    "CREATE TABLE totals (id INTEGER PRIMARY KEY CHECK (id = 1), replay_bytes BIGINT NOT NULL);"
    "INSERT INTO totals SELECT 1, COALESCE(SUM(size), 0) FROM replays;"
    "CREATE TABLE probe (id INTEGER PRIMARY KEY CHECK (id = 1), at BIGINT NOT NULL);"
    "INSERT INTO probe VALUES (1, 0);",
    // 5: the storage shared out. Each replay knows its player, the address
    // that posted it ('' before this step) and whether it holds a board
    // place, so that a full share drops the oldest that hold none first;
    // the totals move to 64 counters that posts update by their run and
    // reads sum, so no post writes a row that every post writes; players
    // are found by their public id
    "ALTER TABLE replays ADD COLUMN token_hash TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE replays ADD COLUMN address TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE replays ADD COLUMN placed BOOLEAN NOT NULL DEFAULT FALSE;"
    "UPDATE replays SET token_hash = r.token_hash FROM runs r WHERE r.id = replays.run_id;"
    "UPDATE replays SET placed = TRUE WHERE run_id IN (SELECT run_id FROM bests);"
    "CREATE INDEX replays_player ON replays(token_hash, run_id);"
    "CREATE INDEX replays_address ON replays(address, run_id);"
    "CREATE INDEX replays_placeless ON replays(run_id) WHERE NOT placed;"
    "CREATE TABLE storage_shards (shard INTEGER PRIMARY KEY, replay_bytes BIGINT NOT NULL,"
    " placed_bytes BIGINT NOT NULL);"
    "INSERT INTO storage_shards SELECT i, 0, 0 FROM generate_series(0, 63) AS i;"
    "UPDATE storage_shards SET replay_bytes = (SELECT COALESCE(SUM(size), 0) FROM replays),"
    " placed_bytes = (SELECT COALESCE(SUM(size), 0) FROM replays WHERE placed) WHERE shard = 0;"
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
    "CREATE TABLE hidden_runs (run_id BIGINT PRIMARY KEY REFERENCES runs(id),"
    " at BIGINT NOT NULL);"
    "CREATE TABLE banned_players (token_hash TEXT PRIMARY KEY REFERENCES players(token_hash),"
    " at BIGINT NOT NULL);"
    "ALTER TABLE players ADD COLUMN name_fixed INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE moderation_log (id BIGSERIAL PRIMARY KEY, at BIGINT NOT NULL,"
    " moderator TEXT NOT NULL, action TEXT NOT NULL, target TEXT NOT NULL,"
    " detail TEXT NOT NULL, reason TEXT NOT NULL);"
    "CREATE TABLE run_flags (id BIGSERIAL PRIMARY KEY,"
    " run_id BIGINT NOT NULL REFERENCES runs(id), reason TEXT NOT NULL,"
    " open INTEGER NOT NULL DEFAULT 1);"
    "CREATE INDEX run_flags_run ON run_flags(run_id);"
    "CREATE INDEX run_flags_open ON run_flags(open, run_id);",
};
// Posts add to the counter of their run's number.
constexpr std::int64_t kStorageShards = 64;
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
  bool isNull(int row, int c) const { return PQgetisnull(r_, row, c) != 0; }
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

void migrate(PGconn* c, int lastStep) {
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
  for (int step = have + 1; step <= (lastStep > 0 ? lastStep : kLatest); ++step) {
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
  PostgresScoreStore(const std::string& url, int lastStep) : pool_([url] { return connect(url); }) {
    run([lastStep](PGconn* c) {
      migrate(c, lastStep);
      if (lastStep == 0 || lastStep >= 6) giveNamesTheirKeys(c);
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

  // The server's disk is out of sight here: a committed write is the test.
  void probeWrite(std::int64_t /*room*/) override {
    run([](PGconn* c) {
      exec(c, "UPDATE probe SET at = EXTRACT(EPOCH FROM now())::BIGINT WHERE id = 1");
      return 0;
    });
  }

  PostAllowance takePost(const std::string& tokenHash, const std::string& address, std::int64_t now,
                         const PostLimits& limits) override {
    return run([&](PGconn* c) {
      Transaction t(c);
      // One token's posts, and one address's, are counted one at a time,
      // whichever server takes them. Always the token first: no deadlock.
      query(c, "SELECT pg_advisory_xact_lock(1, hashtext($1))", {p(tokenHash)});
      query(c, "SELECT pg_advisory_xact_lock(2, hashtext($1))", {p(address)});
      query(c, "DELETE FROM posts WHERE at <= $1 AND (token_hash = $2 OR address = $3)",
            {p(now - limits.window), p(tokenHash), p(address)});
      PostAllowance a;
      // The count in the window and when its oldest leaves it.
      auto full = [&](const char* sql, const std::string& key, std::int64_t since, int limit,
                      std::int64_t window) {
        Result r = query(c, sql, {p(key), p(since)});
        if (r.i64(0, 0) < limit) return false;
        a.retryAfter = std::max<std::int64_t>(1, r.i64(0, 1) + window - now);
        return true;
      };
      using R = PostAllowance::Refusal;
      const std::int64_t since = now - limits.window;
      if (full("SELECT COUNT(*), COALESCE(MIN(at), 0) FROM posts WHERE token_hash = $1"
               " AND at > $2",
               tokenHash, since, limits.perToken, limits.window)) {
        a.refusal = R::token;
        return a;
      }
      if (full("SELECT COUNT(*), COALESCE(MIN(at), 0) FROM posts WHERE address = $1 AND at > $2",
               address, since, limits.perAddress, limits.window)) {
        a.refusal = R::address;
        return a;
      }
      a.newPlayer =
          query(c, "SELECT 1 FROM tokens_seen WHERE token_hash = $1", {p(tokenHash)}).rows() == 0;
      if (a.newPlayer) {
        if (full("SELECT COUNT(*), COALESCE(MIN(at), 0) FROM tokens_seen WHERE address = $1"
                 " AND at > $2",
                 address, now - limits.newPlayerWindow, limits.newPlayersPerAddress,
                 limits.newPlayerWindow)) {
          a.refusal = R::newPlayers;
          a.newPlayer = false;
          return a;
        }
        query(c, "INSERT INTO tokens_seen (token_hash, address, at) VALUES ($1, $2, $3)",
              {p(tokenHash), p(address), p(now)});
      }
      query(c, "INSERT INTO posts (token_hash, address, at) VALUES ($1, $2, $3)",
            {p(tokenHash), p(address), p(now)});
      t.commit();
      return a;
    });
  }

  void refundPost(const std::string& tokenHash, const std::string& address, std::int64_t at,
                  bool newPlayer) override {
    run([&](PGconn* c) {
      Transaction t(c);
      query(c,
            "DELETE FROM posts WHERE id = (SELECT id FROM posts WHERE token_hash = $1"
            " AND address = $2 AND at = $3 LIMIT 1)",
            {p(tokenHash), p(address), p(at)});
      if (newPlayer)
        query(c, "DELETE FROM tokens_seen WHERE token_hash = $1 AND at = $2",
              {p(tokenHash), p(at)});
      t.commit();
      return 0;
    });
  }

  std::optional<StoredRun> findRun(const std::string& runSeed,
                                   const std::string& replayHash) override {
    return run([&](PGconn* c) { return find(c, runSeed, replayHash); });
  }

  StoredRun insertRun(const NewRun& r, const StorageShares& shares,
                      StoreOutcome& outcome) override {
    const NameKeys keys = nameKeys(r.name);
    return run([&](PGconn* c) -> StoredRun {
      Transaction t(c);
      query(c, kPlayerLock, {p(r.tokenHash)});
      lockName(c, keys);
      refuseBarred(standingIn(c, r.tokenHash, r.player, keys));
      query(c,
            "INSERT INTO players (token_hash, player, name, first_seen, name_key, name_fold_key)"
            " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (token_hash) DO UPDATE SET"
            " name = excluded.name, name_key = excluded.name_key,"
            " name_fold_key = excluded.name_fold_key WHERE players.name_fixed = 0",
            {p(r.tokenHash), p(r.player), p(r.name), p(r.postedAt), p(keys.shape), p(keys.folded)});
      // Two servers may insert the same run at once: the unique seed (and
      // hash) lets one in, and the other reads that run back.
      Result ins = query(
          c,
          "INSERT INTO runs (run_seed, replay_hash, token_hash, mode, score, final_score,"
          " continues, stars, steps, game_version, run_date, posted_at)"
          " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
          " ON CONFLICT DO NOTHING RETURNING id",
          {p(r.runSeed), p(r.replayHash), p(r.tokenHash), p(r.mode), p(r.score), p(r.finalScore),
           p(r.continues), p(r.stars), p(r.steps), p(r.gameVersion), p(r.date), p(r.postedAt)});
      if (ins.rows() != 1) {
        t.commit();  // keeps the name; the run is the one already there
        auto existing = find(c, r.runSeed, r.replayHash);
        if (!existing) throw ScoreStoreError("postgresql: a run vanished while it was stored");
        outcome = StoreOutcome::existing;
        return *existing;
      }
      StoredRun s{ins.i64(0, 0), r.mode, r.score, r.finalScore, r.tokenHash};
      const auto size = static_cast<std::int64_t>(r.replay.size());
      query(c,
            "INSERT INTO replays (run_id, size, bytes, token_hash, address, placed)"
            " VALUES ($1, $2, $3, $4, $5, FALSE)",
            {p(s.id), p(size), Param{r.replay, true}, p(r.tokenHash), p(r.address)});
      for (const std::string& flag : r.flags)
        query(c, "INSERT INTO run_flags (run_id, reason) VALUES ($1, $2)", {p(s.id), p(flag)});
      const std::int64_t placedBefore = sum(c, "token_hash = $1 AND placed", r.tokenHash);
      // A tie keeps the earlier run; the row lock orders a player's runs.
      query(c,
            "INSERT INTO bests (mode, token_hash, run_id, score) VALUES ($1, $2, $3, $4)"
            " ON CONFLICT (mode, token_hash) DO UPDATE SET run_id = excluded.run_id,"
            " score = excluded.score WHERE excluded.score > bests.score",
            {p(r.mode), p(r.tokenHash), p(s.id), p(r.score)});
      query(c,
            "UPDATE replays SET placed = (run_id IN (SELECT run_id FROM bests"
            " WHERE token_hash = $1)) WHERE token_hash = $1",
            {p(r.tokenHash)});
      const std::int64_t placedDelta =
          sum(c, "token_hash = $1 AND placed", r.tokenHash) - placedBefore;
      Result pruned =
          query(c,
                std::string("DELETE FROM replays WHERE token_hash = $1 AND ") + kDroppable +
                    " AND run_id NOT IN (SELECT id FROM runs WHERE token_hash = $1"
                    " ORDER BY id DESC LIMIT $2) RETURNING size",
                {p(r.tokenHash), p(kReplaysKeptPerPlayer)});
      std::int64_t delta = size;
      for (int i = 0; i < pruned.rows(); ++i) delta -= pruned.i64(i, 0);

      // The shares, the player's first: their oldest replays without a
      // place go before anyone else's; a flagged run's stays for a moderator.
      auto trim = [&](const char* owner, const std::string& key, std::int64_t share) {
        const std::string where = std::string(owner) + " = $1";
        const std::int64_t over = sum(c, where, key) - share;
        if (over <= 0) return true;
        const std::int64_t freed = dropPlaceless(c, where + " AND " + kDroppable, &key, over);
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
        const std::int64_t over = totals(c).first + delta - shares.total;
        if (over > 0) {
          const std::int64_t freed = dropPlaceless(c, kDroppable, nullptr, over);
          delta -= freed;
          if (freed < over) {
            outcome = StoreOutcome::full;
            return s;
          }
        }
      }
      query(c,
            "UPDATE storage_shards SET replay_bytes = replay_bytes + $1,"
            " placed_bytes = placed_bytes + $2 WHERE shard = $3",
            {p(delta), p(placedDelta), p(s.id % kStorageShards)});
      t.commit();
      outcome = StoreOutcome::created;
      return s;
    });
  }

  std::int64_t rankOf(const StoredRun& r) override {
    return run([&](PGconn* c) {
      std::int64_t before = countBefore(c, r.mode, {r.score, r.id});
      // A lesser run of a player is ranked as if alone: their best, if
      // ahead of it, is not counted.
      Result own = query(c, "SELECT score, run_id FROM bests WHERE mode = $1 AND token_hash = $2",
                         {p(r.mode), p(r.tokenHash)});
      if (own.rows() == 1 && ahead({own.i64(0, 0), own.i64(0, 1)}, {r.score, r.id})) --before;
      return before + 1;
    });
  }

  std::vector<BoardEntry> board(int mode, int limit, std::int64_t offset) override {
    return run([&](PGconn* c) {
      return entries(query(c,
                           std::string(kBoardColumns) +
                               " WHERE b.mode = $1 ORDER BY b.score DESC, b.run_id ASC"
                               " LIMIT $2 OFFSET $3",
                           {p(mode), p(limit), p(offset)}),
                     offset + 1, 1);
    });
  }

  std::vector<BoardEntry> boardAfter(int mode, int limit, const BoardPosition& from) override {
    return run([&](PGconn* c) {
      Result rows = query(c,
                          std::string(kBoardColumns) +
                              " WHERE b.mode = $1 AND b.score <= $2 AND (b.score < $2 OR"
                              " b.run_id > $3) ORDER BY b.score DESC, b.run_id ASC LIMIT $4",
                          {p(mode), p(from.score), p(from.run), p(limit)});
      return entries(rows, 0, 0);
    });
  }

  std::vector<BoardEntry> boardBefore(int mode, int limit, const BoardPosition& from) override {
    return run([&](PGconn* c) {
      Result rows = query(c,
                          std::string(kBoardColumns) +
                              " WHERE b.mode = $1 AND b.score >= $2 AND (b.score > $2 OR"
                              " b.run_id < $3) ORDER BY b.score ASC, b.run_id DESC LIMIT $4",
                          {p(mode), p(from.score), p(from.run), p(limit)});
      return entries(rows, 0, 0);
    });
  }

  std::int64_t placesBefore(int mode, const BoardPosition& at) override {
    return run([&](PGconn* c) { return countBefore(c, mode, at); });
  }

  std::vector<PlayerBest> bestsOf(const std::string& publicId) override {
    return run([&](PGconn* c) {
      Result res = query(c,
                         "SELECT b.mode, r.id, p.name, p.player, r.score, r.final_score,"
                         " r.continues, r.run_date FROM players p"
                         " JOIN bests b ON b.token_hash = p.token_hash"
                         " JOIN runs r ON r.id = b.run_id WHERE p.player = $1"
                         " ORDER BY b.mode, r.id",
                         {p(publicId)});
      std::vector<PlayerBest> out;
      for (int i = 0; i < res.rows(); ++i) {
        PlayerBest b;
        b.mode = static_cast<int>(res.i64(i, 0));
        b.entry.run = res.i64(i, 1);
        b.entry.name = res.text(i, 2);
        b.entry.player = res.text(i, 3);
        b.entry.score = res.i64(i, 4);
        b.entry.finalScore = res.i64(i, 5);
        b.entry.continues = static_cast<int>(res.i64(i, 6));
        b.entry.date = res.text(i, 7);
        out.push_back(std::move(b));
      }
      return out;
    });
  }

  std::optional<std::string> replay(std::int64_t id, bool& runExists) override {
    return run([&](PGconn* c) -> std::optional<std::string> {
      Result res = query(c,
                         "SELECT p.bytes FROM runs r LEFT JOIN replays p ON p.run_id = r.id"
                         " WHERE r.id = $1",
                         {p(id)}, true);
      runExists = res.rows() == 1;
      if (!runExists || res.isNull(0, 0)) return std::nullopt;
      return res.text(0, 0);
    });
  }

  std::int64_t runCount() override {
    return run([](PGconn* c) { return query(c, "SELECT COUNT(*) FROM runs").i64(0, 0); });
  }

  std::int64_t storedBytes() override {
    return run([](PGconn* c) { return totals(c).first; });
  }

  std::int64_t placedBytes() override {
    return run([](PGconn* c) { return totals(c).second; });
  }

  PlayerStanding standing(const std::string& tokenHash, const std::string& player,
                          const std::string& name) override {
    const NameKeys keys = nameKeys(name);
    return run([&](PGconn* c) { return standingIn(c, tokenHash, player, keys); });
  }

  // --- Moderation ----------------------------------------------------------

  std::vector<PlayerMatch> findPlayers(const std::string& idPrefix) override {
    return run([&](PGconn* c) {
      Result res = query(c,
                         "SELECT p.token_hash, p.player, p.name, b.token_hash IS NOT NULL"
                         " FROM players p LEFT JOIN banned_players b ON b.token_hash = p.token_hash"
                         " WHERE substr(p.token_hash, 1, $2) = $1 ORDER BY p.token_hash LIMIT 10",
                         {p(idPrefix), p(static_cast<std::int64_t>(idPrefix.size()))});
      std::vector<PlayerMatch> out;
      for (int i = 0; i < res.rows(); ++i)
        out.push_back({res.text(i, 0), res.text(i, 1), res.text(i, 2), res.text(i, 3) == "t"});
      return out;
    });
  }

  ModerationOutcome setRunHidden(std::int64_t id, bool hidden,
                                 const ModerationNote& note) override {
    return run([&](PGconn* c) {
      Transaction t(c);
      Result owner = query(c, "SELECT token_hash FROM runs WHERE id = $1", {p(id)});
      if (owner.rows() == 0) return ModerationOutcome::notFound;
      const std::string token = owner.text(0, 0);
      query(c, kPlayerLock, {p(token)});
      Result q = query(c,
                       "SELECT r.mode, r.score, p.player, p.name, h.run_id IS NOT NULL"
                       " FROM runs r JOIN players p ON p.token_hash = r.token_hash"
                       " LEFT JOIN hidden_runs h ON h.run_id = r.id WHERE r.id = $1",
                       {p(id)});
      if ((q.text(0, 4) == "t") == hidden) return ModerationOutcome::unchanged;
      if (hidden)
        query(c, "INSERT INTO hidden_runs (run_id, at) VALUES ($1, $2)", {p(id), p(note.at)});
      else
        query(c, "DELETE FROM hidden_runs WHERE run_id = $1", {p(id)});
      rebuildBests(c, token);
      query(c, "UPDATE run_flags SET open = 0 WHERE run_id = $1", {p(id)});
      logAction(c, note, hidden ? "hide-run" : "unhide-run", "run " + std::to_string(id),
                runDetail(q.text(0, 2), q.text(0, 3), static_cast<int>(q.i64(0, 0)), q.i64(0, 1)));
      t.commit();
      return ModerationOutcome::done;
    });
  }

  ModerationOutcome setPlayerBanned(const std::string& tokenHash, bool banned,
                                    const ModerationNote& note) override {
    return run([&](PGconn* c) {
      Transaction t(c);
      query(c, kPlayerLock, {p(tokenHash)});
      Result q = query(c,
                       "SELECT p.player, p.name, b.token_hash IS NOT NULL FROM players p"
                       " LEFT JOIN banned_players b ON b.token_hash = p.token_hash"
                       " WHERE p.token_hash = $1",
                       {p(tokenHash)});
      if (q.rows() == 0) return ModerationOutcome::notFound;
      if ((q.text(0, 2) == "t") == banned) return ModerationOutcome::unchanged;
      if (banned) {
        query(c, "INSERT INTO banned_players (token_hash, at) VALUES ($1, $2)",
              {p(tokenHash), p(note.at)});
        query(c,
              "UPDATE run_flags SET open = 0 WHERE run_id IN"
              " (SELECT id FROM runs WHERE token_hash = $1)",
              {p(tokenHash)});
      } else {
        query(c, "DELETE FROM banned_players WHERE token_hash = $1", {p(tokenHash)});
      }
      rebuildBests(c, tokenHash);
      logAction(c, note, banned ? "ban-player" : "unban-player", "player " + q.text(0, 0),
                quoted(q.text(0, 1)));
      t.commit();
      return ModerationOutcome::done;
    });
  }

  ModerationOutcome renamePlayer(const std::string& tokenHash, const std::string& name,
                                 const ModerationNote& note) override {
    const NameKeys keys = nameKeys(name);
    return run([&](PGconn* c) {
      Transaction t(c);
      query(c, kPlayerLock, {p(tokenHash)});
      lockName(c, keys);
      Result q = query(c, "SELECT player, name, name_fixed FROM players WHERE token_hash = $1",
                       {p(tokenHash)});
      if (q.rows() == 0) return ModerationOutcome::notFound;
      const std::string old = q.text(0, 1);
      if (q.i64(0, 2) != 0 && old == name) return ModerationOutcome::unchanged;
      if (query(c,
                "SELECT 1 FROM players WHERE (name_key = $1 OR name_fold_key = $2)"
                " AND token_hash <> $3 LIMIT 1",
                {p(keys.shape), p(keys.folded), p(tokenHash)})
              .rows() > 0)
        return ModerationOutcome::nameTaken;
      query(c,
            "UPDATE players SET name = $1, name_key = $2, name_fold_key = $3, name_fixed = 1"
            " WHERE token_hash = $4",
            {p(name), p(keys.shape), p(keys.folded), p(tokenHash)});
      logAction(c, note, "rename-player", "player " + q.text(0, 0),
                quoted(old) + " to " + quoted(name));
      t.commit();
      return ModerationOutcome::done;
    });
  }

  ModerationOutcome clearFlags(std::int64_t id, const ModerationNote& note) override {
    return run([&](PGconn* c) {
      Transaction t(c);
      Result q = query(c,
                       "SELECT p.player, p.name, r.mode, r.score,"
                       " (SELECT COUNT(*) FROM run_flags f WHERE f.run_id = r.id AND f.open = 1)"
                       " FROM runs r JOIN players p ON p.token_hash = r.token_hash"
                       " WHERE r.id = $1 FOR UPDATE OF r",
                       {p(id)});
      if (q.rows() == 0) return ModerationOutcome::notFound;
      if (q.i64(0, 4) == 0) return ModerationOutcome::unchanged;
      query(c, "UPDATE run_flags SET open = 0 WHERE run_id = $1", {p(id)});
      logAction(c, note, "clear-flags", "run " + std::to_string(id),
                runDetail(q.text(0, 0), q.text(0, 1), static_cast<int>(q.i64(0, 2)), q.i64(0, 3)));
      t.commit();
      return ModerationOutcome::done;
    });
  }

  std::vector<FlaggedRun> flaggedRuns() override {
    return run([](PGconn* c) {
      Result res = query(c,
                         "SELECT r.id, r.mode, r.score, p.player, p.name, r.run_date, f.reason"
                         " FROM run_flags f JOIN runs r ON r.id = f.run_id"
                         " JOIN players p ON p.token_hash = r.token_hash WHERE f.open = 1"
                         " ORDER BY r.id, f.id");
      std::vector<FlaggedRun> out;
      for (int i = 0; i < res.rows(); ++i) {
        if (out.empty() || out.back().run != res.i64(i, 0))
          out.push_back({res.i64(i, 0),
                         static_cast<int>(res.i64(i, 1)),
                         res.i64(i, 2),
                         res.text(i, 3),
                         res.text(i, 4),
                         res.text(i, 5),
                         {}});
        out.back().reasons.push_back(res.text(i, 6));
      }
      return out;
    });
  }

  std::vector<ModerationEntry> moderationLog() override {
    return run([](PGconn* c) {
      Result res = query(c,
                         "SELECT at, moderator, action, target, detail, reason"
                         " FROM moderation_log ORDER BY id");
      std::vector<ModerationEntry> out;
      for (int i = 0; i < res.rows(); ++i)
        out.push_back({res.i64(i, 0), res.text(i, 1), res.text(i, 2), res.text(i, 3),
                       res.text(i, 4), res.text(i, 5)});
      return out;
    });
  }

 private:
  // What a share may drop of the replays: those that hold no place and
  // wait for no moderator (a flagged run not acted on yet keeps its
  // replay, so a moderator can watch it).
  static constexpr const char* kDroppable =
      "NOT placed AND NOT EXISTS (SELECT 1 FROM run_flags f"
      " WHERE f.run_id = replays.run_id AND f.open = 1)";

  static constexpr const char* kBoardColumns =
      "SELECT r.id, p.name, p.player, r.score, r.final_score, r.continues, r.run_date"
      " FROM bests b JOIN runs r ON r.id = b.run_id JOIN players p ON p.token_hash = b.token_hash";

  // All the replays' bytes, and those of the ones that hold a place.
  static std::pair<std::int64_t, std::int64_t> totals(PGconn* c) {
    Result r = query(c,
                     "SELECT COALESCE(SUM(replay_bytes), 0), COALESCE(SUM(placed_bytes), 0)"
                     " FROM storage_shards");
    return {r.i64(0, 0), r.i64(0, 1)};
  }

  // The bytes of the replays `where` picks ($1 bound to `key`).
  static std::int64_t sum(PGconn* c, const std::string& where, const std::string& key) {
    return query(c, "SELECT COALESCE(SUM(size), 0) FROM replays WHERE " + where, {p(key)})
        .i64(0, 0);
  }

  // Deletes the oldest replays `where` picks until `bytes` are freed (or
  // there are none left); gives the bytes freed. Rows another post is
  // deleting at the same time are left to it.
  static std::int64_t dropPlaceless(PGconn* c, const std::string& where, const std::string* key,
                                    std::int64_t bytes) {
    std::int64_t freed = 0;
    while (freed < bytes) {
      Result rows = query(c,
                          "SELECT run_id, size FROM replays WHERE " + where +
                              " ORDER BY run_id LIMIT 256 FOR UPDATE SKIP LOCKED",
                          key ? std::vector<Param>{p(*key)} : std::vector<Param>{});
      std::string ids = "{";
      int n = 0;
      for (; n < rows.rows() && freed < bytes; ++n) {
        if (n) ids += ',';
        ids += std::to_string(rows.i64(n, 0));
        freed += rows.i64(n, 1);
      }
      if (n == 0) break;
      query(c, "DELETE FROM replays WHERE run_id = ANY($1::BIGINT[])", {p(ids + "}")});
    }
    return freed;
  }

  // Whether `a` comes before `b` on a board.
  static bool ahead(const BoardPosition& a, const BoardPosition& b) {
    return a.score > b.score || (a.score == b.score && a.run < b.run);
  }

  // The places before `at`: two ranges of the board's index, counted
  // there without reading a run.
  static std::int64_t countBefore(PGconn* c, int mode, const BoardPosition& at) {
    return query(c,
                 "SELECT (SELECT COUNT(*) FROM bests WHERE mode = $1 AND score > $2) +"
                 " (SELECT COUNT(*) FROM bests WHERE mode = $1 AND score = $2 AND run_id < $3)",
                 {p(mode), p(at.score), p(at.run)})
        .i64(0, 0);
  }

  // Board rows as read with kBoardColumns, ranked from `first` by `step`.
  static std::vector<BoardEntry> entries(const Result& res, std::int64_t first, int step) {
    std::vector<BoardEntry> out;
    for (int i = 0; i < res.rows(); ++i) {
      BoardEntry e;
      e.rank = first + step * static_cast<std::int64_t>(i);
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
  }

  static void lockName(PGconn* c, const NameKeys& keys) {
    query(c, kShapeLock, {p(keys.shape)});
    query(c, kFoldedLock, {p(keys.folded)});
  }

  // What the name rule says of the player's post (PlayerStanding).
  static PlayerStanding standingIn(PGconn* c, const std::string& tokenHash,
                                   const std::string& player, const NameKeys& keys) {
    PlayerStanding st;
    Result me = query(c,
                      "SELECT COALESCE(p.name_key, ''), COALESCE(p.name_fold_key, ''),"
                      " p.name_fixed, b.token_hash IS NOT NULL FROM players p"
                      " LEFT JOIN banned_players b ON b.token_hash = p.token_hash"
                      " WHERE p.token_hash = $1",
                      {p(tokenHash)});
    bool fixed = false, own = false;
    if (me.rows() == 1) {
      own = me.text(0, 0) == keys.shape || me.text(0, 1) == keys.folded;
      fixed = me.i64(0, 2) != 0;
      st.banned = me.text(0, 3) == "t";
    }
    if (fixed || own || defaultNameKeys(keys, player)) return st;
    st.nameTaken = query(c,
                         "SELECT 1 FROM players WHERE (name_key = $1 OR name_fold_key = $2)"
                         " AND token_hash <> $3 LIMIT 1",
                         {p(keys.shape), p(keys.folded), p(tokenHash)})
                       .rows() > 0;
    return st;
  }

  // The names stored before they had keys get theirs (at each start; once
  // all have them, this finds none). Servers starting at once give the
  // same keys.
  static void giveNamesTheirKeys(PGconn* c) {
    for (;;) {
      Result batch =
          query(c, "SELECT token_hash, name FROM players WHERE name_key IS NULL LIMIT 500");
      if (batch.rows() == 0) return;
      Transaction t(c);
      for (int i = 0; i < batch.rows(); ++i) {
        const NameKeys keys = nameKeys(batch.text(i, 1));
        query(c, "UPDATE players SET name_key = $1, name_fold_key = $2 WHERE token_hash = $3",
              {p(keys.shape), p(keys.folded), p(batch.text(i, 0))});
      }
      t.commit();
    }
  }

  // The player's places again: in each mode their best run that is not
  // hidden, none at all while they are banned. Their replays are marked
  // again with them, and the bytes that gained or lost a place move in the
  // storage counters, so that a squeeze drops what holds no place now.
  static void rebuildBests(PGconn* c, const std::string& tokenHash) {
    const std::int64_t placedBefore = sum(c, "token_hash = $1 AND placed", tokenHash);
    query(c, "DELETE FROM bests WHERE token_hash = $1", {p(tokenHash)});
    query(c,
          "INSERT INTO bests (mode, token_hash, run_id, score)"
          " SELECT mode, token_hash, id, score FROM (SELECT mode, token_hash, id, score,"
          " ROW_NUMBER() OVER (PARTITION BY mode ORDER BY score DESC, id ASC) AS pr"
          " FROM runs r WHERE token_hash = $1"
          " AND NOT EXISTS (SELECT 1 FROM hidden_runs h WHERE h.run_id = r.id)) AS ranked"
          " WHERE pr = 1 AND NOT EXISTS (SELECT 1 FROM banned_players WHERE token_hash = $1)",
          {p(tokenHash)});
    query(c,
          "UPDATE replays SET placed = (run_id IN (SELECT run_id FROM bests"
          " WHERE token_hash = $1)) WHERE token_hash = $1",
          {p(tokenHash)});
    const std::int64_t moved = sum(c, "token_hash = $1 AND placed", tokenHash) - placedBefore;
    // Any counter will do, as reads sum them all: moderators act seldom.
    if (moved != 0)
      query(c, "UPDATE storage_shards SET placed_bytes = placed_bytes + $1 WHERE shard = 0",
            {p(moved)});
  }

  static void logAction(PGconn* c, const ModerationNote& note, const std::string& action,
                        const std::string& target, const std::string& detail) {
    query(c,
          "INSERT INTO moderation_log (at, moderator, action, target, detail, reason)"
          " VALUES ($1, $2, $3, $4, $5, $6)",
          {p(note.at), p(note.moderator), p(action), p(target), p(detail), p(note.reason)});
  }

  static std::optional<StoredRun> find(PGconn* c, const std::string& runSeed,
                                       const std::string& replayHash) {
    Result res = query(c,
                       "SELECT id, mode, score, final_score, token_hash FROM runs"
                       " WHERE run_seed = $1 OR replay_hash = $2 ORDER BY id LIMIT 1",
                       {p(runSeed), p(replayHash)});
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

std::unique_ptr<ScoreStore> openPostgresScoreStore(const std::string& url, int lastStep) {
  return std::make_unique<PostgresScoreStore>(url, lastStep);
}

}  // namespace zel
