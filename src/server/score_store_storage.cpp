// What the kept replays take: the counters posts add their bytes to (summed
// when read, so that no post writes a row every post writes), a player's
// replays beyond their newest that hold no place, and the shares a new run
// must fit, which drop the oldest replays holding no place first.
#include <string>
#include <vector>

#include "server/score_store_base.h"

namespace zel::store {

// What a share may drop of the replays: those that hold no place and
// wait for no moderator (a flagged run not acted on yet keeps its
// replay, so a moderator can watch it).
std::string SqlScoreStore::droppable(const Dialect& d) {
  return std::string(d.placeless) +
         " AND NOT EXISTS (SELECT 1 FROM run_flags f"
         " WHERE f.run_id = replays.run_id AND f.open = 1)";
}

// All the replays' bytes, and those of the ones that hold a place.
std::pair<std::int64_t, std::int64_t> SqlScoreStore::totals(Sql& sql) {
  Rows s = sql.query(
      "SELECT COALESCE(SUM(replay_bytes), 0), COALESCE(SUM(placed_bytes), 0)"
      " FROM storage_shards");
  if (!s.next()) sql.fail("no storage total");
  return {s.i64(0), s.i64(1)};
}

// The bytes of the replays `where` picks ($1 bound to `key`).
std::int64_t SqlScoreStore::sum(Sql& sql, const std::string& where, const std::string& key) {
  Rows s = sql.query("SELECT COALESCE(SUM(size), 0) FROM replays WHERE " + where, {key});
  s.next();
  return s.i64(0);
}

// The bytes of the player's replays that hold a place.
std::int64_t SqlScoreStore::placedOf(Sql& sql, const std::string& tokenHash) {
  return sum(sql, "token_hash = $1 AND " + std::string(sql.dialect().placed), tokenHash);
}

// Deletes the oldest replays `where` picks until `bytes` are freed (or
// there are none left); gives the bytes freed. Rows another post is
// deleting at the same time are left to it.
std::int64_t SqlScoreStore::dropPlaceless(Sql& sql, const std::string& where,
                                          const std::string* key, std::int64_t bytes) {
  const Dialect& d = sql.dialect();
  const std::string pick =
      "SELECT run_id, size FROM replays WHERE " + where + " ORDER BY run_id LIMIT 256" + d.lockRows;
  std::int64_t freed = 0;
  while (freed < bytes) {
    std::vector<std::int64_t> ids;
    {
      Rows s = key ? sql.query(pick, {*key}) : sql.query(pick);
      while (freed < bytes && s.next()) {
        ids.push_back(s.i64(0));
        freed += s.i64(1);
      }
    }
    if (ids.empty()) break;
    if (d.idArrays) {
      std::string list = "{";
      for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + std::to_string(ids[i]);
      sql.query("DELETE FROM replays WHERE run_id = ANY($1::BIGINT[])", {list + "}"});
    } else {
      for (std::int64_t id : ids) sql.query("DELETE FROM replays WHERE run_id = $1", {id});
    }
  }
  return freed;
}

// Deletes the replays of the player's runs that hold no place, are not
// among their kReplaysKeptPerPlayer newest and wait for no moderator;
// gives the bytes freed.
std::int64_t SqlScoreStore::prune(Sql& sql, const std::string& tokenHash) {
  Rows pruned =
      sql.query("DELETE FROM replays WHERE token_hash = $1 AND " + droppable(sql.dialect()) +
                    " AND run_id NOT IN (SELECT id FROM runs WHERE token_hash = $1"
                    " ORDER BY id DESC LIMIT $2) RETURNING size",
                {tokenHash, kReplaysKeptPerPlayer});
  std::int64_t freed = 0;
  while (pruned.next()) freed += pruned.i64(0);
  return freed;
}

// Whether the storage has room for the new run `r`, whose replays add
// `delta` bytes (less what is dropped here to make room).
StoreOutcome SqlScoreStore::fitShares(Sql& sql, const NewRun& r, const StorageShares& shares,
                                      std::int64_t& delta) {
  const std::string dropFirst = droppable(sql.dialect());
  // The shares, the player's first: their oldest replays without a
  // place go before anyone else's; a flagged run's stays for a moderator.
  auto trim = [&](const char* owner, const std::string& key, std::int64_t share) {
    const std::string where = std::string(owner) + " = $1";
    const std::int64_t over = sum(sql, where, key) - share;
    if (over <= 0) return true;
    const std::int64_t freed = dropPlaceless(sql, where + " AND " + dropFirst, &key, over);
    delta -= freed;
    return freed >= over;
  };
  if (!trim("token_hash", r.tokenHash, shares.perPlayer)) return StoreOutcome::playerShare;
  if (!r.address.empty() && !trim("address", r.address, shares.perAddress))
    return StoreOutcome::addressShare;
  if (shares.total != StorageShares::kNone) {
    const std::int64_t over = totals(sql).first + delta - shares.total;
    if (over > 0) {
      const std::int64_t freed = dropPlaceless(sql, dropFirst, nullptr, over);
      delta -= freed;
      if (freed < over) return StoreOutcome::full;
    }
  }
  return StoreOutcome::created;
}

// Adds to the counter of the run's number.
void SqlScoreStore::count(Sql& sql, std::int64_t run, std::int64_t bytes, std::int64_t placed) {
  sql.query(
      "UPDATE storage_shards SET replay_bytes = replay_bytes + $1,"
      " placed_bytes = placed_bytes + $2 WHERE shard = $3",
      {bytes, placed, run % kStorageShards});
}

std::int64_t SqlScoreStore::storedBytes() {
  return read([](Sql& sql) { return totals(sql).first; });
}

std::int64_t SqlScoreStore::placedBytes() {
  return read([](Sql& sql) { return totals(sql).second; });
}

}  // namespace zel::store
