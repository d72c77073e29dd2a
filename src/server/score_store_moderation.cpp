// What moderators do through zelvoro-score-admin: hide a run, ban a player,
// fix a name, clear a run's flags, each logged with its note in the same
// transaction and shown on the boards at once (the player's places are
// rebuilt); and the lists they look at (players by id, flagged runs, the
// log).
#include <string>
#include <vector>

#include "server/score_store_base.h"

namespace zel::store {

// Applies moderators' decisions to the score tables and reads back what they look at. A change
// runs in one write transaction: it reads the present state, returns early if the target does not
// exist or is already as asked, and otherwise writes, logs and commits. Hiding and banning only
// record a fact in a side table; rebuildBests then derives the player's places from those tables,
// so it has to come after that write. Changes to a player's places or name hold the player's lock,
// which insertRun takes too. The lists are plain reads.
std::vector<PlayerMatch> SqlScoreStore::findPlayers(const std::string& idPrefix) {
  return read([&](Sql& sql) {
    // Comparing with substr rather than LIKE keeps % and _ in the prefix literal. At most ten
    // players come back, with no sign that more matched.
    Rows s = sql.query(
        "SELECT p.token_hash, p.player, p.name, b.token_hash IS NOT NULL"
        " FROM players p LEFT JOIN banned_players b ON b.token_hash = p.token_hash"
        " WHERE substr(p.token_hash, 1, $2) = $1 ORDER BY p.token_hash LIMIT 10",
        {idPrefix, static_cast<std::int64_t>(idPrefix.size())});
    std::vector<PlayerMatch> out;
    while (s.next()) out.push_back({s.text(0), s.text(1), s.text(2), s.flag(3)});
    return out;
  });
}

ModerationOutcome SqlScoreStore::setRunHidden(std::int64_t id, bool hidden,
                                              const ModerationNote& note) {
  return write([&](Sql& sql) {
    Transaction t(sql);
    std::string token, detail;
    {
      // The lock is keyed by token, and only the run's row tells whose it is, so the owner is
      // looked up before the lock is taken.
      Rows owner = sql.query("SELECT token_hash FROM runs WHERE id = $1", {id});
      if (!owner.next()) return ModerationOutcome::notFound;
      token = owner.text(0);
    }
    sql.lock(Lock::player, token);
    bool was = false;
    {
      // The hidden state is read only now, under the lock: read earlier, it could be changed by
      // another moderator before this transaction acts on it.
      Rows q = sql.query(
          "SELECT r.mode, r.score, p.player, p.name, h.run_id IS NOT NULL"
          " FROM runs r JOIN players p ON p.token_hash = r.token_hash"
          " LEFT JOIN hidden_runs h ON h.run_id = r.id WHERE r.id = $1",
          {id});
      if (!q.next()) return ModerationOutcome::notFound;
      detail = runDetail(q.text(2), q.text(3), static_cast<int>(q.i64(0)), q.i64(1));
      was = q.flag(4);
    }
    // This also keeps the INSERT below from meeting a row already there, as run_id is the primary
    // key of hidden_runs.
    if (was == hidden) return ModerationOutcome::unchanged;
    if (hidden)
      sql.query("INSERT INTO hidden_runs (run_id, at) VALUES ($1, $2)", {id, note.at});
    else
      sql.query("DELETE FROM hidden_runs WHERE run_id = $1", {id});
    rebuildBests(sql, token);
    // Either decision settles the run's open flags, so unhiding closes them as well.
    sql.query("UPDATE run_flags SET open = 0 WHERE run_id = $1", {id});
    logAction(sql, note, hidden ? "hide-run" : "unhide-run", "run " + std::to_string(id), detail);
    t.commit();
    return ModerationOutcome::done;
  });
}

// A ban leaves the player's runs and hidden_runs untouched. Lifting it therefore brings back the
// places their runs earn, while runs hidden one by one stay hidden.
ModerationOutcome SqlScoreStore::setPlayerBanned(const std::string& tokenHash, bool banned,
                                                 const ModerationNote& note) {
  return write([&](Sql& sql) {
    Transaction t(sql);
    sql.lock(Lock::player, tokenHash);
    std::string player, name;
    bool was = false;
    {
      Rows q = sql.query(
          "SELECT p.player, p.name, b.token_hash IS NOT NULL FROM players p"
          " LEFT JOIN banned_players b ON b.token_hash = p.token_hash"
          " WHERE p.token_hash = $1",
          {tokenHash});
      if (!q.next()) return ModerationOutcome::notFound;
      player = q.text(0);
      name = q.text(1);
      was = q.flag(2);
    }
    if (was == banned) return ModerationOutcome::unchanged;
    if (banned) {
      sql.query("INSERT INTO banned_players (token_hash, at) VALUES ($1, $2)",
                {tokenHash, note.at});
      // Closes the flags on all the player's runs, so they leave the flagged list. Unbanning does
      // not open them again.
      sql.query(
          "UPDATE run_flags SET open = 0 WHERE run_id IN"
          " (SELECT id FROM runs WHERE token_hash = $1)",
          {tokenHash});
    } else {
      sql.query("DELETE FROM banned_players WHERE token_hash = $1", {tokenHash});
    }
    rebuildBests(sql, tokenHash);
    logAction(sql, note, banned ? "ban-player" : "unban-player", "player " + player, quoted(name));
    t.commit();
    return ModerationOutcome::done;
  });
}

// Gives the player a name and fixes it: with name_fixed at 1, the upsert in insertRun no longer
// replaces it with the name sent with a post. The boards' bests hold no names, so no places are
// rebuilt.
ModerationOutcome SqlScoreStore::renamePlayer(const std::string& tokenHash, const std::string& name,
                                              const ModerationNote& note) {
  const NameKeys keys = nameKeys(name);
  return write([&](Sql& sql) {
    Transaction t(sql);
    // Player first, then the name's keys, the same order as insertRun, so that the two cannot
    // deadlock. The indexes on the keys are not unique; the name locks are what stop two players
    // from taking one name at once.
    sql.lock(Lock::player, tokenHash);
    lockName(sql, keys);
    std::string player, old;
    bool fixed = false;
    {
      Rows q = sql.query("SELECT player, name, name_fixed FROM players WHERE token_hash = $1",
                         {tokenHash});
      if (!q.next()) return ModerationOutcome::notFound;
      player = q.text(0);
      old = q.text(1);
      fixed = q.i64(2) != 0;
    }
    // A player who already bears this name, but not fixed, still goes on, so a moderator can pin
    // the name they have.
    if (fixed && old == name) return ModerationOutcome::unchanged;
    // A match on either key counts as taken. The player's own row is left out, or a small change
    // to their own name would be refused.
    if (sql.query("SELECT 1 FROM players WHERE (name_key = $1 OR name_fold_key = $2)"
                  " AND token_hash <> $3 LIMIT 1",
                  {keys.shape, keys.folded, tokenHash})
            .next())
      return ModerationOutcome::nameTaken;
    sql.query(
        "UPDATE players SET name = $1, name_key = $2, name_fold_key = $3, name_fixed = 1"
        " WHERE token_hash = $4",
        {name, keys.shape, keys.folded, tokenHash});
    // The old name survives only in this entry, which is why it was read before the UPDATE.
    logAction(sql, note, "rename-player", "player " + player, quoted(old) + " to " + quoted(name));
    t.commit();
    return ModerationOutcome::done;
  });
}

// Closes the run's open flags and leaves its places alone. The flag rows stay, with open at 0.
ModerationOutcome SqlScoreStore::clearFlags(std::int64_t id, const ModerationNote& note) {
  return write([&](Sql& sql) {
    Transaction t(sql);
    std::string detail;
    std::int64_t open = 0;
    {
      Rows q = sql.query(
          "SELECT p.player, p.name, r.mode, r.score,"
          " (SELECT COUNT(*) FROM run_flags f WHERE f.run_id = r.id AND f.open = 1)"
          " FROM runs r JOIN players p ON p.token_hash = r.token_hash"
          " WHERE r.id = $1" +
              std::string(sql.dialect().lockRun),
          {id});
      if (!q.next()) return ModerationOutcome::notFound;
      detail = runDetail(q.text(0), q.text(1), static_cast<int>(q.i64(2)), q.i64(3));
      open = q.i64(4);
    }
    // Covers a run never flagged as well as one already cleared; neither is logged.
    if (open == 0) return ModerationOutcome::unchanged;
    sql.query("UPDATE run_flags SET open = 0 WHERE run_id = $1", {id});
    logAction(sql, note, "clear-flags", "run " + std::to_string(id), detail);
    t.commit();
    return ModerationOutcome::done;
  });
}

std::vector<FlaggedRun> SqlScoreStore::flaggedRuns() {
  return read([](Sql& sql) {
    Rows s = sql.query(
        "SELECT r.id, r.mode, r.score, p.player, p.name, r.run_date, f.reason"
        " FROM run_flags f JOIN runs r ON r.id = f.run_id"
        " JOIN players p ON p.token_hash = r.token_hash WHERE f.open = 1"
        " ORDER BY r.id, f.id");
    std::vector<FlaggedRun> out;
    // One row comes per open flag, and the order by run id puts a run's rows together. Rows for
    // runs 5, 5 and 8 give two entries, the first with two reasons. Without that order a run could
    // be listed twice.
    while (s.next()) {
      if (out.empty() || out.back().run != s.i64(0))
        out.push_back(
            {s.i64(0), static_cast<int>(s.i64(1)), s.i64(2), s.text(3), s.text(4), s.text(5), {}});
      out.back().reasons.push_back(s.text(6));
    }
    return out;
  });
}

std::vector<ModerationEntry> SqlScoreStore::moderationLog() {
  return read([](Sql& sql) {
    // The whole log, oldest first, by id rather than by time, so entries of the same second keep
    // their order.
    Rows s = sql.query(
        "SELECT at, moderator, action, target, detail, reason"
        " FROM moderation_log ORDER BY id");
    std::vector<ModerationEntry> out;
    while (s.next())
      out.push_back({s.i64(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)});
    return out;
  });
}

// The player's places again: in each mode their best run that is not
// hidden, none at all while they are banned. Their replays are marked
// again with them, and the bytes that gained or lost a place move in the
// storage counters, so that a squeeze drops what holds no place now.
void SqlScoreStore::rebuildBests(Sql& sql, const std::string& tokenHash) {
  // Must be read before the marks change below, as the difference is what the counters move by.
  const std::int64_t placedBefore = placedOf(sql, tokenHash);
  sql.query("DELETE FROM bests WHERE token_hash = $1", {tokenHash});
  // On equal scores the lower id wins, as in insertRun, where a later run must beat the best to
  // replace it. With run 4 at 900 and runs 7 and 9 at 1200, run 7 holds the place; hide it and run
  // 9 takes over. For a banned player nothing is inserted.
  sql.query(
      "INSERT INTO bests (mode, token_hash, run_id, score)"
      " SELECT mode, token_hash, id, score FROM (SELECT mode, token_hash, id, score,"
      " ROW_NUMBER() OVER (PARTITION BY mode ORDER BY score DESC, id ASC) AS pr"
      " FROM runs r WHERE token_hash = $1"
      " AND NOT EXISTS (SELECT 1 FROM hidden_runs h WHERE h.run_id = r.id)) AS ranked"
      " WHERE pr = 1 AND NOT EXISTS (SELECT 1 FROM banned_players WHERE token_hash = $1)",
      {tokenHash});
  // Reads the bests just rebuilt, and both sets and clears the mark, so a replay that lost its
  // place becomes placeless.
  sql.query(
      "UPDATE replays SET placed = (run_id IN (SELECT run_id FROM bests"
      " WHERE token_hash = $1)) WHERE token_hash = $1",
      {tokenHash});
  // If the placed bytes go from 3000 to 5000, 2000 are added; a ban gives a negative number.
  // replay_bytes stays as it is, since no replay is deleted here.
  const std::int64_t moved = placedOf(sql, tokenHash) - placedBefore;
  // Any counter will do, as reads sum them all: moderators act seldom.
  if (moved != 0)
    sql.query("UPDATE storage_shards SET placed_bytes = placed_bytes + $1 WHERE shard = 0",
              {moved});
}

// Runs in the caller's transaction and does not commit, so callers must call it before their own
// commit.
void SqlScoreStore::logAction(Sql& sql, const ModerationNote& note, const std::string& action,
                              const std::string& target, const std::string& detail) {
  sql.query(
      "INSERT INTO moderation_log (at, moderator, action, target, detail, reason)"
      " VALUES ($1, $2, $3, $4, $5, $6)",
      {note.at, note.moderator, action, target, detail, note.reason});
}

}  // namespace zel::store
