#include "server/score_store.h"

namespace zel {

std::unique_ptr<ScoreStore> openScoreStore(const std::string& url) {
  if (url.rfind("sqlite:", 0) == 0) return openSqliteScoreStore(url.substr(7));
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return openPostgresScoreStore(url);
  throw ScoreStoreError("unknown database kind (sqlite:PATH or postgresql://...)");
}

}  // namespace zel
