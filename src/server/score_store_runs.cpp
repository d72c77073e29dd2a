// A verified run into the store: its player's row and name (checked
// against the names others hold), the run, its replay and flags, and its
// player's best, in one transaction; and a run found again by its seed.
// What the replay may take of the storage is score_store_storage.cpp's.
#include <string>

#include "server/score_store_base.h"

namespace zel::store {

std::optional<StoredRun> SqlScoreStore::findRun(const std::string& runSeed,
                                                const std::string& replayHash) {
  return read([&](Sql& sql) { return find(sql, runSeed, replayHash); });
}

StoredRun SqlScoreStore::insertRun(const NewRun& r, const StorageShares& shares,
                                   StoreOutcome& outcome) {
  const NameKeys keys = nameKeys(r.name);
  return write([&](Sql& sql) -> StoredRun {
    const Dialect& d = sql.dialect();
    Transaction t(sql);
    sql.lock(Lock::player, r.tokenHash);
    lockName(sql, keys);
    refuseBarred(standingIn(sql, r.tokenHash, r.player, keys));
    // Where writers take turns, a run already there is found before
    // anything is written: nothing changes.
    if (d.writersTakeTurns) {
      if (auto existing = find(sql, r.runSeed, r.replayHash)) {
        outcome = StoreOutcome::existing;
        return *existing;
      }
    }
    sql.query(
        "INSERT INTO players (token_hash, player, name, first_seen, name_key, name_fold_key)"
        " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (token_hash) DO UPDATE SET"
        " name = excluded.name, name_key = excluded.name_key,"
        " name_fold_key = excluded.name_fold_key WHERE players.name_fixed = 0",
        {r.tokenHash, r.player, r.name, r.postedAt, keys.shape, keys.folded});
    // Where they do not, two servers may insert the same run at once: the
    // unique seed (and hash) lets one in, and the other reads that run back.
    Rows ins = sql.query(
        "INSERT INTO runs (run_seed, replay_hash, token_hash, mode, score, final_score,"
        " continues, stars, steps, game_version, run_date, posted_at)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)" +
            std::string(d.runExists) + " RETURNING id",
        {r.runSeed, r.replayHash, r.tokenHash, r.mode, r.score, r.finalScore, r.continues, r.stars,
         r.steps, r.gameVersion, r.date, r.postedAt});
    if (!ins.next()) {
      if (d.writersTakeTurns) sql.fail("insert returned no id");
      t.commit();  // keeps the name; the run is the one already there
      auto existing = find(sql, r.runSeed, r.replayHash);
      if (!existing) sql.fail("a run vanished while it was stored");
      outcome = StoreOutcome::existing;
      return *existing;
    }
    StoredRun s{ins.i64(0), r.mode, r.score, r.finalScore, r.tokenHash};
    while (ins.next()) {
    }
    const auto size = static_cast<std::int64_t>(r.replay.size());
    sql.query(
        "INSERT INTO replays (run_id, size, bytes, token_hash, address, placed)"
        " VALUES ($1, $2, $3, $4, $5, " +
            std::string(d.notPlaced) + ")",
        {s.id, size, Arg::bytes(r.replay), r.tokenHash, r.address});
    for (const std::string& flag : r.flags)
      sql.query("INSERT INTO run_flags (run_id, reason) VALUES ($1, $2)", {s.id, flag});
    const std::int64_t placedBefore = placedOf(sql, r.tokenHash);
    // A tie keeps the earlier run; in PostgreSQL the row lock orders a
    // player's runs.
    sql.query(
        "INSERT INTO bests (mode, token_hash, run_id, score) VALUES ($1, $2, $3, $4)"
        " ON CONFLICT (mode, token_hash) DO UPDATE SET run_id = excluded.run_id,"
        " score = excluded.score WHERE excluded.score > bests.score",
        {r.mode, r.tokenHash, s.id, r.score});
    sql.query(
        "UPDATE replays SET placed = (run_id IN (SELECT run_id FROM bests"
        " WHERE token_hash = $1)) WHERE token_hash = $1",
        {r.tokenHash});
    const std::int64_t placedDelta = placedOf(sql, r.tokenHash) - placedBefore;
    std::int64_t delta = size - prune(sql, r.tokenHash);
    const StoreOutcome fit = fitShares(sql, r, shares, delta);
    if (fit != StoreOutcome::created) {
      outcome = fit;
      return s;
    }
    count(sql, s.id, delta, placedDelta);
    t.commit();
    outcome = StoreOutcome::created;
    return s;
  });
}

PlayerStanding SqlScoreStore::standing(const std::string& tokenHash, const std::string& player,
                                       const std::string& name) {
  const NameKeys keys = nameKeys(name);
  return read([&](Sql& sql) { return standingIn(sql, tokenHash, player, keys); });
}

std::optional<StoredRun> SqlScoreStore::find(Sql& sql, const std::string& runSeed,
                                             const std::string& replayHash) {
  Rows s = sql.query(
      "SELECT id, mode, score, final_score, token_hash FROM runs"
      " WHERE run_seed = $1 OR replay_hash = $2 ORDER BY id LIMIT 1",
      {runSeed, replayHash});
  if (!s.next()) return std::nullopt;
  return StoredRun{s.i64(0), static_cast<int>(s.i64(1)), s.i64(2), s.i64(3), s.text(4)};
}

void SqlScoreStore::lockName(Sql& sql, const NameKeys& keys) {
  sql.lock(Lock::nameShape, keys.shape);
  sql.lock(Lock::nameFolded, keys.folded);
}

// What the name rule says of the player's post (PlayerStanding).
PlayerStanding SqlScoreStore::standingIn(Sql& sql, const std::string& tokenHash,
                                         const std::string& player, const NameKeys& keys) {
  PlayerStanding st;
  bool fixed = false, own = false;
  {
    Rows me = sql.query(
        "SELECT COALESCE(p.name_key, ''), COALESCE(p.name_fold_key, ''),"
        " p.name_fixed, b.token_hash IS NOT NULL FROM players p"
        " LEFT JOIN banned_players b ON b.token_hash = p.token_hash"
        " WHERE p.token_hash = $1",
        {tokenHash});
    if (me.next()) {
      own = me.text(0) == keys.shape || me.text(1) == keys.folded;
      fixed = me.i64(2) != 0;
      st.banned = me.flag(3);
    }
  }
  if (fixed || own || defaultNameKeys(keys, player)) return st;
  st.nameTaken = sql.query(
                        "SELECT 1 FROM players WHERE (name_key = $1 OR name_fold_key = $2)"
                        " AND token_hash <> $3 LIMIT 1",
                        {keys.shape, keys.folded, tokenHash})
                     .next();
  return st;
}

}  // namespace zel::store
