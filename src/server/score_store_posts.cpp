// The allowances a post is counted against, kept in the database so that
// every instance counts the same posts: per token and per address over a
// sliding window, and the new players each address brings in a day.
#include <algorithm>
#include <string>

#include "server/score_store_base.h"

namespace zel::store {

PostAllowance SqlScoreStore::takePost(const std::string& tokenHash, const std::string& address,
                                      std::int64_t now, const PostLimits& limits) {
  return write([&](Sql& sql) {
    Transaction t(sql);
    // One token's posts, and one address's, are counted one at a time,
    // whichever server takes them. Always the token first: no deadlock.
    sql.lock(Lock::tokenPosts, tokenHash);
    sql.lock(Lock::addressPosts, address);
    sql.query("DELETE FROM posts WHERE at <= $1 AND (token_hash = $2 OR address = $3)",
              {now - limits.window, tokenHash, address});
    PostAllowance a;
    // The count in the window and when its oldest leaves it.
    auto full = [&](const char* text, const std::string& key, std::int64_t since, int limit,
                    std::int64_t window) {
      Rows r = sql.query(text, {key, since});
      r.next();
      if (r.i64(0) < limit) return false;
      a.retryAfter = std::max<std::int64_t>(1, r.i64(1) + window - now);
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
    a.newPlayer = !sql.query("SELECT 1 FROM tokens_seen WHERE token_hash = $1", {tokenHash}).next();
    if (a.newPlayer) {
      if (full("SELECT COUNT(*), COALESCE(MIN(at), 0) FROM tokens_seen WHERE address = $1"
               " AND at > $2",
               address, now - limits.newPlayerWindow, limits.newPlayersPerAddress,
               limits.newPlayerWindow)) {
        a.refusal = R::newPlayers;
        a.newPlayer = false;
        return a;
      }
      sql.query("INSERT INTO tokens_seen (token_hash, address, at) VALUES ($1, $2, $3)",
                {tokenHash, address, now});
    }
    sql.query("INSERT INTO posts (token_hash, address, at) VALUES ($1, $2, $3)",
              {tokenHash, address, now});
    t.commit();
    return a;
  });
}

void SqlScoreStore::refundPost(const std::string& tokenHash, const std::string& address,
                               std::int64_t at, bool newPlayer) {
  write([&](Sql& sql) {
    const std::string row = sql.dialect().postRow;
    Transaction t(sql);
    sql.query("DELETE FROM posts WHERE " + row + " = (SELECT " + row +
                  " FROM posts WHERE token_hash = $1 AND address = $2 AND at = $3 LIMIT 1)",
              {tokenHash, address, at});
    if (newPlayer)
      sql.query("DELETE FROM tokens_seen WHERE token_hash = $1 AND at = $2", {tokenHash, at});
    t.commit();
    return 0;
  });
}

}  // namespace zel::store
