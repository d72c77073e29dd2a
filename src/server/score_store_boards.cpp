// The boards read back: pages by offset or after and before a place, a
// run's rank counted in the board's index, a player's bests, and a run's
// replay. Each player holds one place per mode (their best), ordered by
// score, the earlier run first on a tie.
#include <string>
#include <vector>

#include "server/score_store_base.h"

namespace zel::store {

namespace {

constexpr const char* kBoardColumns =
    "SELECT r.id, p.name, p.player, r.score, r.final_score, r.continues, r.run_date"
    " FROM bests b JOIN runs r ON r.id = b.run_id JOIN players p ON p.token_hash = b.token_hash";

// Whether `a` comes before `b` on a board.
bool ahead(const BoardPosition& a, const BoardPosition& b) {
  return a.score > b.score || (a.score == b.score && a.run < b.run);
}

}  // namespace

std::int64_t SqlScoreStore::rankOf(const StoredRun& r) {
  return read([&](Sql& sql) {
    std::int64_t before = countBefore(sql, r.mode, {r.score, r.id});
    // A lesser run of a player is ranked as if alone: their best, if
    // ahead of it, is not counted.
    Rows own = sql.query("SELECT score, run_id FROM bests WHERE mode = $1 AND token_hash = $2",
                         {r.mode, r.tokenHash});
    if (own.next() && ahead({own.i64(0), own.i64(1)}, {r.score, r.id})) --before;
    return before + 1;
  });
}

std::vector<BoardEntry> SqlScoreStore::board(int mode, int limit, std::int64_t offset) {
  return read([&](Sql& sql) {
    Rows rows = sql.query(std::string(kBoardColumns) +
                              " WHERE b.mode = $1 ORDER BY b.score DESC, b.run_id ASC"
                              " LIMIT $2 OFFSET $3",
                          {mode, limit, offset});
    return entries(rows, offset + 1, 1);
  });
}

std::vector<BoardEntry> SqlScoreStore::boardAfter(int mode, int limit, const BoardPosition& from) {
  return read([&](Sql& sql) {
    Rows rows = sql.query(std::string(kBoardColumns) +
                              " WHERE b.mode = $1 AND b.score <= $2 AND (b.score < $2 OR"
                              " b.run_id > $3) ORDER BY b.score DESC, b.run_id ASC LIMIT $4",
                          {mode, from.score, from.run, limit});
    return entries(rows, 0, 0);
  });
}

std::vector<BoardEntry> SqlScoreStore::boardBefore(int mode, int limit, const BoardPosition& from) {
  return read([&](Sql& sql) {
    Rows rows = sql.query(std::string(kBoardColumns) +
                              " WHERE b.mode = $1 AND b.score >= $2 AND (b.score > $2 OR"
                              " b.run_id < $3) ORDER BY b.score ASC, b.run_id DESC LIMIT $4",
                          {mode, from.score, from.run, limit});
    return entries(rows, 0, 0);
  });
}

std::int64_t SqlScoreStore::placesBefore(int mode, const BoardPosition& at) {
  return read([&](Sql& sql) { return countBefore(sql, mode, at); });
}

std::vector<PlayerBest> SqlScoreStore::bestsOf(const std::string& publicId) {
  return read([&](Sql& sql) {
    Rows s = sql.query(
        "SELECT b.mode, r.id, p.name, p.player, r.score, r.final_score,"
        " r.continues, r.run_date FROM players p"
        " JOIN bests b ON b.token_hash = p.token_hash"
        " JOIN runs r ON r.id = b.run_id WHERE p.player = $1"
        " ORDER BY b.mode, r.id",
        {publicId});
    std::vector<PlayerBest> out;
    while (s.next()) {
      PlayerBest b;
      b.mode = static_cast<int>(s.i64(0));
      b.entry.run = s.i64(1);
      b.entry.name = s.text(2);
      b.entry.player = s.text(3);
      b.entry.score = s.i64(4);
      b.entry.finalScore = s.i64(5);
      b.entry.continues = static_cast<int>(s.i64(6));
      b.entry.date = s.text(7);
      out.push_back(std::move(b));
    }
    return out;
  });
}

std::optional<std::string> SqlScoreStore::replay(std::int64_t id, bool& runExists) {
  return read([&](Sql& sql) -> std::optional<std::string> {
    Rows s = sql.query(
        "SELECT p.bytes FROM runs r LEFT JOIN replays p ON p.run_id = r.id"
        " WHERE r.id = $1",
        {id}, true);
    runExists = s.next();
    if (!runExists || s.isNull(0)) return std::nullopt;
    return s.text(0);
  });
}

std::int64_t SqlScoreStore::runCount() {
  return read([](Sql& sql) {
    Rows s = sql.query("SELECT COUNT(*) FROM runs");
    s.next();
    return s.i64(0);
  });
}

// The places before `at`: two ranges of the board's index, counted there
// without reading a run.
std::int64_t SqlScoreStore::countBefore(Sql& sql, int mode, const BoardPosition& at) {
  Rows s = sql.query(
      "SELECT (SELECT COUNT(*) FROM bests WHERE mode = $1 AND score > $2) +"
      " (SELECT COUNT(*) FROM bests WHERE mode = $1 AND score = $2 AND run_id < $3)",
      {mode, at.score, at.run});
  s.next();
  return s.i64(0);
}

// Board rows as read with kBoardColumns, ranked from `first` by `step`.
std::vector<BoardEntry> SqlScoreStore::entries(Rows& rows, std::int64_t first, int step) {
  std::vector<BoardEntry> out;
  while (rows.next()) {
    BoardEntry e;
    e.rank = first + step * static_cast<std::int64_t>(out.size());
    e.run = rows.i64(0);
    e.name = rows.text(1);
    e.player = rows.text(2);
    e.score = rows.i64(3);
    e.finalScore = rows.i64(4);
    e.continues = static_cast<int>(rows.i64(5));
    e.date = rows.text(6);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace zel::store
