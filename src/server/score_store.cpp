#include "server/score_store.h"

namespace zel {

StoredRun ScoreStore::insertRun(const NewRun& run, bool& created) {
  StoreOutcome outcome = StoreOutcome::created;
  StoredRun s = insertRun(run, StorageShares{}, outcome);
  created = outcome == StoreOutcome::created;
  return s;
}

std::unique_ptr<ScoreStore> openScoreStore(const std::string& url) {
  return openScoreStore(url, 0);
}

std::unique_ptr<ScoreStore> openScoreStore(const std::string& url, int lastStep) {
  if (url.rfind("sqlite:", 0) == 0) return openSqliteScoreStore(url.substr(7), lastStep);
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return openPostgresScoreStore(url, lastStep);
  throw ScoreStoreError("unknown database kind (sqlite:PATH or postgresql://...)");
}

}  // namespace zel
