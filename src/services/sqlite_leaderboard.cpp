/*
 * Stores scores in an SQLite database shared by all players of the data folder. signIn opens it,
 * brings its layout up to date, registers the player and prepares the two statements that post and
 * top reuse; db_ being set is what marks the service as signed in, and the other calls do nothing
 * useful without it. post adds a row for every score, even a repeated one, and the merging into
 * one entry per player and score happens in the query top runs. Errors go through fail to the log,
 * never to the caller as exceptions.
 */
#include "services/sqlite_leaderboard.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "engine/excerpt.h"
#include "engine/services.h"

namespace zel {

namespace {

// The file's layout; a file written by a newer game is left alone. Version 2
// added the replay of each score; a file of version 1 gains the column.
constexpr int kSchemaVersion = 2;
// A second game holding the file must not freeze this one's frame for long.
constexpr int kBusyTimeoutMs = 200;
constexpr std::size_t kMaxNameBytes = 64;

// Run at each sign-in, so every statement tolerates what already exists. The unique name is what
// lets registration below ignore a player already known.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS players("
    "  id INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS scores("
    "  id INTEGER PRIMARY KEY,"
    "  board TEXT NOT NULL,"
    "  player INTEGER NOT NULL REFERENCES players(id),"
    "  score INTEGER NOT NULL,"
    "  posted_at INTEGER NOT NULL,"
    "  replay TEXT);"
    "CREATE INDEX IF NOT EXISTS scores_by_board ON scores(board, score DESC);";

// The replay is not named, so it starts as NULL, the state kAttach looks for.
constexpr const char* kInsert =
    "INSERT INTO scores(board, player, score, posted_at) VALUES(?1, ?2, ?3, ?4)";
// Each score of a player once, dated when first reached, with its replay.
constexpr const char* kTop =
    "SELECT s.score, p.name, MIN(s.posted_at) AS first_at, MAX(s.replay) FROM scores s"
    " JOIN players p ON p.id = s.player WHERE s.board = ?1"
    " GROUP BY s.player, s.score ORDER BY s.score DESC, first_at ASC LIMIT ?2";

// The first run to reach a score keeps its replay; later equal ones do not
// replace it.
constexpr const char* kAttach =
    "UPDATE scores SET replay = ?4 WHERE board = ?1 AND player = ?2 AND score = ?3"
    " AND replay IS NULL AND NOT EXISTS (SELECT 1 FROM scores WHERE board = ?1"
    " AND player = ?2 AND score = ?3 AND replay IS NOT NULL)";

// The limit is in bytes, applied after control characters are dropped: "A\nB" counts as the two
// bytes "AB".
std::string cleanName(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
    if (out.size() >= kMaxNameBytes) break;
    out.push_back(c);
  }
  return out.empty() ? "Player" : out;
}

// Runs one statement without parameters and without rows to read.
bool runFixed(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

}  // namespace

// Tries the account database first, then the USER variable, then a fixed name. cleanName copies
// the text, so nothing points into the buffer getpwuid reuses.
std::string SqliteLeaderboard::systemUserName() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
    return cleanName(pw->pw_name);
  if (const char* user = std::getenv("USER"); user && *user) return cleanName(user);
  return "Player";
}

SqliteLeaderboard::SqliteLeaderboard(std::string dataDir, Log* log, std::string playerName)
    : dir_(std::move(dataDir)), log_(log), player_(std::move(playerName)) {
  player_ = player_.empty() ? systemUserName() : cleanName(player_);
}

SqliteLeaderboard::~SqliteLeaderboard() {
  close();
}

// The statements belong to the connection, so they go first. Finalizing a null statement does
// nothing and every member is reset, so this can run after a partly done open or twice, and signIn
// can start over.
void SqliteLeaderboard::close() {
  sqlite3_finalize(insert_);
  sqlite3_finalize(select_);
  insert_ = select_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  playerId_ = 0;
}

void SqliteLeaderboard::fail(std::string_view what) {
  if (!log_) return;
  std::string line = "leaderboards: ";
  line += what;
  // SQLite's message describes the latest call on this connection, so fail must come before close
  // and before further calls that could change it.
  if (db_) {
    line += ": ";
    line += sqlite3_errmsg(db_);
  }
  log_->line(line);
}

void SqliteLeaderboard::signIn() {
  if (db_) return;
  // A failed open can leave db_ set. Closing clears it, so post and top see a signed-out service
  // and a later signIn tries again.
  if (!open()) close();
}

bool SqliteLeaderboard::open() {
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) {
    fail("cannot create the data folder " + excerpt(dir_) + ": " + ec.message());
    return false;
  }
  const std::string path = (std::filesystem::path(dir_) / kFileName).string();
  // SQLite usually gives a handle even when opening fails; its message is logged here and signIn's
  // close releases it.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    fail("cannot open " + excerpt(path));
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);

  // The first read of the file: a damaged or foreign file fails here.
  sqlite3_stmt* st = nullptr;
  int version = -1;
  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    version = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  if (version < 0) {
    fail("cannot read " + excerpt(path));
    return false;
  }
  // Checked before anything is written, the journal mode included.
  if (version > kSchemaVersion) {
    fail("a newer game wrote " + excerpt(path) + "; left alone");
    return false;
  }
  // Has to come before BEGIN, because SQLite cannot switch to WAL inside a transaction.
  if (!runFixed(db_, "PRAGMA journal_mode=WAL")) {
    fail("cannot switch to WAL");
    return false;
  }
  // Takes the write lock at once, so two games starting together do the setup one after the other;
  // the second waits up to the busy timeout, then fails.
  if (!runFixed(db_, "BEGIN IMMEDIATE")) {
    fail("cannot lock " + excerpt(path));
    return false;
  }
  // sqlite3_exec runs all statements of the text, which runFixed would not.
  bool made = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
  // An older file's table has no replay column yet: migrated in place.
  if (made &&
      sqlite3_prepare_v2(db_, "SELECT replay FROM scores LIMIT 0", -1, &st, nullptr) != SQLITE_OK)
    made = runFixed(db_, "ALTER TABLE scores ADD COLUMN replay TEXT");
  sqlite3_finalize(st);
  st = nullptr;
  made = made && runFixed(db_, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  if (!made || !runFixed(db_, "COMMIT")) {
    fail("cannot set up " + excerpt(path));
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }

  // Registering the player: the name is bound, never spliced into the text.
  if (sqlite3_prepare_v2(db_, "INSERT OR IGNORE INTO players(name) VALUES(?1)", -1, &st, nullptr) !=
      SQLITE_OK) {
    fail("cannot register the player");
    return false;
  }
  sqlite3_bind_text(st, 1, player_.c_str(), -1, SQLITE_TRANSIENT);
  // A name already present is ignored and still ends in SQLITE_DONE.
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    fail("cannot register the player");
    return false;
  }
  // An ignored insert yields no new row id, so the id is looked up by name for new and known
  // players alike.
  st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT id FROM players WHERE name = ?1", -1, &st, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(st, 1, player_.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) playerId_ = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  // Ids that SQLite assigns itself start at 1, so 0 can stand for "not found".
  if (playerId_ == 0) {
    fail("cannot find the player");
    return false;
  }

  // Both live until close. If the second fails, close still finalizes the first.
  if (sqlite3_prepare_v2(db_, kInsert, -1, &insert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, kTop, -1, &select_, nullptr) != SQLITE_OK) {
    fail("cannot prepare the statements");
    return false;
  }
  return true;
}

// Repeats are stored as they come: 50 posted at time 10 and again at 20 makes two rows, which top
// returns as one, dated 10.
void SqliteLeaderboard::post(std::string_view board, long long score) {
  if (!db_) return;  // a post without a signed-in player is dropped, not queued
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  // A string_view need not end in a zero byte, so the length is passed. SQLITE_TRANSIENT makes
  // SQLite take its own copy.
  sqlite3_bind_text(insert_, 1, board.data(), static_cast<int>(board.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(insert_, 2, playerId_);
  sqlite3_bind_int64(insert_, 3, score);
  sqlite3_bind_int64(insert_, 4, static_cast<sqlite3_int64>(std::time(nullptr)));
  if (sqlite3_step(insert_) != SQLITE_DONE) fail("cannot post to " + std::string(board));
  // Drops the statement's hold on the copy's row state until the next post binds new values.
  sqlite3_reset(insert_);
}

void SqliteLeaderboard::attachReplay(std::string_view board, long long score,
                                     std::string_view replay) {
  if (!db_) return;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, kAttach, -1, &st, nullptr) != SQLITE_OK) {
    fail("cannot keep the replay of a score");
    return;
  }
  sqlite3_bind_text(st, 1, board.data(), static_cast<int>(board.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st, 2, playerId_);
  sqlite3_bind_int64(st, 3, score);
  sqlite3_bind_text(st, 4, replay.data(), static_cast<int>(replay.size()), SQLITE_TRANSIENT);
  // An update that matches no row also ends in SQLITE_DONE, so an unknown score, or one that has
  // its replay already, is not logged.
  if (sqlite3_step(st) != SQLITE_DONE) fail("cannot keep the replay of a score");
  sqlite3_finalize(st);
}

std::optional<std::vector<LeaderboardScore>> SqliteLeaderboard::top(std::string_view board,
                                                                    int count) {
  // As in the file-based boards, no value means signed out or unreadable, and an empty list means
  // no scores.
  if (!db_) return std::nullopt;
  std::vector<LeaderboardScore> out;
  if (count <= 0) return out;
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  sqlite3_bind_text(select_, 1, board.data(), static_cast<int>(board.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(select_, 2, count);
  int rc;
  // Rows arrive already merged, ordered and limited by the query.
  while ((rc = sqlite3_step(select_)) == SQLITE_ROW) {
    LeaderboardScore s;
    s.score = sqlite3_column_int64(select_, 0);
    // The text belongs to SQLite only until the next step, so it is copied. A NULL replay leaves
    // the string empty.
    if (const unsigned char* name = sqlite3_column_text(select_, 1))
      s.player = reinterpret_cast<const char*>(name);
    s.time = sqlite3_column_int64(select_, 2);
    if (const unsigned char* replay = sqlite3_column_text(select_, 3))
      s.replay = reinterpret_cast<const char*>(replay);
    out.push_back(std::move(s));
  }
  sqlite3_reset(select_);
  // rc still holds the outcome of the last step, not of the reset. A read that breaks off part way
  // gives no list at all rather than a short one.
  if (rc != SQLITE_DONE) {
    fail("cannot read " + std::string(board));
    return std::nullopt;
  }
  return out;
}

}  // namespace zel
