// The score store's schema: one numbered step each, side by side in
// SQLite's words and PostgreSQL's, so that a step is written (and read)
// once for both; how the steps are applied and recorded; and what a store
// does when it opens.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "server/score_names.h"
#include "server/score_store_base.h"

namespace zel::store {

namespace {

// One statement (or several) in each database's words.
struct Words {
  const char* sqlite;
  const char* postgres;

  const char* of(Backend b) const { return b == Backend::sqlite ? sqlite : postgres; }
};

// The schema, one numbered step each; a step never changes once released.
const Words kSteps[] = {
    // 1: players and their runs
    {"CREATE TABLE players (token_hash TEXT PRIMARY KEY, player TEXT NOT NULL,"
     " name TEXT NOT NULL, first_seen INTEGER NOT NULL);"
     "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT,"
     " replay_hash TEXT NOT NULL UNIQUE,"
     " token_hash TEXT NOT NULL REFERENCES players(token_hash),"
     " mode INTEGER NOT NULL, score INTEGER NOT NULL, final_score INTEGER NOT NULL,"
     " continues INTEGER NOT NULL, stars INTEGER NOT NULL, steps INTEGER NOT NULL,"
     " game_version TEXT NOT NULL, run_date TEXT NOT NULL, posted_at INTEGER NOT NULL,"
     " replay BLOB NOT NULL);"
     "CREATE INDEX runs_board ON runs(mode, token_hash, score DESC, id);",
     //
     "CREATE TABLE players (token_hash TEXT PRIMARY KEY, player TEXT NOT NULL,"
     " name TEXT NOT NULL, first_seen BIGINT NOT NULL);"
     "CREATE TABLE runs (id BIGSERIAL PRIMARY KEY,"
     " replay_hash TEXT NOT NULL UNIQUE,"
     " token_hash TEXT NOT NULL REFERENCES players(token_hash),"
     " mode INTEGER NOT NULL, score BIGINT NOT NULL, final_score BIGINT NOT NULL,"
     " continues INTEGER NOT NULL, stars BIGINT NOT NULL, steps BIGINT NOT NULL,"
     " game_version TEXT NOT NULL, run_date TEXT NOT NULL, posted_at BIGINT NOT NULL,"
     " replay BYTEA NOT NULL);"
     "CREATE INDEX runs_board ON runs(mode, token_hash, score DESC, id);"},
    // 2: the hourly allowance of posts per token
    {"CREATE TABLE posts (token_hash TEXT NOT NULL, at INTEGER NOT NULL);"
     "CREATE INDEX posts_token ON posts(token_hash, at);",
     //
     "CREATE TABLE posts (id BIGSERIAL PRIMARY KEY, token_hash TEXT NOT NULL, at BIGINT NOT NULL);"
     "CREATE INDEX posts_token ON posts(token_hash, at);"},
    // 3: each player's best run per mode, kept as runs arrive, so a board or
    // a rank reads an index instead of ranking every run
    {"CREATE TABLE bests (mode INTEGER NOT NULL, token_hash TEXT NOT NULL,"
     " run_id INTEGER NOT NULL REFERENCES runs(id), score INTEGER NOT NULL,"
     " PRIMARY KEY (mode, token_hash));"
     "CREATE INDEX bests_board ON bests(mode, score DESC, run_id);"
     "INSERT INTO bests (mode, token_hash, run_id, score)"
     " SELECT mode, token_hash, id, score FROM (SELECT mode, token_hash, id, score,"
     " ROW_NUMBER() OVER (PARTITION BY mode, token_hash ORDER BY score DESC, id ASC) AS pr"
     " FROM runs) AS ranked WHERE pr = 1;",
     //
     "CREATE TABLE bests (mode INTEGER NOT NULL, token_hash TEXT NOT NULL,"
     " run_id BIGINT NOT NULL REFERENCES runs(id), score BIGINT NOT NULL,"
     " PRIMARY KEY (mode, token_hash));"
     "CREATE INDEX bests_board ON bests(mode, score DESC, run_id);"
     "INSERT INTO bests (mode, token_hash, run_id, score)"
     " SELECT mode, token_hash, id, score FROM (SELECT mode, token_hash, id, score,"
     " ROW_NUMBER() OVER (PARTITION BY mode, token_hash ORDER BY score DESC, id ASC) AS pr"
     " FROM runs) AS ranked WHERE pr = 1;"},
    // 4: a run is its seed, whatever its bytes; replays apart from their
    // rows, so one can be deleted while its run stays; the allowances per
    // address and the storage total, for every instance to share; the
    // board's date is when the server took the run, never the file's claim
    {"CREATE TABLE replays (run_id INTEGER PRIMARY KEY REFERENCES runs(id),"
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
     //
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
     "INSERT INTO probe VALUES (1, 0);"},
    // 5: the storage shared out. Each replay knows its player, the address
    // that posted it ('' before this step) and whether it holds a board
    // place, so that a full share drops the oldest that hold none first;
    // the totals move to 64 counters that posts update by their run and
    // reads sum, so no post writes a row that every post writes; players
    // are found by their public id
    {"ALTER TABLE replays ADD COLUMN token_hash TEXT NOT NULL DEFAULT '';"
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
     //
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
     "CREATE INDEX players_player ON players(player);"},
    // 6: what each player's name looks like (score_names.h), so that nobody
    // takes a name that passes for another's; the names stored before are
    // given theirs when the store opens
    {"ALTER TABLE players ADD COLUMN name_key TEXT;"
     "ALTER TABLE players ADD COLUMN name_fold_key TEXT;"
     "CREATE INDEX players_name_key ON players(name_key);"
     "CREATE INDEX players_name_fold_key ON players(name_fold_key);",
     //
     "ALTER TABLE players ADD COLUMN name_key TEXT;"
     "ALTER TABLE players ADD COLUMN name_fold_key TEXT;"
     "CREATE INDEX players_name_key ON players(name_key);"
     "CREATE INDEX players_name_fold_key ON players(name_fold_key);"},
    // 7: moderation: hidden runs, banned players, names a moderator fixed,
    // the log of every action, and the runs flagged for a look
    {"CREATE TABLE hidden_runs (run_id INTEGER PRIMARY KEY REFERENCES runs(id),"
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
     //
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
     "CREATE INDEX run_flags_open ON run_flags(open, run_id);"},
};
constexpr int kLatest = static_cast<int>(std::size(kSteps));

// The record of the steps applied, and of one step when it is.
const Words kStepsTable = {
    "CREATE TABLE IF NOT EXISTS schema_steps (step INTEGER PRIMARY KEY,"
    " applied_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS schema_steps (step INTEGER PRIMARY KEY,"
    " applied_at BIGINT NOT NULL)"};
const Words kStepApplied = {
    "INSERT INTO schema_steps (step, applied_at) VALUES ($1, strftime('%s','now'))",
    "INSERT INTO schema_steps (step, applied_at) VALUES ($1,"
    " EXTRACT(EPOCH FROM now())::BIGINT)"};

}  // namespace

void SqlScoreStore::migrate(Sql& sql, int lastStep) {
  const Backend backend = sql.dialect().backend;
  Transaction t(sql);
  // Any number of servers start at once on one database: the first to take
  // this lock migrates, the others then find nothing left to do.
  sql.lock(Lock::migration);
  sql.exec(kStepsTable.of(backend));
  int have = 0;
  {
    Rows s = sql.query("SELECT COALESCE(MAX(step), 0) FROM schema_steps");
    if (s.next()) have = static_cast<int>(s.i64(0));
  }
  if (have > kLatest)
    throw ScoreStoreError("the database has schema step " + std::to_string(have) +
                          ", newer than this server's " + std::to_string(kLatest));
  for (int step = have + 1; step <= (lastStep > 0 ? lastStep : kLatest); ++step) {
    sql.exec(kSteps[step - 1].of(backend));
    sql.query(kStepApplied.of(backend), {step});
  }
  t.commit();
}

// The names stored before they had keys get theirs (at each start; once
// all have them, this finds none). Servers starting at once give the same
// keys.
void SqlScoreStore::giveNamesTheirKeys(Sql& sql) {
  for (;;) {
    std::vector<std::pair<std::string, std::string>> batch;
    {
      Rows s = sql.query("SELECT token_hash, name FROM players WHERE name_key IS NULL LIMIT 500");
      while (s.next()) batch.emplace_back(s.text(0), s.text(1));
    }
    if (batch.empty()) return;
    Transaction t(sql);
    for (const auto& [token, name] : batch) {
      const NameKeys keys = nameKeys(name);
      sql.query("UPDATE players SET name_key = $1, name_fold_key = $2 WHERE token_hash = $3",
                {keys.shape, keys.folded, token});
    }
    t.commit();
  }
}

void SqlScoreStore::open(int lastStep) {
  write([lastStep](Sql& sql) {
    migrate(sql, lastStep);
    if (lastStep == 0 || lastStep >= 6) giveNamesTheirKeys(sql);
    return 0;
  });
}

int SqlScoreStore::schemaVersion() {
  return read([](Sql& sql) {
    Rows s = sql.query("SELECT COALESCE(MAX(step), 0) FROM schema_steps");
    s.next();
    return static_cast<int>(s.i64(0));
  });
}

void SqlScoreStore::ping() {
  read([](Sql& sql) {
    sql.exec("SELECT 1");
    return 0;
  });
}

}  // namespace zel::store
