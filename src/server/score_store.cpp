/*
 * Chooses the database backend by the prefix of a URL, and holds the helpers that refuse a barred
 * post and word the log's details. The shorter overloads forward to the full ones with defaults:
 * no storage shares, and step 0 for the latest schema.
 */
#include "server/score_store.h"

#include "core/modes.h"
#include "engine/excerpt.h"
#include "server/score_store_base.h"

namespace zel {

StoredRun ScoreStore::insertRun(const NewRun& run, bool& created) {
  StoreOutcome outcome = StoreOutcome::created;
  StoredRun s = insertRun(run, StorageShares{}, outcome);
  // A run already there also comes back in `s`, so only this flag tells the two apart.
  created = outcome == StoreOutcome::created;
  return s;
}

namespace store {

void refuseBarred(const PlayerStanding& standing) {
  // The ban is tested first: a banned player posting under a taken name is refused as banned.
  if (standing.banned)
    throw ScorePostRefused(ScorePostRefused::Why::banned, "the player is banned");
  if (standing.nameTaken)
    throw ScorePostRefused(ScorePostRefused::Why::nameTaken, "the name is another player's");
}

std::string quoted(const std::string& name) {
  return "\"" + lineSafe(name) + "\"";
}

std::string runDetail(const std::string& player, const std::string& name, int mode,
                      std::int64_t score) {
  const ModeInfo* m = modeNumbered(mode);
  // A number without a ModeInfo still gets a text: 42 would read "mode 42".
  const std::string modeName = m ? m->name : "mode " + std::to_string(mode);
  return "player " + player + " " + quoted(name) + ", " + modeName + ", score " +
         std::to_string(score);
}

}  // namespace store

std::unique_ptr<ScoreStore> openScoreStore(const std::string& url) {
  return openScoreStore(url, 0);
}

std::unique_ptr<ScoreStore> openScoreStore(const std::string& url, int lastStep) {
  // rfind from position 0 matches only at the start. The 7 characters of "sqlite:" are cut off, so
  // "sqlite:runs.db" opens "runs.db", while PostgreSQL gets its URL whole.
  if (url.rfind("sqlite:", 0) == 0) return openSqliteScoreStore(url.substr(7), lastStep);
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return openPostgresScoreStore(url, lastStep);
  throw ScoreStoreError("unknown database kind (sqlite:PATH or postgresql://...)");
}

}  // namespace zel
